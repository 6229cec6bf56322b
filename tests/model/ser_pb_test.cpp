// The block protocol through the real serial layer on a pty, against the
// simulated controller or a scripted far end.
#include "fixtures/Lapse.hpp"
#include "fixtures/PollReader.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/Schedstat.hpp"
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
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    // Receives block `number` into buffer (capacity `length`), the output in
    // `out`; `took` gets its seconds.
    int receive(unsigned short number, unsigned char* buffer, unsigned short& length, double& took)
    {
        const auto start = Clock::now();
        fixtures::StdoutCapture capture;
        const int r = ser_pb_rx_block(handle, buffer, &length, &number);
        out = capture.text();
        took = seconds(Clock::now() - start);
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
    // 21 empty polls of 120 + 100 ms.
    EXPECT_GT(took, 4.0);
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

namespace
{
using std::chrono::milliseconds;

constexpr std::size_t kFrameSize = 8 + 512 + 1 + 4;
constexpr milliseconds kReadTimeout{120}, kPause{100};

// What a reader of one character at a time makes of a block whose bytes
// arrive at `arrivals` (in order) from `start` on: 20 empty polls of a read
// time-out and a pause, one more read after the 21st poll's pause, the
// block ended once that brings nothing; no read starts after `bound`,
// however the line goes on. Each gap between two arrivals is taken as
// `stretch` longer than it was (shorter where negative): what a receiver
// sees that wakes that late for one byte and not for the one before.
// The longest block of `capacity` bytes that the reader accepts: 20 empty
// polls, then one read time-out for each character of the longest frame that
// fits; the last read begins one read time-out before.
Clock::duration readerBound(unsigned capacity)
{
    return 20 * (kReadTimeout + kPause) + (14 + 2 * capacity - 1) * kReadTimeout;
}

// The frame of a card's block 3, whole and valid.
std::string block3Frame(CardImage& card)
{
    const unsigned char* data = card.blocks()[3];
    return SimController::frame(data, 256, 256, 3, SimController::crc(data, 256));
}

struct Reading
{
    bool accepted = false;
    Clock::time_point at; // the frame's last byte, or the last arrival that still counted
};

Reading oneCharReader(Clock::time_point start, const std::vector<Clock::time_point>& arrivals,
                      bool frame, Clock::duration bound, Clock::duration stretch = {})
{
    fixtures::PollReader reader(start, bound);
    for (const Clock::time_point a : arrivals)
        if (!reader.arrive(a, stretch))
            return {false, reader.end()};
    if (frame)
        return {true, arrivals.back()};
    reader.silence();
    return {false, reader.end()};
}

// A far end that sends as told: noise at a steady rate for a while (or
// until the block ends), then STX after a delay from the block's start,
// and once the editor's DLE has come, the frame in pieces with pauses.
struct Script
{
    milliseconds noiseEvery{0}, noiseFor{0}; // noiseFor 0: until the block ends
    std::optional<milliseconds> stxAt;       // none: no frame
    std::vector<std::size_t> cuts;           // where pieces end
    std::vector<milliseconds> pauses;        // between pieces, the last one repeated
    bool paced = false;                      // the pieces at 9600 baud
};

// What the far end did: when each byte went out (the write began), and how
// far its sleeps overran.
struct Sent
{
    std::vector<Clock::time_point> times;
    std::vector<Clock::duration> overruns;
    bool frame = false;       // the whole frame went out
    Clock::time_point last{}; // the last write returned

    // How late the machine woke a sleeping thread, as the far end saw it:
    // the receiver may have woken as late for a byte it waited for.
    Clock::duration late() const
    {
        return overruns.empty() ? Clock::duration{}
                                : *std::max_element(overruns.begin(), overruns.end());
    }
};

// Runs the script from `start` until `stop`.
Sent runScript(fixtures::PtyPair& pty, const std::string& frame, const Script& script,
               Clock::time_point start, const std::atomic<bool>& stop)
{
    Sent sent;
    const auto sleepTill = [&](Clock::time_point t)
    {
        std::this_thread::sleep_until(t);
        sent.overruns.push_back(Clock::now() - t);
    };
    const auto put = [&](const std::string& bytes)
    {
        sent.times.insert(sent.times.end(), bytes.size(), Clock::now()); // no earlier
        pty.write(bytes);
        sent.last = Clock::now(); // no later
    };
    if (script.noiseEvery.count() > 0)
        for (Clock::time_point t = start + script.noiseEvery;
             !stop && (script.noiseFor.count() == 0 || t <= start + script.noiseFor);
             t += script.noiseEvery)
        {
            sleepTill(t);
            put("x");
        }
    if (!script.stxAt || stop)
        return sent;
    sleepTill(start + *script.stxAt);
    put(std::string(1, '\x02'));
    if (pty.read(1000ms, 1) != "\x10")
        return sent;
    std::size_t from = 0;
    for (std::size_t i = 0; from < frame.size(); ++i)
    {
        const std::size_t to = i < script.cuts.size() ? script.cuts[i] : frame.size();
        if (i > 0 && !script.pauses.empty())
            sleepTill(Clock::now() + script.pauses[std::min(i - 1, script.pauses.size() - 1)]);
        if (script.paced)
            for (auto t = Clock::now(); from < to; ++from)
            {
                sleepTill(t += SimController::kByteTime);
                put(frame.substr(from, 1));
            }
        else
            put(frame.substr(from, to - from));
        from = to;
    }
    sent.frame = true;
    return sent;
}

std::vector<std::size_t> evenCuts(std::size_t size, std::size_t pieces)
{
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < pieces; ++i)
        cuts.push_back(size * i / pieces);
    return cuts;
}

std::vector<milliseconds> pauses(std::initializer_list<std::pair<int, milliseconds>> runs)
{
    std::vector<milliseconds> all;
    for (const auto& [n, pause] : runs)
        all.insert(all.end(), static_cast<std::size_t>(n), pause);
    return all;
}
} // namespace

