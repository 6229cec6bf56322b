/*
 * Creates one Tools part on first use and centres a frame window with it: over the top-level
 * window of the window's owner, or over the desktop when the window has no owner.
 */
#include <windows/CentringTools.hpp>

#include <gui/IFrameWindow.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <windows/WindowTools.hpp>

#include <QWidget>

CentringTools::CentringTools() = default;
CentringTools::~CentringTools() = default;

Tools& CentringTools::tools()
{
    // The part is built inside a creation bracket on the first call only, and later calls return
    // that same part.
    if (!tools_)
    {
        IVBCreationBracket bracket;
        tools_ = std::make_unique<Tools>();
        tools_->initializePart();
    }
    return *tools_;
}

void CentringTools::centre(IFrameWindow& window)
{
    Tools& t = tools();
    // An owner inside a window (a page's part) stands for its top-level window.
    QWidget* owner = window.owner() ? window.owner()->window() : nullptr;
    WindowTools::centerFrame(t, &window, owner ? WindowTools::rectangle(owner) : t.desktop());
}
