// The block protocol through the real serial layer on a pty, against the
// simulated controller or a scripted far end.
#include "fixtures/Lapse.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/SimController.hpp"
#include "fixtures/StdoutCapture.hpp"

#include <model/CardImage.hpp>
#include <model/ser_pb.hpp>
#include <parts/INotificationEvent.hpp>
#include <parts/IStandardNotifier.hpp>
#include <parts/IVBConnection.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using fixtures::SimController;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr INotificationId kProgress = "KT840TypeLogic::progressText";
const std::string kDle(1, '\x10'), kNak(1, '\x15'), kEtx(1, '\x03');

CardImage pattern()
{
    CardImage img;
    for (std::size_t i = 0; i < img.size(); ++i)
        img.data()[i] = static_cast<unsigned char>(i * 13 + i / 256 + 1);
    return img;
}

std::string okLines(int blocks)
{
    std::string s;
    for (int k = 0; k < blocks; ++k)
        s += " Block OK Nr:" + std::to_string(k) + "\n";
    return s;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

class SerPb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(ser_pb_init(pty.slavePath().c_str(), &handle), 1);
        notifier.enableNotification();
        progress.attach(notifier, kProgress);
    }
    void TearDown() override
    {
        sim.reset();
        ser_pb_term(handle);
    }
    SimController& controller(SimController::Options options = {})
    {
        if (!sim)
        {
            sim = std::make_unique<SimController>(pty, options);
            sim->setImage(card.data());
        }
        return *sim;
    }
    int read()
    {
        controller();
        fixtures::StdoutCapture capture;
        const int r = ser_pb_rx_crd(handle, image.blocks(), &notifier, event, status);
        out = capture.text();
        return r;
    }
    int write()
    {
        controller();
        fixtures::StdoutCapture capture;
        const int r = ser_pb_tx_crd(handle, card.blocks(), &notifier, event, status);
        out = capture.text();
        return r;
    }
    // The controller's log entry of block k, once it is there.
    SimController::BlockLog logged(int k)
    {
        EXPECT_TRUE(sim->waitFor([&] { return int(sim->blocks().size()) > k; }, 5000ms));
        auto b = sim->blocks();
        return int(b.size()) > k ? b[k] : SimController::BlockLog{};
    }

    fixtures::PtyPair pty;
    std::unique_ptr<SimController> sim;
    uint32_t handle = 0;
    CardImage card = pattern();
    CardImage image;
    IStandardNotifier notifier;
    INotificationEvent event{&notifier, kProgress};
    std::string status;
    std::vector<std::string> statuses;
    IVBConnection progress{[this] { statuses.push_back(status); }};
    std::string out;
};
} // namespace

TEST_F(SerPb, ReadsAWholeCardByteForByte)
{
    ASSERT_EQ(read(), 1);
    EXPECT_EQ(image, card);
    EXPECT_EQ(out, okLines(8));
    ASSERT_EQ(statuses.size(), 8u);
    EXPECT_EQ(statuses.front(), "Block OK Nr:0");
    EXPECT_EQ(statuses.back(), "Block OK Nr:7");
    EXPECT_EQ(logged(7).answer, 0x10);
    EXPECT_EQ(sim->commands(), std::vector<std::string>{"TC"});
}

TEST_F(SerPb, WritesAWholeCardByteForByte)
{
    ASSERT_EQ(write(), 1);
    EXPECT_EQ(controller().acceptedBlocks(), 8);
    EXPECT_EQ(CardImage(sim->received().data()), card);
    EXPECT_EQ(out, okLines(8));
    EXPECT_EQ(statuses.size(), 8u);
    EXPECT_EQ(sim->commands(), std::vector<std::string>{"RC"});

    // The same port carries a second transfer and the eject command.
    statuses.clear();
    ASSERT_EQ(read(), 1);
    EXPECT_EQ(image, card);
    EXPECT_EQ(ser_pb_cmd(handle, "EJ\r"), 1);
    EXPECT_TRUE(sim->waitFor([&] { return sim->ejects() == 1; }, 3000ms));
}

// A controller on a 9600-baud line, its bytes one at a time or in a UART's bursts.
class SerPbPaced : public SerPb, public ::testing::WithParamInterface<int>
{
};