namespace
{
// How long the calling thread has waited, runnable, for a core.
Clock::duration runQueueWait()
{
    const fixtures::Schedstat s = fixtures::schedstatOf();
    return std::chrono::nanoseconds(s.known() ? static_cast<int64_t>(s.waitedNs) : 0);
}
} // namespace

// A block of 256 bytes on a line with gaps: accepted or refused where a
// reader of one character at a time, fed the times at which the bytes went
// out, accepts or refuses it, and the verdict comes once that reader has it.
struct Gaps
{
    const char* name;
    Script script;
    bool accepted; // what that reader makes of the script as planned
    unsigned short capacity = 256;
};

void PrintTo(const Gaps& g, std::ostream* os)
{
    *os << g.name;
}

class SerPbGaps : public SerPb, public ::testing::WithParamInterface<Gaps>
{
};

TEST_P(SerPbGaps, ReceivesBlock3)
{
    const Gaps& c = GetParam();
    const unsigned char* data = card.blocks()[3];
    const std::string frame = block3Frame(card);
    std::atomic<bool> stop{false};
    const auto start = Clock::now();
    Sent sent;
    std::jthread far([&] { sent = runScript(pty, frame, c.script, start, stop); });
    unsigned char buffer[256] = {};
    unsigned short length = c.capacity;
    double took = 0;
    const Clock::duration waited0 = runQueueWait();
    const int r = receive(3, buffer, length, took);
    const auto answered = Clock::now();
    const Clock::duration held = runQueueWait() - waited0;
    stop = true;
    far.join();

    const Clock::duration bound = readerBound(c.capacity);
    const Reading model = oneCharReader(start, sent.times, sent.frame, bound);
    // The receiver may have woken as late as the machine woke the far end,
    // or as long as it waited for a core in all, which stretches a gap, or
    // shortens the next one, by as much.
    const Clock::duration late = std::max(sent.late(), held) + 2ms;
    const Reading strict = oneCharReader(start, sent.times, sent.frame, bound, late);
    const Reading lenient = oneCharReader(start, sent.times, sent.frame, bound, -late);
    if (r != (model.accepted ? 1 : 0) && r == ((r == 1 ? lenient : strict).accepted ? 1 : 0))
        GTEST_SKIP() << "the machine woke the far end up to " << seconds(late)
                     << " s late, and that late a wake-up turns the verdict";
    EXPECT_EQ(r, model.accepted ? 1 : 0)
        << out << "the far end's latest wake-up " << seconds(sent.late()) << " s, the receiver "
        << seconds(held) << " s waiting for a core";
    // The verdict once the reader has it (the receiver refuses at the last
    // arrival that could still count, the reader after its last pause), and
    // without a hang.
    // At most one nap (under 100 ms) later, besides what the machine took.
    const auto earliest = std::min({model.at, strict.at, lenient.at});
    const auto latest = std::max({model.at, strict.at, lenient.at});
    EXPECT_GE(answered, earliest) << seconds(earliest - start);
    EXPECT_LT(answered, latest + 100ms + late) << seconds(latest - start);
    if (model.accepted)
    {
        EXPECT_TRUE(std::equal(buffer, buffer + 256, data));
        EXPECT_EQ(pty.read(300ms), kDle);
    }
    else
    {
        EXPECT_EQ(out, " Block Fail Nr:3 timeout\n");
    }
    std::printf("%s: %s at %.3f s, the reader's verdict at %.3f s\n", c.name,
                r == 1 ? "accepted" : "refused", took, seconds(model.at - start));
    // Judged on what the far end really sent; where the machine stretched
    // its gaps past the verdict planned, the planned case was not tried.
    if (model.accepted != c.accepted)
        GTEST_SKIP() << "the machine stretched the far end's gaps: the reader "
                     << (model.accepted ? "accepts" : "refuses") << " what it sent";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SerPbGaps,
    ::testing::Values(
        // STX in the read after 20 empty polls, then the frame at 9600 baud.
        Gaps{"LateStx", {0ms, 0ms, 4450ms, {}, {}, true}, true},
        // 21 pieces, 20 pauses of one empty poll each.
        Gaps{"In21Pieces", {0ms, 0ms, 0ms, evenCuts(kFrameSize, 21), {300ms}, false}, true},
        // The 21st empty poll, after one each, ends it however short it was.
        Gaps{"AfterTwentyPolls150",
             {0ms, 0ms, 0ms, evenCuts(kFrameSize, 31), pauses({{20, 300ms}, {10, 150ms}}), false},
             false},
        Gaps{"AfterTwentyPolls180",
             {0ms, 0ms, 0ms, evenCuts(kFrameSize, 24), pauses({{20, 300ms}, {3, 180ms}}), false},
             false},
        // 12 pieces, 11 pauses of two empty polls each.
        Gaps{"In12SlowPieces", {0ms, 0ms, 0ms, evenCuts(kFrameSize, 12), {450ms}, false}, false},
        // Noise that leaves a poll empty now and then ends the block.
        Gaps{"NoiseEvery150", {150ms, 0ms, {}, {}, {}, false}, false},
        // Every 200 ms puts a byte on the edge of a read; 190 ms comes near.
        Gaps{"NoiseEvery190", {190ms, 0ms, {}, {}, {}, false}, false},
        Gaps{"FrameAfterNoise", {150ms, 9000ms, 9100ms, {}, {}, false}, false},
        // Noise that never leaves a poll empty: the block ends at its bound.
        Gaps{"NoiseEvery20", {20ms, 0ms, {}, {}, {}, false}, false, 4},
        // A frame at 9600 baud that stops after 150 characters for 900 ms, with
        // two polls and the last read left when it begins: refused once they
        // are spent, not after the frame's wire time.
        Gaps{"PausedAfter150", {0ms, 0ms, 4000ms, {150}, {900ms}, true}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The receiving process stopped twice for 250 ms while a late frame comes
// at 9600 baud: its own stalls are no silence of the line.
TEST(SerPbStalls, LateFrameAcceptedThoughTheReceiverStops)
{
    fixtures::PtyPair pty;
    CardImage card = pattern();
    const unsigned char* data = card.blocks()[3];
    const std::string frame = block3Frame(card);
    int ready[2], result[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        uint32_t handle = 0;
        unsigned char buffer[256];
        unsigned short length = 256;
        const unsigned short number = 3;
        char r = 'x';
        if (ser_pb_init(pty.slavePath().c_str(), &handle) == 1 && ::write(ready[1], "g", 1) == 1)
            r = ser_pb_rx_block(handle, buffer, &length, &number) == 1 &&
                        std::equal(buffer, buffer + 256, data)
                    ? '1'
                    : '0';
        if (::write(result[1], &r, 1) != 1)
            ::_exit(2);
        ::_exit(0);
    }
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    const auto start = Clock::now();
    std::atomic<bool> stop{false};
    const Script script{0ms, 0ms, 4450ms, {}, {}, true};
    Sent sent;
    std::jthread far([&] { sent = runScript(pty, frame, script, start, stop); });
    // Two stops while the frame is on the line.
    std::this_thread::sleep_until(start + 4450ms + 50ms);
    for (int i = 0; i < 2; ++i)
    {
        ::kill(child, SIGSTOP);
        std::this_thread::sleep_for(250ms);
        ::kill(child, SIGCONT);
        std::this_thread::sleep_for(20ms);
    }
    far.join();
    char r = 0;
    ASSERT_EQ(::read(result[0], &r, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], result[0], result[1]})
        ::close(fd);
    const Clock::duration bound = readerBound(256);
    ASSERT_TRUE(oneCharReader(start, sent.times, sent.frame, bound).accepted);
    const Clock::duration late = sent.late() + 2ms;
    if (r != '1' && !oneCharReader(start, sent.times, sent.frame, bound, late).accepted)
        GTEST_SKIP() << "the machine woke the far end up to " << seconds(late)
                     << " s late, and that late a wake-up turns the verdict";
    EXPECT_EQ(r, '1');
    EXPECT_EQ(pty.read(1000ms, 1), kDle);
}

// Frames that come at once or in pieces 1 ms apart: answered once the last
// byte is there, not a nap or a wire time after it.
struct Split
{
    const char* name;
    std::vector<std::size_t> cuts;
};

void PrintTo(const Split& s, std::ostream* os)
{
    *os << s.name;
}

class SerPbSplit : public SerPb, public ::testing::WithParamInterface<Split>
{
};

TEST_P(SerPbSplit, AnswersAtTheLastByte)
{
    const unsigned char* data = card.blocks()[3];
    const std::string frame = block3Frame(card);
    std::atomic<bool> stop{false};
    const auto start = Clock::now();
    Sent sent;
    const Script script{0ms, 0ms, 0ms, GetParam().cuts, {1ms}, false};
    std::jthread far([&] { sent = runScript(pty, frame, script, start, stop); });
    unsigned char buffer[256] = {};
    unsigned short length = 256;
    double took = 0;
    const Clock::duration waited0 = runQueueWait();
    const int r = receive(3, buffer, length, took);
    const auto answered = Clock::now();
    const Clock::duration held = runQueueWait() - waited0;
    far.join();
    ASSERT_EQ(r, 1) << out;
    EXPECT_TRUE(std::equal(buffer, buffer + 256, data));
    EXPECT_EQ(pty.read(300ms), kDle);
    // From the return of the last write: a nap after the first piece (the
    // fault was one of about 100 ms) is too late, unless the machine kept
    // the receiver from a core as long.
    EXPECT_LT(answered - sent.last, 60ms + held)
        << seconds(held) << " s waiting for a core, " << took << " s in all";
    std::printf("answered %.4f s after the last write\n", seconds(answered - sent.last));
}

INSTANTIATE_TEST_SUITE_P(Frames, SerPbSplit,
                         ::testing::Values(Split{"Whole", {}}, Split{"AfterEight", {8}},
                                           Split{"AtHundred", {100}}, Split{"InThree", {100, 300}},
                                           Split{"AtTheLastByte", {kFrameSize - 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    controller(options);
    const auto start = Clock::now();
    // The receiver's waits for a core and the controller's (a byte-by-byte
    // line held back, then all at once, looks paced to the receiver).
    const fixtures::Lapse lapse;
    ASSERT_EQ(read(), 1);
    const Clock::duration held = lapse.waitedForCore();
    EXPECT_EQ(image, card);
    EXPECT_EQ(out, okLines(8));
    if (!p.paced)
    {
        // How long the line waited for each answer, from the controller's
        // own last write to the answer's arrival: not a nap (the fault was
        // about 100 ms), besides what kept the receiver and the controller
        // from a core. A nap only where the controller, held back, wrote a
        // piece as slowly as the wire brings its characters: the line looked
        // paced, then sped up while the receiver napped.
        // And no hang.
        for (const SimController::BlockLog& b : sim->blocks())
        {
            const Clock::duration napped =
                b.slowest * 4 >= SimController::kByteTime * 3 ? 100ms : 0ms;
            EXPECT_LT(b.answerWait, 60ms + napped + held)
                << "block " << b.block << ", " << seconds(held) << " s held, pieces at "
                << seconds(b.slowest) << " s a character at the slowest";
        }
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
