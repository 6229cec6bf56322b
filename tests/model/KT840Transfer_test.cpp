// Card transfers over a pty against the simulated controller, with the
// model's poster pumped by the test thread.
#include "CardSamples.hpp"
#include "fixtures/EventLog.hpp"
#include "fixtures/Lapse.hpp"
#include "fixtures/PostQueue.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/SimController.hpp"
#include "fixtures/StdoutCapture.hpp"
#include "fixtures/TempDir.hpp"

#include <model/AdCtrl.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/NameObject.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;
using M = KT840TypeLogic;
using fixtures::PostQueue;
using fixtures::SimController;

std::string bytesOf(const CardImage& image)
{
    return {reinterpret_cast<const char*>(image.data()), image.size()};
}

SimController::Options patient()
{
    SimController::Options options;
    options.patience = 10s;
    return options;
}

class Transfer : public ::testing::Test
{
protected:
    Transfer() : here(dir.path())
    {
        useComPort(pty.slavePath());
        model->enableNotification();
        ad.enableNotification();
        model->setAdCtrl(&ad);
        model->init();
        events.clear();
        events.onEvent = [this](const INotificationEvent&)
        { threads.push_back(std::this_thread::get_id()); };
    }
    void useComPort(const std::string& port)
    {
        dir.write("Kt840cfg.dll", "[Config]\ncom_port=" + port + "\n");
    }
    bool finished()
    {
        return queue.pumpUntil([&] { return !model->isTransferRunning(); });
    }
    // The controller has taken the editor's last answer of its `n`th
    // exchange, so the next transfer's flush at opening cannot drop it.
    bool settled(int n)
    {
        return sim.waitFor([&] { return sim.transfersDone() == n; }, 10s);
    }
    // Every attribute the codec carries, through the encoder.
    CardImage attributes()
    {
        model->encodeImage();
        return model->records();
    }

    PostQueue queue;
    fixtures::TempDir dir;
    fixtures::CurrentDir here;
    fixtures::PtyPair pty;
    // Patient: a loaded machine may keep the editor's answers waiting.
    SimController sim{pty, patient()};
    AdCtrl ad;
    std::unique_ptr<M> model = std::make_unique<M>(queue.poster());
    EventLog events{*model};
    std::vector<std::thread::id> threads;
};

SimController::SendFault fault(const std::function<void(SimController::SendFault&)>& change)
{
    SimController::SendFault f;
    change(f);
    return f;
}

// The recorded ids that are among `wanted`, in order.
std::vector<std::string> only(const EventLog& log, const std::vector<std::string>& wanted)
{
    std::vector<std::string> out;
    for (const std::string& id : log.ids)
        if (std::find(wanted.begin(), wanted.end(), id) != wanted.end())
            out.push_back(id);
    return out;
}

const std::vector<std::string> kIoIds = {std::string(M::ioReadyId), std::string(M::ioBusyId),
                                         std::string(M::ioFinishedId)};

TEST_F(Transfer, ReadDecodesTheControllersCardWritesTmpDatAndEndsReady)
{
    const CardImage card = samples::sealed(samples::distinctCard());
    sim.setImage(card.data());
    model->readCard();
    EXPECT_EQ(model->waitText(), "Receive chipcard data from KT840");
    EXPECT_EQ(model->progressText(), "Initiating data Transfer");
    EXPECT_EQ(only(events, kIoIds), (std::vector<std::string>{kIoIds[0], kIoIds[1]}));
    EXPECT_FALSE(model->isIoReady());
    EXPECT_TRUE(model->isIoBusy());
    events.clear();
    threads.clear();

    ASSERT_TRUE(finished());
    EXPECT_EQ(only(events, kIoIds), kIoIds);
    EXPECT_EQ(events.count(M::progressTextId), 8u);
    EXPECT_EQ(model->progressText(), "Block OK Nr:7");
    EXPECT_EQ(events.count(M::errorPopUpId), 0u);
    EXPECT_TRUE(model->isIoReady());
    EXPECT_FALSE(model->isIoBusy());
    for (auto id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());

    EXPECT_EQ(model->portCount(), 3);
    EXPECT_EQ(model->antCount4(), 5);
    EXPECT_EQ(model->antTitle2(), "P2");
    EXPECT_EQ(ad.mas_lr(), 603);
    EXPECT_EQ(dir.read("tmp.dat"), bytesOf(card));
    EXPECT_EQ(sim.commands(), std::vector<std::string>{"TC"});
}

TEST_F(Transfer, WriteSendsTheEncodedCardInEightBlocks)
{
    model->setPortCount(2);
    (*model->antList3())[1]->setLongName("Log periodic");
    ad.setSmd2(-17);
    model->writeCard();
    EXPECT_EQ(model->waitText(), "Send chipcard data to KT840");
    const CardImage expected = model->sealedImage();
    events.clear();
    ASSERT_TRUE(finished());

    EXPECT_EQ(only(events, kIoIds), kIoIds);
    EXPECT_EQ(events.count(M::progressTextId), 8u);
    EXPECT_EQ(sim.acceptedBlocks(), 8);
    EXPECT_EQ(sim.received(),
              [&]
              {
                  SimController::Image i{};
                  std::copy(expected.data(), expected.data() + expected.size(), i.begin());
                  return i;
              }());
    EXPECT_EQ(card::checkImageCrc(sim.received().data()), 1);
    EXPECT_EQ(CardImage(sim.received().data()).getS16(2), 2);
    EXPECT_EQ(events.count(M::errorPopUpId), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("tmp.dat")));
}

