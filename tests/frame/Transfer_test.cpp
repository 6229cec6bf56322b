/*
 * Runs the frame against a simulated controller on a pseudo-terminal and checks card transfers end
 * to end. Reading a card puts up a wait window that follows the transfer's progress and closes by
 * itself. Writing a card sends the model's sealed image to the controller. A controller that falls
 * silent disables only the transfer items, and F3 still closes the frame and ends the run loop
 * with exit code 0.
 */
#include "FrameHarness.hpp"

#include <gui/IApplication.hpp>
#include <gui/IWindow.hpp>

#include "fixtures/PtyPair.hpp"
#include "fixtures/SimController.hpp"
#include "support/ModalDriver.hpp"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace frametest;
using namespace std::chrono_literals;

namespace
{

// A frame whose configuration names the pty of a simulated controller.
struct TransferHarness
{
    // The pty is declared first because members are built in declaration order, and both the
    // simulator and the frame's port configuration need it.
    fixtures::PtyPair pty;
    fixtures::SimController sim{pty};
    FrameHarness h{FrameHarness::portConfig(pty.slavePath())};
};

TEST(KT840BaseTransfer, ReadCardShowsTheWaitWindowAndClosesItByItself)
{
    TransferHarness t;
    FrameHarness& h = t.h;
    h.start();
    KT840TypeLogic& m = h.model();
    // The card gets 1111 and the model is then changed to 2222, so finding 1111 after the read
    // proves the value came from the received card.
    m.setCalRot1Pos0(1111);
    m.encodeImage();
    t.sim.setImage(m.sealedImage().data());
    m.setCalRot1Pos0(2222);

    // Every text reaches the wait window on the window thread.
    std::vector<std::string> progress;
    // This flag stays true only if every progress notification ran on the thread that started the
    // test.
    bool onWindowThread = true;
    const std::thread::id windowThread = std::this_thread::get_id();
    IVBConnection seen(
        [&]
        {
            onWindowThread = onWindowThread && std::this_thread::get_id() == windowThread;
            if (FwWait* w = h.impl().waitWindow())
                progress.push_back(w->getSTProgressText());
        });

    // The wait window exists only once the read has begun, so the progress watcher is attached
    // after this key. Texts shown before that point are checked directly below.
    h.key(Qt::Key_R, Qt::ControlModifier);
    FwWait* wait = h.impl().waitWindow();
    ASSERT_NE(wait, nullptr);
    seen.attach(*wait, FwWait::sTProgressTextId);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->windowTitle(), "Please Wait");
    EXPECT_EQ(IWindow::id(wait), W + 20);
    EXPECT_EQ(wait->getSTWaitText(), "Receive chipcard data from KT840");
    EXPECT_EQ(wait->getSTProgressText(), "Initiating data Transfer");
    EXPECT_FALSE(h.item(KT840BaseImpl::menuReadCard)->isEnabled());

    // The timeout of 30000 ms leaves room for the whole simulated transfer over the pty.
    QTRY_VERIFY_WITH_TIMEOUT(!wait->isVisible(), 30000);
    EXPECT_EQ(m.calRot1Pos0(), 1111);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "Block OK Nr:7");
    EXPECT_TRUE(onWindowThread);
    EXPECT_TRUE(h.item(KT840BaseImpl::menuReadCard)->isEnabled());
    EXPECT_FALSE(h.impl().infoWindow()->isVisible());
    EXPECT_TRUE(std::filesystem::exists("tmp.dat"));
}

TEST(KT840BaseTransfer, WriteCardSendsTheCard)
{
    TransferHarness t;
    FrameHarness& h = t.h;
    h.start();
    h.model().setCalRot1Pos0(3333);
    h.model().encodeImage();
    const CardImage expected = h.model().sealedImage();
    // Triggering the menu item directly shows that the write also starts without a key press.
    h.item(KT840BaseImpl::menuWriteCard)->trigger();
    FwWait* wait = h.impl().waitWindow();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->getSTWaitText(), "Send chipcard data to KT840");
    QTRY_VERIFY_WITH_TIMEOUT(!wait->isVisible(), 30000);
    // The controller must accept 8 blocks, and the bytes it received must match the sealed image
    // byte for byte.
    EXPECT_EQ(t.sim.acceptedBlocks(), 8);
    const auto received = t.sim.received();
    EXPECT_TRUE(std::equal(received.begin(), received.end(), expected.data()));
}

