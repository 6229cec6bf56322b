// The block receiver on a line on virtual time, judged exactly against the
// reader of one character at a time fed the same times: the verdict, the
// bytes stored, every answer and when it went out. Some cases pin that
// reader's verdict too, so that the reference itself is held in place.
#include <model/BlockReceiver.hpp>
#include <model/BlockReport.hpp>

#include "fixtures/LineReader.hpp"
#include "fixtures/SimController.hpp"
#include "fixtures/StdoutCapture.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <numeric>
#include <optional>
#include <sstream>

namespace
{
using fixtures::LineScript;
using fixtures::SimController;
using Duration = LineScript::Duration;
using Pieces = std::vector<LineScript::Piece>;
using namespace std::chrono_literals;

const std::string kStx(1, '\x02'), kEtx(1, '\x03');
constexpr unsigned char DLE = 0x10, NAK = 0x15;
constexpr Duration kByte = SimController::kByteTime;
constexpr unsigned short kNumber = 3;

double ms(Duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string named(const std::string& what, Duration t)
{
    std::ostringstream out;
    out << what << " at " << std::setprecision(10) << ms(t) << " ms";
    return out.str();
}

struct Judged
{
    std::string differences;
    fixtures::BlockVerdict reader;
};

Judged judge(const LineScript& s, unsigned short capacity = 256)
{
    Judged j;
    j.reader = fixtures::readerVerdict(s, capacity, kNumber);
    const fixtures::StdoutCapture quiet; // the receiver's diagnostics
    const auto got =
        fixtures::receiverVerdict(s, capacity,
                                  [](BlockLine& line, unsigned char* buffer, unsigned short* length)
                                  {
                                      BlockReport report;
                                      BlockReceiver r(line, buffer, *length, kNumber, report);
                                      if (!r.run())
                                          return false;
                                      *length = r.stored();
                                      return true;
                                  });
    j.differences = fixtures::differences(got, j.reader);
    return j;
}

std::vector<unsigned char> dataOf(std::size_t bytes)
{
    std::vector<unsigned char> data(bytes);
    std::iota(data.begin(), data.end(), static_cast<unsigned char>(kNumber * 7));
    return data;
}

uint16_t crcOf(const std::vector<unsigned char>& data)
{
    return SimController::crc(data.data(), data.size());
}

std::string frameOf(std::size_t bytes = 256)
{
    const auto data = dataOf(bytes);
    return SimController::frame(data.data(), data.size(), static_cast<uint16_t>(bytes), kNumber,
                                crcOf(data));
}

// The frame in even pieces, the first `first` after the DLE, each next one
// the gap after the one before.
Pieces inPieces(const std::string& f, const std::vector<Duration>& gaps, Duration first = 1ms)
{
    Pieces out;
    const std::size_t n = gaps.size() + 1;
    Duration at = first;
    for (std::size_t k = 0; k < n; ++k)
    {
        if (k > 0)
            at += gaps[k - 1];
        const std::size_t from = f.size() * k / n, to = f.size() * (k + 1) / n;
        out.push_back({at, f.substr(from, to - from)});
    }
    return out;
}

// `size` characters at a time, `every` apart: at the wire's pace by default.
Pieces bursts(const std::string& f, Duration first = 1ms, std::size_t size = 1,
              Duration every = kByte)
{
    Pieces out;
    for (std::size_t i = 0; i < f.size(); i += size)
        out.push_back({first + every * static_cast<long>(i / size), f.substr(i, size)});
    return out;
}

// Runs of equal gaps: {{20, 300ms}, {1, 340ms}}.
std::vector<Duration> gaps(std::initializer_list<std::pair<int, Duration>> runs)
{
    std::vector<Duration> out;
    for (const auto& [n, gap] : runs)
        out.insert(out.end(), static_cast<std::size_t>(n), gap);
    return out;
}

// A character every `every` from `every` on, up to `until`.
Pieces noise(Duration every, Duration until, const std::string& c = "x")
{
    Pieces out;
    for (Duration t = every; t <= until; t += every)
        out.push_back({t, c});
    return out;
}

LineScript stxAt(Duration t, Pieces answer = {{1ms, frameOf()}})
{
    LineScript s;
    s.sent = {{t, kStx}};
    s.answer = std::move(answer);
    return s;
}

LineScript sending(Pieces sent)
{
    LineScript s;
    s.sent = std::move(sent);
    return s;
}

LineScript held(LineScript s, std::vector<LineScript::Hold> holds)
{
    s.holds = std::move(holds);
    return s;
}

// The reader's verdict and when it answered it, pinned.
struct Pin
{
    bool accepted;
    std::optional<Duration> at;
    std::optional<std::size_t> stored = {};
};

Pin accepted(std::optional<Duration> at = {}, std::optional<std::size_t> stored = {})
{
    return {true, at, stored};
}

Pin refused(std::optional<Duration> at = {})
{
    return {false, at};
}

struct Case
{
    std::string name;
    LineScript script;
    std::optional<Pin> pin = {};
    unsigned short capacity = 256;
};

void judgeAll(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Judged j = judge(c.script, c.capacity);
        EXPECT_EQ(j.differences, "");
        if (!c.pin)
            continue;
        EXPECT_EQ(j.reader.accepted, c.pin->accepted);
        ASSERT_FALSE(j.reader.answers.empty());
        EXPECT_EQ(j.reader.answers.back().byte, c.pin->accepted ? DLE : NAK);
        if (c.pin->at)
        {
            EXPECT_EQ(ms(j.reader.answers.back().at), ms(*c.pin->at));
        }
        if (c.pin->stored)
        {
            EXPECT_EQ(j.reader.stored.size(), *c.pin->stored);
        }
    }
}

// The time of the frame's last piece from the DLE.
Duration lastOf(const Pieces& p)
{
    return p.back().at;
}

// The polls are counted from the block's start: 20 empty polls of a read
// and a pause (220 ms), one more, and the read after it, the last that
// takes a character (4.74 s).
TEST(BlockReceiver, StxNearEveryPollEdge)
{
    std::vector<Case> cases;
    for (const Duration t : std::vector<Duration>{0ms, 120ms, 120ms + 1ns, 170ms, 220ms - 1ns,
                                                  220ms, 340ms, 340ms + 1ns, 4400ms, 4520ms,
                                                  4520ms + 1ns, 4620ms, 4740ms - 1ns, 4740ms})
        cases.push_back({named("STX", t), stxAt(t), accepted(t + 1ms)});
    for (const Duration t : std::vector<Duration>{4740ms + 1ns, 4741ms, 6000ms})
        cases.push_back({named("STX", t), stxAt(t), refused(4740ms)});
    cases.push_back({"silence", LineScript{}, refused(4740ms)});
    // After STX in the last read, one read time-out for the next character.
    cases.push_back(
        {"the last read, then a read", stxAt(4740ms, {{120ms, frameOf()}}), accepted(4860ms)});
    cases.push_back(
        {"the last read, then more", stxAt(4740ms, {{120ms + 1ns, frameOf()}}), refused(4860ms)});
    // STX in the 21st poll's pause is taken at its end, and the read that
    // follows is the last.
    cases.push_back(
        {"in the last pause, then a read", stxAt(4600ms, {{140ms, frameOf()}}), accepted(4740ms)});
    cases.push_back(
        {"in the last pause, then more", stxAt(4600ms, {{141ms, frameOf()}}), refused(4740ms)});
    judgeAll(cases);
}

// Each gap in the frame spends the polls it outlasts, over the whole block:
// 21 empty polls and a character after them are taken, the 22nd refuses.
TEST(BlockReceiver, GapsInTheFrameSpendThePolls)
{
    const std::string f = frameOf();
    const Duration t20 = 1ms + 20 * 300ms; // the piece after 20 empty polls
    const std::vector<Case> cases = {
        {"20 gaps of 300 ms", stxAt(0ms, inPieces(f, gaps({{20, 300ms}}))), accepted(t20)},
        {"21 gaps of 300 ms", stxAt(0ms, inPieces(f, gaps({{21, 300ms}}))), accepted(t20 + 300ms)},
        {"22 gaps of 300 ms", stxAt(0ms, inPieces(f, gaps({{22, 300ms}}))),
         refused(t20 + 300ms + 120ms)},
        {"20 gaps, then 340 ms", stxAt(0ms, inPieces(f, gaps({{20, 300ms}, {1, 340ms}}))),
         accepted(t20 + 340ms)},
        {"20 gaps, then just over 340 ms",
         stxAt(0ms, inPieces(f, gaps({{20, 300ms}, {1, 340ms + 1ns}}))), refused(t20 + 340ms)},
        {"21 gaps, then 120 ms", stxAt(0ms, inPieces(f, gaps({{21, 300ms}, {1, 120ms}}))),
         accepted(t20 + 420ms)},
        {"21 gaps, then just over 120 ms",
         stxAt(0ms, inPieces(f, gaps({{21, 300ms}, {1, 120ms + 1ns}}))), refused(t20 + 420ms)},
        // A character in a pause is taken at its end; the next read runs from there.
        {"20 gaps, then two of 170 ms", stxAt(0ms, inPieces(f, gaps({{20, 300ms}, {2, 170ms}}))),
         accepted(t20 + 340ms)},
        {"20 gaps, then 170 and 171 ms",
         stxAt(0ms, inPieces(f, gaps({{20, 300ms}, {1, 170ms}, {1, 171ms}}))),
         refused(t20 + 340ms)},
        {"one gap of 21 polls", stxAt(0ms, inPieces(f, {4740ms})), accepted(4741ms)},
        {"one gap of just over 21 polls", stxAt(0ms, inPieces(f, {4740ms + 1ns})), refused(4741ms)},
        // Two empty polls a gap.
        {"11 gaps of 450 ms", stxAt(0ms, inPieces(f, gaps({{11, 450ms}}))),
         refused(1ms + 10 * 450ms + 340ms)},
        // After 20 empty polls, the 21st ends it however short the gaps.
        {"20 gaps, then 150 ms ones", stxAt(0ms, inPieces(f, gaps({{20, 300ms}, {10, 150ms}}))),
         refused(t20 + 420ms)},
        {"20 gaps, then 180 ms ones", stxAt(0ms, inPieces(f, gaps({{20, 300ms}, {3, 180ms}}))),
         refused(t20 + 340ms)},
        {"20 gaps, then 150 ms", stxAt(0ms, inPieces(f, gaps({{20, 300ms}, {1, 150ms}}))),
         accepted(t20 + 150ms)},
    };
    judgeAll(cases);
}

// Frames at once, in pieces, at the wire's pace and in a UART's bursts,
// early in the block and late.
TEST(BlockReceiver, FramesAtEveryPace)
{
    const std::string f = frameOf();
    const std::vector<std::pair<std::string, Pieces>> shapes = {
        {"at once", {{1ms, f}}},
        {"with the DLE", {{0ms, f}}},
        {"in 3 pieces", inPieces(f, gaps({{2, 1ms}}))},
        {"in 12 pieces", inPieces(f, gaps({{11, 7ms}}))},
        {"in 100 pieces", inPieces(f, gaps({{99, 1ms}}))},
        {"a character a write", bursts(f, 1ms, 1, 1ms)},
        {"at the wire's pace", bursts(f)},
        {"bursts of 8 every 16 ms", bursts(f, 1ms, 8, 16ms)},
        {"bursts of 15 every 16 ms", bursts(f, 1ms, 15, 16ms)},
        {"one read apart", bursts(f, 120ms, 64, 120ms)},
    };
    std::vector<Case> cases;
    for (const Duration t : std::vector<Duration>{1ms, 4450ms, 4740ms})
        for (const auto& [name, pieces] : shapes)
            cases.push_back(
                {named(name + ", STX", t), stxAt(t, pieces), accepted(t + lastOf(pieces), 256)});
    // At the wire's pace, then a pause of 900 ms after 150 characters, with
    // three polls left: refused once they are spent, not at the frame's end.
    const Pieces paused = [&]
    {
        Pieces p = bursts(f.substr(0, 150));
        for (LineScript::Piece& q : bursts(f.substr(150), lastOf(p) + 900ms))
            p.push_back(q);
        return p;
    }();
    cases.push_back({"paused after 150", stxAt(4000ms, paused),
                     refused(4000ms + lastOf(bursts(f.substr(0, 150))) + 780ms)});
    judgeAll(cases);
}

// What the frame carries: each refusal at the character that decides it.
TEST(BlockReceiver, FrameContents)
{
    const auto data = dataOf(256);
    const std::string good = frameOf();
    const auto frame = [&](std::size_t count, uint16_t length, uint16_t number, uint16_t crc)
    { return SimController::frame(data.data(), count, length, number, crc); };
    std::vector<unsigned char> first100(data.begin(), data.begin() + 100);
    std::vector<unsigned char> padded = first100;
    padded.resize(256, 0);
    // "p" carries 0, "J" 10, "q" 1: only the low four bits count.
    std::string highBits = "pp01" + std::string("p00") + "3" + "Jq" + kEtx;
    for (char c : SimController::nibbles16(crcOf({0xA1})))
        highBits += static_cast<char>((c & 0x0F) | 0x40);
    struct Content
    {
        std::string name, frame;
        Pin pin;
    };
    const std::vector<Content> contents = {
        {"good", good, accepted({}, 256)},
        {"zero length", "0000" + SimController::nibbles16(kNumber) + kEtx + "0000",
         accepted({}, 0)},
        {"high bits", highBits, accepted({}, 1)},
        {"length above capacity", frame(256, 257, kNumber, crcOf(data)), refused()},
        {"wrong number", frame(256, 256, 5, crcOf(data)), refused()},
        {"wrong CRC", frame(256, 256, kNumber, crcOf(data) ^ 0x0100), refused()},
        {"ETX early, the CRC over the length", frame(100, 256, kNumber, crcOf(padded)),
         accepted({}, 100)},
        {"ETX early, the CRC of what came", frame(100, 256, kNumber, crcOf(first100)), refused()},
        {"ETX after odd nibbles",
         "0002" + SimController::nibbles16(kNumber) + "123" + kEtx +
             SimController::nibbles16(crcOf({0x12, 0x00})),
         accepted({}, 1)},
        {"data past the length", frame(256, 255, kNumber, crcOf(data)), refused()},
        {"more after the CRC", good + kStx + good, accepted({}, 256)},
    };
    std::vector<Case> cases;
    // At once, the verdict comes with the frame, 2 ms after the start.
    for (const Content& c : contents)
    {
        cases.push_back({c.name + ", at once", stxAt(1ms, {{1ms, c.frame}}),
                         Pin{c.pin.accepted, 2ms, c.pin.stored}});
        cases.push_back({c.name + ", at the wire's pace", stxAt(1ms, bursts(c.frame)),
                         Pin{c.pin.accepted, {}, c.pin.stored}});
    }
    // The far end that does not wait for the DLE, whole or in part.
    LineScript early;
    early.sent = {{5ms, kStx + good}};
    cases.push_back({"frame before the DLE", early, accepted(5ms, 256)});
    early.sent = {{5ms, kStx + good.substr(0, 100)}, {6ms, good.substr(100)}};
    cases.push_back({"frame partly before the DLE", early, accepted(6ms, 256)});
    // Noise before STX, control characters too.
    LineScript noisy = stxAt(20ms);
    noisy.sent.insert(noisy.sent.begin(), {5ms, std::string("p0?\x7f\xff\x10\x15\x03", 8)});
    cases.push_back({"noise before STX", noisy, accepted(21ms, 256)});
    judgeAll(cases);
}

// Noise that never leaves a poll empty ends the block at the longest that
// the reader takes for one it accepts: 67.4 s for 256 bytes.
TEST(BlockReceiver, NoiseAndTheBound)
{
    const std::string f = frameOf();
    LineScript lateFrame;
    lateFrame.sent = noise(150ms, 9000ms);
    lateFrame.sent.push_back({9100ms, kStx});
    lateFrame.answer = {{1ms, f}};
    LineScript afterNoise = stxAt(2000ms);
    afterNoise.sent = noise(100ms, 1900ms);
    afterNoise.sent.push_back({2000ms, kStx});
    const std::vector<Case> cases = {
        {"noise every 150 ms", sending(noise(150ms, 10s)), refused()},
        {"noise every 190 ms", sending(noise(190ms, 10s)), refused()},
        {"noise every 200 ms", sending(noise(200ms, 10s)), refused()},
        {"a frame after the noise", lateFrame, refused()},
        {"a frame after noise that counts", afterNoise, accepted(2001ms, 256)},
        {"a trickle of noise", sending(noise(100ms, 70s)), refused(67400ms)},
        {"a trickle of noise, capacity 4", sending(noise(20ms, 8s)), refused(6920ms), 4},
        // A character a read time-out: the frame never leaves a poll empty.
        {"the frame a character every 119 ms", stxAt(4740ms, bursts(f, 119ms, 1, 119ms)),
         accepted(4740ms + 525 * 119ms)},
        {"the frame a character every 120 ms", stxAt(4740ms, bursts(f, 120ms, 1, 120ms)),
         refused(67400ms)},
    };
    judgeAll(cases);
}

// The receiving thread held up: a wake-up that falls in a hold-up comes at
// its end, and the reader takes the character then.
TEST(BlockReceiver, HoldUpsOfTheReceivingThread)
{
    const std::string f = frameOf();
    const Duration t20 = 1ms + 20 * 300ms;
    const LineScript gap330 = stxAt(0ms, inPieces(f, gaps({{20, 300ms}, {1, 330ms}})));
    const LineScript gap350 = stxAt(0ms, inPieces(f, gaps({{20, 300ms}, {1, 350ms}})));
    const LineScript late = stxAt(4450ms, bursts(f));
    const LineScript earlier = stxAt(3000ms, bursts(f));
    LineScript chained = stxAt(100ms, bursts(f));
    for (const LineScript::Piece& p : chained.answer)
        chained.holds.push_back({100ms + p.at, 100ms + p.at + 5ms});
    const std::vector<Case> cases = {
        // Late at the gap's end: the gap looks that much longer.
        {"late at a gap's end", held(gap330, {{t20 + 330ms, t20 + 340ms}}), accepted(t20 + 340ms)},
        {"later at a gap's end", held(gap330, {{t20 + 330ms, t20 + 341ms}}), refused(t20 + 341ms)},
        // Late at its start: shorter.
        {"late at a gap's start", held(gap350, {{t20, t20 + 20ms}}), accepted(t20 + 350ms)},
        {"late at both ends", held(gap330, {{t20, t20 + 20ms}, {t20 + 330ms, t20 + 350ms}}),
         accepted(t20 + 350ms)},
        // Stopped twice for 250 ms while a late frame comes at the wire's pace.
        {"two stops, STX at 4450 ms", held(late, {{4500ms, 4750ms}, {4770ms, 5020ms}})},
        {"two stops, STX at 3000 ms", held(earlier, {{3050ms, 3300ms}, {3320ms, 3570ms}}),
         accepted()},
        {"the frame in a hold-up", held(stxAt(100ms, bursts(f)), {{150ms, 1200ms}}),
         accepted(1200ms)},
        {"late at every arrival", chained, accepted()},
        {"held at the start", held(stxAt(50ms), {{0ms, 300ms}}), accepted(301ms)},
        // Across the deadline: the refusal when the thread wakes.
        {"silence, held across the deadline", held(LineScript{}, {{4700ms, 4800ms}}),
         refused(4800ms)},
        {"STX in a hold-up across the deadline", held(stxAt(4730ms), {{4700ms, 4800ms}}),
         refused(4800ms)},
        {"STX seen just after the deadline", held(stxAt(4735ms), {{4730ms, 4741ms}}),
         refused(4741ms)},
        {"STX seen at the deadline", held(stxAt(4735ms), {{4730ms, 4740ms}}), accepted(4741ms)},
    };
    judgeAll(cases);
}

// A signal ends a wait early: nothing moves.
TEST(BlockReceiver, SignalsInAWait)
{
    const std::string f = frameOf();
    LineScript many = stxAt(0ms, inPieces(f, gaps({{21, 300ms}})));
    for (Duration t = 37ms; t < 8s; t += 37ms)
        many.signals.push_back(t);
    LineScript atDeadline, beforeDeadline, inPause, atArrival, inHold;
    atDeadline.signals = {4740ms};
    beforeDeadline.signals = {4740ms - 1ns, 4739ms};
    inPause.signals = {4550ms, 4600ms};
    atArrival = stxAt(200ms);
    atArrival.signals = {200ms, 201ms};
    inHold = held(stxAt(200ms), {{150ms, 400ms}});
    inHold.signals = {180ms, 300ms};
    const std::vector<Case> cases = {
        {"every 37 ms", many, accepted(1ms + 21 * 300ms)},
        {"at the deadline", atDeadline, refused(4740ms)},
        {"just before the deadline", beforeDeadline, refused(4740ms)},
        {"in the last pause", inPause, refused(4740ms)},
        {"at an arrival", atArrival, accepted(201ms)},
        {"in a hold-up", inHold, accepted(401ms)},
    };
    judgeAll(cases);
}

// The stop flag ends the block with a NAK once the thread sees it.
TEST(BlockReceiver, StopFlag)
{
    const std::string f = frameOf();
    const auto stopped = [](LineScript s, Duration at)
    {
        s.stop = at;
        return s;
    };
    const std::vector<Case> cases = {
        {"before STX", stopped(LineScript{}, 1000ms), refused(1000ms)},
        {"mid-frame", stopped(stxAt(100ms, bursts(f)), 300ms), refused(300ms)},
        {"in a gap", stopped(stxAt(100ms, inPieces(f, {2000ms})), 1500ms), refused(1500ms)},
        {"in a hold-up", stopped(held(stxAt(100ms, bursts(f)), {{250ms, 400ms}}), 300ms),
         refused(400ms)},
        {"after the block", stopped(stxAt(100ms), 500ms), accepted(101ms)},
        {"at the deadline", stopped(LineScript{}, 4740ms), refused(4740ms)},
        {"past the deadline", stopped(LineScript{}, 5000ms), refused(4740ms)},
        // Set as a character comes: that character is not taken.
        {"at STX", stopped(stxAt(1000ms), 1000ms), refused(1000ms)},
        {"at the frame's last character", stopped(stxAt(100ms), 101ms), refused(101ms)},
        {"in a hold-up the frame comes in", stopped(held(stxAt(100ms), {{100ms, 300ms}}), 200ms),
         refused(300ms)},
    };
    judgeAll(cases);
}

TEST(BlockReceiver, SweepOfGaps)
{
    int cases = 0;
    for (int gap = 100; gap < 4800; gap += 37)
        for (int pieces : {1, 3, 12})
        {
            LineScript s;
            s.sent = {{std::chrono::milliseconds(gap), kStx}};
            const std::string f = frameOf();
            const std::size_t step = f.size() / static_cast<std::size_t>(pieces) + 1;
            for (std::size_t at = 0, k = 0; at < f.size(); at += step, ++k)
                s.answer.push_back({std::chrono::milliseconds(gap / 7) * static_cast<int>(k + 1) +
                                        std::chrono::microseconds(k * 13),
                                    f.substr(at, step)});
            s.holds = {
                {std::chrono::milliseconds(gap / 2), std::chrono::milliseconds(gap / 2 + 60)}};
            s.signals = {std::chrono::milliseconds(gap / 3)};
            ++cases;
            EXPECT_EQ(judge(s).differences, "") << "gap " << gap << " pieces " << pieces;
        }
    EXPECT_GT(cases, 100);
}
} // namespace