TEST_F(Transfer, EjectSendsEjAndNothingElse)
{
    model->ejectCard();
    EXPECT_TRUE(sim.waitFor([&] { return sim.ejects() == 1; }, 10s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sim.commands(), std::vector<std::string>{"EJ"});
    EXPECT_EQ(sim.strayBytes(), "");
    EXPECT_TRUE(sim.blocks().empty());
    EXPECT_TRUE(events.ids.empty()); // no flag, no text, no finished event
}

TEST_F(Transfer, APortThatCannotBeOpenedIsReportedWithItsName)
{
    const std::string port = dir.file("no-such-tty");
    useComPort(port);
    model->init();
    events.clear();

    model->readCard();
    ASSERT_TRUE(finished());
    EXPECT_EQ(model->errorText(), "Transfer FAILED can't open " + port);
    EXPECT_EQ(events.count(M::errorPopUpId), 1u);
    EXPECT_TRUE(model->isIoReady());

    model->writeCard();
    ASSERT_TRUE(finished());
    EXPECT_EQ(model->errorText(), "Transfer FAILED can't open " + port);

    model->ejectCard();
    EXPECT_EQ(model->errorText(), "Eject FAILED can't open " + port);
    EXPECT_EQ(events.count(M::errorPopUpId), 3u);
    EXPECT_TRUE(sim.commands().empty());
}

// Every fault of the controller ends ready with its text and leaves the
// attributes and "tmp.dat" alone.
TEST_F(Transfer, ControllerFaultsFailTheTransferAndChangeNothing)
{
    struct Fault
    {
        const char* name;
        bool write;
        std::function<void(SimController&)> arm;
        bool sealed;
        const char* text;
    };
    const Fault faults[] = {
        {"bad crc in block 5", false,
         [](SimController& s) { s.sendFault(5, fault([](auto& f) { f.crcXor = 0x0101; })); }, true,
         "Transfer FAILED !"},
        {"short block 2", false,
         [](SimController& s) { s.sendFault(2, fault([](auto& f) { f.count = 200; })); }, true,
         "Transfer FAILED !"},
        {"wrong number 0", false,
         [](SimController& s) { s.sendFault(0, fault([](auto& f) { f.number = 4; })); }, true,
         "Transfer FAILED !"},
        {"hang-up after 3", false, [](SimController& s) { s.hangUpAfter(3); }, true,
         "Transfer FAILED !"},
        {"record crc", false, [](SimController&) {}, false, "Transfer FAILED ! (CRC)"},
        {"nak on block 6", true, [](SimController& s) { s.nakBlock(6); }, true,
         "Transfer FAILED !"},
        {"nak on stx 0", true, [](SimController& s) { s.nakOnStx(0); }, true, "Transfer FAILED !"},
    };
    dir.write("tmp.dat", "old");
    const CardImage before = attributes();
    CardImage card = samples::distinctCard();
    for (const Fault& f : faults)
    {
        SCOPED_TRACE(f.name);
        // A fresh line and controller for each fault.
        fixtures::PtyPair line;
        SimController controller(line, patient());
        useComPort(line.slavePath());
        model->init();
        model->setErrorText("");
        controller.setImage((f.sealed ? samples::sealed(card) : card).data());
        f.arm(controller);
        events.clear();

        f.write ? model->writeCard() : model->readCard();
        ASSERT_TRUE(finished());
        EXPECT_EQ(model->errorText(), f.text);
        EXPECT_EQ(events.count(M::errorPopUpId), 1u);
        EXPECT_EQ(only(events, kIoIds).back(), kIoIds[2]);
        EXPECT_TRUE(model->isIoReady());
        EXPECT_FALSE(model->isIoBusy());
        EXPECT_EQ(attributes(), before);
        EXPECT_EQ(dir.read("tmp.dat"), "old");
    }
}

TEST_F(Transfer, TheSameFailureTwiceSignalsTheTextOnceAndThePopUpTwice)
{
    sim.setImage(samples::distinctCard().data()); // CRCs not stored
    for (int i = 0; i < 2; ++i)
    {
        model->readCard();
        ASSERT_TRUE(finished());
        ASSERT_TRUE(settled(i + 1));
    }
    EXPECT_EQ(model->errorText(), "Transfer FAILED ! (CRC)");
    EXPECT_EQ(events.count(M::errorTextId), 1u);
    EXPECT_EQ(events.count(M::errorPopUpId), 2u);
    EXPECT_EQ(events.count(M::ioFinishedId), 2u);
}

TEST_F(Transfer, NoSecondTransferWhileOneRuns)
{
    sim.setImage(samples::sealed(samples::distinctCard()).data());
    model->readCard();
    events.clear();
    model->readCard();
    model->writeCard();
    model->ejectCard();
    EXPECT_TRUE(events.ids.empty());

    // "~New" during the transfer leaves the model busy.
    model->init();
    EXPECT_FALSE(model->isIoReady());
    EXPECT_TRUE(model->isIoBusy());
    EXPECT_EQ(events.count(M::ioReadyId), 0u);

    ASSERT_TRUE(finished());
    EXPECT_TRUE(model->isIoReady());
    EXPECT_EQ(events.count(M::ioFinishedId), 1u);
    EXPECT_EQ(sim.commands(), std::vector<std::string>{"TC"});
    EXPECT_EQ(sim.ejects(), 0);
    EXPECT_EQ(model->portCount(), 3); // the card read over the new one

    // Ready again: the next transfer starts.
    ASSERT_TRUE(settled(1));
    model->readCard();
    ASSERT_TRUE(finished());
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"TC", "TC"}));
}

