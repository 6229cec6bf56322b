// The program's main part and frame in a temporary current folder, with the
// file dialogs and the desktop opener answered by the test.
#pragma once

#include <frame/KT840Base.hpp>
#include <frame/KT840BaseImpl.hpp>
#include <frame/Main.hpp>
#include <frame/MainImpl.hpp>
#include <gui/IDesktopShell.hpp>
#include <gui/IVBFileDialog.hpp>
#include <model/KT840TypeLogic.hpp>
#include <windows/FwInfo.hpp>
#include <windows/FwWait.hpp>

#include "fixtures/TempDir.hpp"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace frametest
{

inline constexpr unsigned long W = 15001;

struct FrameHarness
{
    fixtures::TempDir dir;
    fixtures::CurrentDir here{dir.path()};
    std::vector<std::string> opened; // what the desktop was asked to open
    std::vector<std::string> dialogTitles;
    std::optional<std::string> dialogAnswer; // the name the next dialog returns; none: Cancel
    IDesktopShell::Opener previousOpener;
    IVBFileDialog::Runner previousRunner;
    std::unique_ptr<Main> main;

    // `config`: the text of "Kt840cfg.dll" (none: no file).
    explicit FrameHarness(const std::string& config = {})
    {
        QApplication::setQuitOnLastWindowClosed(false); // as the program runs
        if (!config.empty())
            dir.write("Kt840cfg.dll", config);
        previousOpener =
            IDesktopShell::setOpener([this](const std::string& p) { opened.push_back(p); });
        previousRunner = IVBFileDialog::setRunner(
            [this](const IVBFileDialog& d)
            {
                dialogTitles.push_back(d.title());
                return dialogAnswer;
            });
    }
    ~FrameHarness()
    {
        main.reset();
        IDesktopShell::setOpener(std::move(previousOpener));
        IVBFileDialog::setRunner(std::move(previousRunner));
    }

    // Starts as the program does: Main, ready, the frame shown and active.
    KT840Base& start()
    {
        main = std::make_unique<Main>();
        main->initializePart();
        KT840Base& f = frame();
        f.activateWindow();
        (void)QTest::qWaitForWindowActive(&f);
        return f;
    }

    KT840Base& frame() const { return main->impl().kT840Base(); }
    KT840BaseImpl& impl() const { return frame().impl(); }
    KT840TypeLogic& model() const { return impl().kT840TypeLogic(); }
    QAction* item(unsigned long offset) const { return impl().menuItem(offset); }

    // A key pressed in the main frame (made the active window first).
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        KT840Base& f = frame();
        // The offscreen platform activates every window it shows (a wait
        // window too); a window manager keeps the frame active.
        if (QApplication::activeWindow() != &f)
            QApplication::setActiveWindow(&f);
        QTest::keyClick(&f, k, m);
    }

    static std::string portConfig(const std::string& port)
    {
        return "[Config]\ncom_port=" + port + "\n";
    }
};

// The top-level windows of a kind that are on the screen.
template <class T> std::vector<T*> visibleWindows()
{
    std::vector<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            found.push_back(t);
    return found;
}

} // namespace frametest
