/*
 * Centres a frame window over its owner's rectangle, or over the desktop when it has no owner,
 * using a Tools part that is built on first use and then kept.
 */
#include <frame/CentringTools.hpp>

#include <frame/WindowTools.hpp>
#include <gui/IFrameWindow.hpp>
#include <parts/IVBCreationBracket.hpp>

CentringTools::CentringTools() = default;
CentringTools::~CentringTools() = default;

Tools& CentringTools::tools()
{
    if (!tools_) {
        IVBCreationBracket bracket;
        tools_ = std::make_unique<Tools>();
        tools_->initializePart();
    }
    return *tools_;
}

void CentringTools::centre(IFrameWindow& window)
{
    Tools& t = tools();
    WindowTools::centerFrame(t, &window, window.owner() ? WindowTools::rectangle(window.owner()) : t.desktop());
}