TEST_F(Transfer, DestroyingTheModelMidTransferReturnsPromptly)
{
    sim.silentFrom(0); // the worker waits for blocks that never come
    const auto before = fixtures::threads();
    model->readCard();
    ASSERT_TRUE(sim.waitFor([&] { return !sim.commands().empty(); }, 30s));
    fixtures::Lapse start;
    start.addStartedSince(before); // the transfer's
    model.reset();
    EXPECT_LT(start.unloaded(), 3s) << start.elapsed().count() << " ms";
    queue.runAll(); // steps left behind find no model and do nothing
}

// Closing the frame: the worker ends before the windows and the model go.
TEST_F(Transfer, StopTransferJoinsTheWorkerAndDropsItsSteps)
{
    sim.silentFrom(0);
    const auto before = fixtures::threads();
    model->readCard();
    ASSERT_TRUE(sim.waitFor([&] { return !sim.commands().empty(); }, 30s));
    fixtures::Lapse start;
    start.addStartedSince(before); // the transfer's
    model->stopTransfer();
    EXPECT_LT(start.unloaded(), 3s) << start.elapsed().count() << " ms";
    events.clear();
    queue.runAll(); // the final step is dropped: nothing is signalled
    EXPECT_TRUE(events.ids.empty());
    model->readCard(); // and no second transfer starts
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"TC"}));
}

// Stopped while idle: a later read or write would start a worker whose final
// step is dropped, leaving the model busy for ever; none starts.
TEST_F(Transfer, AfterStopTransferNoTransferStartsAndTheModelStaysReady)
{
    M plain; // without a poster the worker would run at once
    plain.enableNotification();
    plain.setAdCtrl(&ad);
    plain.init();
    for (M* m : {model.get(), &plain})
    {
        m->stopTransfer();
        EventLog log(*m);
        m->readCard();
        m->writeCard();
        queue.runAll();
        EXPECT_TRUE(log.ids.empty());
        EXPECT_TRUE(m->isIoReady());
        EXPECT_FALSE(m->isIoBusy());
        EXPECT_FALSE(m->isTransferRunning());
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(Transfer, WithoutAPosterATransferRunsOnTheCaller)
{
    M plain;
    plain.enableNotification();
    plain.setAdCtrl(&ad);
    plain.init();
    sim.setImage(samples::sealed(samples::distinctCard()).data());
    plain.readCard();
    EXPECT_TRUE(plain.isIoReady());
    EXPECT_FALSE(plain.isTransferRunning());
    EXPECT_EQ(plain.portCount(), 3);
}

TEST_F(Transfer, TmpDatIsNotWrittenThroughASymbolicLink)
{
    dir.write("victim", "precious");
    std::filesystem::create_symlink(dir.file("victim"), dir.file("tmp.dat"));
    sim.setImage(samples::sealed(samples::distinctCard()).data());
    model->readCard();
    ASSERT_TRUE(finished());
    EXPECT_EQ(model->portCount(), 3); // the read itself succeeded
    EXPECT_EQ(dir.read("victim"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("tmp.dat")));
}

// In a sticky folder that others may write, another user's tmp.dat is not
// taken over by a read (as the kernel's protected regular files refuse it);
// the read itself succeeds and the refusal is said on standard error.
TEST_F(Transfer, AnotherUsersTmpDatInASharedStickyFolderKeepsItsBytes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder and a file of two other users";
    constexpr uid_t kNobody = 65534, kOther = 4242;
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0); // neither ours nor 4242's
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    dir.write("tmp.dat", "theirs");
    ASSERT_EQ(::chown(dir.file("tmp.dat").c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chmod(dir.file("tmp.dat").c_str(), 0666), 0);
    sim.setImage(samples::sealed(samples::distinctCard()).data());
    fixtures::StdoutCapture said(STDERR_FILENO);
    model->readCard();
    ASSERT_TRUE(finished());
    EXPECT_EQ(model->portCount(), 3);
    EXPECT_EQ(dir.read("tmp.dat"), "theirs");
    EXPECT_EQ(said.text(), "tmp.dat could not be written (Permission denied)\n");
}

} // namespace