TEST_P(SerPbPaced, ReadsAWholeCard)
{
    SimController::Options options;
    options.paced = true;
    options.burst = GetParam();
    controller(options);
    ASSERT_EQ(read(), 1);
    EXPECT_EQ(image, card);
    EXPECT_EQ(out, okLines(8));
}

INSTANTIATE_TEST_SUITE_P(Bursts, SerPbPaced, ::testing::Values(1, 8),
                         [](const auto& info) { return "Of" + std::to_string(info.param); });

// The next block is under way before the last one is reported: at the
// report of block 0 the line already carries block 1.
TEST_F(SerPb, TheNextBlockGoesOutBeforeTheReport)
{
    std::string atReport;
    IVBConnection peek([&] { atReport += statuses.back() + ":" + pty.read(100ms); });
    peek.attach(notifier, kProgress);
    const auto frameOf = [&](int k, uint16_t number)
    {
        const unsigned char* data = card.blocks()[k];
        return SimController::frame(data, 256, 256, number, SimController::crc(data, 256));
    };
    const std::string stx(1, '\x02');

    // Sending: block 0 accepted, block 1 refused.
    pty.write(kDle + kDle + kDle + kNak);
    fixtures::StdoutCapture sending;
    EXPECT_EQ(ser_pb_tx_crd(handle, card.blocks(), &notifier, event, status), 0);
    EXPECT_EQ(sending.text(), okLines(1) + "[NAK:0x15] Block 1 FAILED\n");
    EXPECT_EQ(atReport, "Block OK Nr:0:RC\r" + stx + frameOf(0, 0) + stx + frameOf(1, 1) +
                            "Block FAILED Nr:1:");

    // Receiving: block 0 accepted, block 1 of the wrong number.
    atReport.clear();
    pty.write(stx + frameOf(0, 0) + stx + frameOf(1, 5));
    fixtures::StdoutCapture receiving;
    EXPECT_EQ(ser_pb_rx_crd(handle, image.blocks(), &notifier, event, status), 0);
    EXPECT_EQ(receiving.text(),
              okLines(1) + " Block Fail Nr:1 nr:5 / expected:1\n Block 1 FAILED\n");
    EXPECT_EQ(atReport, "Block OK Nr:0:TC\r" + kDle + kDle + kDle + "Block FAILED Nr:1:" + kNak);
}

TEST_F(SerPb, FailureAtBlock3SignalsFourTimesAndStops)
{
    controller().nakBlock(3);
    ASSERT_EQ(write(), 0);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Block OK Nr:0", "Block OK Nr:1", "Block OK Nr:2",
                                                  "Block FAILED Nr:3"}));
    EXPECT_EQ(out, okLines(3) + "[NAK:0x15] Block 3 FAILED\n");
    EXPECT_EQ(sim->acceptedBlocks(), 3);
    // No STX of block 4: the controller has read all before the eject.
    ser_pb_cmd(handle, "EJ\r");
    ASSERT_TRUE(sim->waitFor([&] { return sim->ejects() == 1; }, 5000ms));
    EXPECT_EQ(sim->blocks().size(), 4u);
    EXPECT_EQ(sim->strayBytes(), "");
}

TEST_F(SerPb, SenderStopsOnNakInPlaceOfDleWithoutAText)
{
    controller().nakOnStx(2);
    ASSERT_EQ(write(), 0);
    EXPECT_EQ(out, okLines(2) + " Block 2 FAILED\n");
    EXPECT_EQ(statuses.back(), "Block FAILED Nr:2");
}

// Blocks the controller sends wrongly: each gives its diagnostic line and a NAK.
struct ReceiveFault
{
    const char* name;
    SimController::SendFault fault;
    const char* line; // the receiver's line for block 2
    int answer;       // what the editor answered to block 2
};

void PrintTo(const ReceiveFault& f, std::ostream* os)
{
    *os << f.name;
}

class SerPbReceiveFault : public SerPb, public ::testing::WithParamInterface<ReceiveFault>
{
};

TEST_P(SerPbReceiveFault, RejectsBlock2)
{
    const ReceiveFault& p = GetParam();
    controller().sendFault(2, p.fault);
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(out, okLines(2) + p.line + " Block 2 FAILED\n");
    EXPECT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses.back(), "Block FAILED Nr:2");
    EXPECT_EQ(logged(2).answer, p.answer);
}