// The controller falls silent: while the transfer hangs only the three
// transfer items are disabled, their keys do nothing, and F3 still closes.
TEST(KT840BaseTransfer, StalledTransferDisablesOnlyTheTransferItems)
{
    TransferHarness t;
    t.sim.silentFrom(0);
    FrameHarness& h = t.h;
    h.start();
    h.key(Qt::Key_R, Qt::ControlModifier);
    FwWait* wait = h.impl().waitWindow();
    ASSERT_NE(wait, nullptr);
    // The transfer's first command reached the controller.
    QTRY_COMPARE_WITH_TIMEOUT(t.sim.commands(), (std::vector<std::string>{"TC"}), 30000);
    ASSERT_TRUE(h.model().isIoBusy());
    for (unsigned long off :
         {KT840BaseImpl::menuReadCard, KT840BaseImpl::menuWriteCard, KT840BaseImpl::menuEjectCard})
        EXPECT_FALSE(h.item(off)->isEnabled()) << off;
    for (unsigned long off :
         {KT840BaseImpl::menuOpen, KT840BaseImpl::menuNew, KT840BaseImpl::menuSaveAs,
          KT840BaseImpl::menuExit, KT840BaseImpl::menuHelp})
        EXPECT_TRUE(h.item(off)->isEnabled()) << off;

    // Transfer keys pressed while busy must start nothing: the wait window stays the same, and the
    // controller still has only the first command.
    h.key(Qt::Key_R, Qt::ControlModifier);
    h.key(Qt::Key_W, Qt::ControlModifier);
    h.key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(h.impl().waitWindow(), wait); // no new wait window
    EXPECT_EQ(t.sim.commands(), (std::vector<std::string>{"TC"}));
    EXPECT_TRUE(h.impl().pageWindow(1)->isEnabled());

    // Closing the frame during the transfer ends it promptly.
    QElapsedTimer clock;
    clock.start();
    h.key(Qt::Key_F3);
    EXPECT_FALSE(h.frame().isVisible());
    // Destroying the application object is included in the 5000 ms limit, so a hung transfer that
    // blocked teardown would fail here.
    h.main.reset();
    EXPECT_LT(clock.elapsed(), 5000);
}

// The program's loop: F3 ends it with 0, also while a transfer hangs.
TEST(KT840BaseTransfer, F3EndsTheProgramWithExitCodeZero)
{
    // The same check runs twice, once idle and once with a read hung on a silent controller.
    for (bool stalled : {false, true})
    {
        TransferHarness t;
        if (stalled)
            t.sim.silentFrom(0);
        FrameHarness& h = t.h;
        h.start();
        if (stalled)
            h.key(Qt::Key_R, Qt::ControlModifier);
        QElapsedTimer clock;
        clock.start();
        bool pressed = false;
        // The first lambda is polled by the driver. It presses F3 once, at least 100 ms after the
        // frame is visible, and reports done when the frame hides. If the driver gives up, the
        // loop is forced out with 99, which cannot be mistaken for F3's 0.
        support::ModalDriver driver(
            [&]
            {
                if (!pressed && h.frame().isVisible() && clock.elapsed() >= 100)
                {
                    h.key(Qt::Key_F3);
                    pressed = true;
                }
                return pressed && !h.frame().isVisible();
            },
            [] { QApplication::exit(99); });
        const int code = h.main->run();
        h.main.reset();
        ASSERT_FALSE(driver.timedOut()) << "F3 did not end the loop, stalled " << stalled;
        EXPECT_EQ(code, 0) << stalled;
        EXPECT_LT(clock.elapsed(), 10000) << stalled;
    }
}

} // namespace