namespace
{
SimController::SendFault fault(std::optional<uint16_t> length, std::optional<uint16_t> number,
                               uint16_t crcXor = 0, std::optional<std::size_t> count = {})
{
    SimController::SendFault f;
    f.length = length;
    f.number = number;
    f.crcXor = crcXor;
    f.count = count;
    return f;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Faults, SerPbReceiveFault,
    ::testing::Values(
        ReceiveFault{"LengthAboveCapacity", fault(300, {}),
                     " Block Fail Nr:2 size:300 / buffer:256\n", 0x15},
        ReceiveFault{"MoreDataThanLength", fault(255, {}),
                     " Block Fail Nr:2 size:255 / index:255\n", 0x15},
        ReceiveFault{"WrongNumber", fault({}, 5), " Block Fail Nr:2 nr:5 / expected:2\n", 0x15},
        ReceiveFault{"WrongCrc", fault({}, {}, 0x0100), " Block CRC Fail Nr:2\n", 0x15},
        ReceiveFault{"ShortBlock", fault({}, {}, 0, 100), " Block CRC Fail Nr:2\n", 0x15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerPb, NoiseBeforeStxIsIgnored)
{
    SimController::SendFault noise;
    noise.noise = std::string("p0?\x7f\xff\x10\x15\x03", 8);
    for (int k : {0, 3, 7})
        controller().sendFault(k, noise);
    ASSERT_EQ(read(), 1);
    EXPECT_EQ(image, card);
    EXPECT_EQ(out, okLines(8));
}

TEST_F(SerPb, ShortBlockIsCheckedOverZeroesNotStaleBytes)
{
    // 100 bytes, then ETX, with the CRC of those bytes followed by 156 zero bytes:
    // accepted with a count of 100 although the caller's buffer held other bytes.
    std::vector<unsigned char> block(card.blocks()[1], card.blocks()[1] + 100);
    block.resize(256, 0);
    SimController::SendFault f = fault({}, {}, 0, 100);
    f.crc = SimController::crc(block.data(), block.size());
    controller().sendFault(1, f);
    std::fill(image.data(), image.data() + image.size(), 0xEE);
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(out, okLines(1) + " Block 1 FAILED\n");
    EXPECT_EQ(logged(1).answer, 0x10); // the block itself was accepted
    EXPECT_EQ(image.data()[256 + 100], 0);
    EXPECT_EQ(image.data()[2047], 0);
}

TEST_F(SerPb, SilentControllerTimesTheReceiverOut)
{
    controller().silentFrom(2);
    const auto start = Clock::now();
    ASSERT_EQ(read(), 0);
    const double took = seconds(Clock::now() - start);
    EXPECT_EQ(out, okLines(2) + " Block Fail Nr:2 timeout\n Block 2 FAILED\n");
    EXPECT_LT(took, 20.0); // a hang, not a slow machine
    EXPECT_TRUE(sim->waitFor([&] { return sim->strayBytes() == kNak; }, 2000ms))
        << sim->strayBytes();
}

TEST_F(SerPb, HangUpEndsTheTransfer)
{
    controller().hangUpAfter(1);
    ASSERT_EQ(read(), 0);
    EXPECT_NE(out.find(okLines(2) + " Block Fail Nr:2 rc:0x"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 16), " Block 2 FAILED\n");
    EXPECT_EQ(statuses.size(), 3u);

    // Sending on the dead line: the command fails, the first block is tried regardless.
    statuses.clear();
    fixtures::StdoutCapture capture;
    EXPECT_EQ(ser_pb_cmd(handle, "RC\r"), 0);
    EXPECT_EQ(ser_pb_tx_crd(handle, card.blocks(), &notifier, event, status), 0);
    out = capture.text();
    EXPECT_NE(out.find("[ERR] Block 0 FAILED\n"), std::string::npos) << out;
    EXPECT_EQ(statuses, std::vector<std::string>{"Block FAILED Nr:0"});
}

TEST_F(SerPb, SenderWithNoAnswerFailsAfter21EmptyPolls)
{
    const unsigned char data[4] = {1, 2, 3, 4};
    const auto start = Clock::now();
    fixtures::StdoutCapture capture;
    EXPECT_EQ(ser_pb_tx_block(handle, data, 4, 0), 0);
    out = capture.text();
    const double took = seconds(Clock::now() - start);
    EXPECT_EQ(out, "[--]");
    EXPECT_GT(took, 21 * 0.32 - 0.3);
    EXPECT_LT(took, 25.0);              // a hang, not a slow machine
    EXPECT_EQ(pty.read(200ms), "\x02"); // STX once, nothing else
}

TEST_F(SerPb, SenderAnswers)
{
    // The far end: DLE, then the answer under test.
    const unsigned char data[2] = {0xAB, 0x01};
    const std::string frame = SimController::frame(data, 2, 2, 9, SimController::crc(data, 2));
    struct Case
    {
        std::string first, answer;
        int result;
        const char* line;
    };
    for (const Case& c : {Case{kDle, kDle, 1, ""}, Case{kDle, kNak, 0, "[NAK:0x15]"},
                          Case{kDle, "\x1b", 0, "[NAK:0x1B]"}, Case{kDle, "A", 0, "[???:0x41]"},
                          Case{kNak, "", 0, ""}})
    {
        pty.write(c.first + c.answer);
        fixtures::StdoutCapture capture;
        EXPECT_EQ(ser_pb_tx_block(handle, data, 2, 9), c.result);
        out = capture.text();
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(pty.read(300ms), c.first == kDle ? "\x02" + frame : "\x02");
        pty.drain();
    }
}

namespace
{
// Nibble characters with the high bits set: only the low four count.
std::string highNibbles16(uint16_t v)
{
    std::string s = SimController::nibbles16(v);
    for (char& c : s)
        c = static_cast<char>((c & 0x0F) | 0x40);
    return s;
}

uint16_t crcOf(std::vector<unsigned char> bytes)
{
    return SimController::crc(bytes.data(), bytes.size());
}
} // namespace

TEST_F(SerPb, ReceiverEdgeCases)
{
    struct Case
    {
        const char* name;
        std::string line; // everything the far end sends
        unsigned short capacity;
        int result;
        unsigned short length; // *length afterwards
        std::string stdoutText, answers;
        std::vector<unsigned char> data;
    };
    const std::string stx(1, '\x02');
    const std::vector<Case> cases = {
        {"zero length", stx + "0000" + "0000" + kEtx + "0000", 256, 1, 0, "", kDle + kDle, {}},
        // "p" carries 0, "J" 10, "q" 1.
        {"high bits ignored",
         "x" + stx + "pp01" + "0000" + "Jq" + kEtx + highNibbles16(crcOf({0xA1})),
         256,
         1,
         1,
         "",
         kDle + kDle,
         {0xA1}},
        // ETX after three nibbles: the half byte is dropped, the CRC covers the full length.
        {"odd nibbles",
         stx + "0002" + "0000" + "123" + kEtx + SimController::nibbles16(crcOf({0x12, 0x00})),
         256,
         1,
         1,
         "",
         kDle + kDle,
         {0x12, 0x00}},
        {"length above capacity",
         stx + "0011" + "0000",
         16,
         0,
         16,
         " Block Fail Nr:0 size:17 / buffer:16\n",
         kDle + kNak,
         {}},
        {"too many data bytes",
         stx + "0001" + "0000" + "1234",
         16,
         0,
         16,
         " Block Fail Nr:0 size:1 / index:1\n",
         kDle + kNak,
         {0x12}},
        {"wrong number",
         stx + "0001" + "0003",
         16,
         0,
         16,
         " Block Fail Nr:0 nr:3 / expected:0\n",
         kDle + kNak,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        unsigned char buffer[256] = {};
        unsigned short length = c.capacity;
        const unsigned short number = 0;
        pty.write(c.line);
        fixtures::StdoutCapture capture;
        const int r = ser_pb_rx_block(handle, buffer, &length, &number);
        out = capture.text();
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(out, c.stdoutText);
        EXPECT_EQ(pty.read(300ms, 2), c.answers);
        for (std::size_t i = 0; i < c.data.size(); ++i)
            EXPECT_EQ(buffer[i], c.data[i]) << i;
        // A fresh port for the next case: nothing left over.
        ser_pb_term(handle);
        pty.drain();
        ASSERT_EQ(ser_pb_init(pty.slavePath().c_str(), &handle), 1);
    }
}

// Whole cards from a controller that splits its frames: read as they come.
struct Pieces
{
    const char* name;
    bool paced;
    int burst;
    std::vector<std::size_t> cuts;
    std::chrono::microseconds pause;
    bool bytewise = false;
};

void PrintTo(const Pieces& p, std::ostream* os)
{
    *os << p.name;
}

class SerPbPieces : public SerPb, public ::testing::WithParamInterface<Pieces>
{
};

TEST_P(SerPbPieces, ReadsAWholeCard)
{
    const Pieces& p = GetParam();
    SimController::Options options;
    options.paced = p.paced;
    options.burst = p.burst;
    options.cuts = p.cuts;
    options.pause = p.pause;
    options.bytewise = p.bytewise;
    const std::vector<pid_t> before = fixtures::threads();
    controller(options);
    const auto start = Clock::now();
    // What kept the receiver (this thread) and the controller's threads from
    // a core.
    fixtures::Lapse lapse;
    lapse.addStartedSince(before);
    ASSERT_EQ(read(), 1);
    const Clock::duration held = lapse.waitedForCore();
    EXPECT_EQ(image, card);
    EXPECT_EQ(out, okLines(8));
    if (!p.paced)
    {
        // How long the line waited for each answer, from the controller's
        // own last write to the answer's arrival: the receiver answers the
        // frame's last character when it reads it, so no more than a wake-up
        // besides what kept the receiver and the controller from a core.
        // And no hang.
        for (const SimController::BlockLog& b : sim->blocks())
            EXPECT_LT(b.answerWait, 60ms + held)
                << "block " << b.block << ", " << seconds(held) << " s held";
        EXPECT_LT(Clock::now() - start, 20s);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Splits, SerPbPieces,
    ::testing::Values(Pieces{"AtOne", false, 1, {1}, 1ms}, Pieces{"AfterEight", false, 1, {8}, 1ms},
                      Pieces{"AtHundred", false, 1, {100}, 1ms},
                      Pieces{"BeforeTheCrc", false, 1, {521}, 1ms},
                      Pieces{"InFive", false, 1, {90, 180, 270, 360, 450}, 2ms},
                      Pieces{"PacedWithPauses", true, 8, {40, 300}, 60ms},
                      Pieces{"ByteByByte", false, 1, {}, 0ms, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerPb, StopFlagEndsABlockAtItsNextPoll)
{
    std::atomic<bool> stop{false};
    std::atomic<Clock::rep> stoppedAt{0};
    ser_pb_watch_stop(&stop);
    std::jthread stopper(
        [&]
        {
            std::this_thread::sleep_for(300ms);
            stoppedAt = Clock::now().time_since_epoch().count();
            stop = true;
        });
    fixtures::StdoutCapture capture;
    EXPECT_EQ(ser_pb_tx_crd(handle, card.blocks(), &notifier, event, status), 0);
    const auto ended = Clock::now();
    out = capture.text();
    stopper.join();
    ser_pb_watch_stop(nullptr);
    // Within a poll of the sender (320 ms) after the flag was set, bounded
    // generously.
    EXPECT_LT(ended - Clock::time_point(Clock::duration(stoppedAt.load())), 1500ms);
    EXPECT_EQ(statuses, std::vector<std::string>{"Block FAILED Nr:0"});
    EXPECT_EQ(out, " Block 0 FAILED\n");
}

TEST(SerPbPort, OpenAndClose)
{
    uint32_t handle = 77;
    EXPECT_EQ(ser_pb_init("/nonexistent/tty", &handle), 0);
    fixtures::PtyPair pty;
    ASSERT_EQ(ser_pb_init(pty.slavePath().c_str(), &handle), 1);
    EXPECT_EQ(ser_pb_cmd(handle, "EJ\r"), 1);
    EXPECT_EQ(pty.read(500ms, 3), "EJ\r");
    EXPECT_EQ(ser_pb_term(handle), 1);
    EXPECT_EQ(ser_pb_term(handle), 0);
}
