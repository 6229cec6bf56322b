// What the units of the block harness share: the clock, the protocol's
// bytes, its times and the receiver's allowance.
#pragma once
#include "fixtures/PollReader.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace serpb
{

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Reader = fixtures::PollReader;

constexpr unsigned char STX = 0x02, ETX = 0x03, DLE = 0x10, NAK = 0x15;
// 9600 baud, 8N1: ten bits a character.
constexpr nanoseconds kCharTime{1'041'667};
constexpr milliseconds kReadTimeout = Reader::kReadTimeout, kReceivePause = Reader::kPause;
constexpr milliseconds kCycle = Reader::kCycle, kSendPause{200};
constexpr int kPolls = Reader::kPolls, kEmptyAllowed = Reader::kEmptyAllowed;
// A frame after DLE: length and number (8), 256 bytes of data (512), ETX, CRC (4).
constexpr std::size_t kFrame = 4 + 4 + 512 + 1 + 4;
// What the receiver declares beyond that reader: one nap, lenient by at most
// that much in all, its answer at most that much later.
constexpr milliseconds kNap{100};
// A receiver's bound: the longest such a reader takes for a block that it
// accepts (20 empty polls, then each character of the longest frame, 14 +
// 512, one read time-out after the one before), and one more read.
constexpr nanoseconds kReceiveBound =
    kPolls * kCycle + (14 + 2 * 256) * nanoseconds(kReadTimeout) + kReadTimeout;
// A sender's: STX and the frame on the wire, the two reads that bring DLE and
// the answer (each within a read time-out), and 21 empty polls.
constexpr nanoseconds kSendBound =
    (1 + kFrame) * kCharTime + 2 * kReadTimeout + (kPolls + 1) * (kReadTimeout + kSendPause);

// Times known within a span.
struct Span
{
    Time lo, hi;
};

inline long ms(nanoseconds d)
{
    return long(std::chrono::duration_cast<milliseconds>(d).count());
}

// To a tenth of a millisecond, for the reports.
inline std::string msText(nanoseconds d)
{
    const long tenths = long(d.count() / 100'000);
    return std::to_string(tenths / 10) + "." + std::to_string(std::abs(tenths % 10)) + " ms";
}

inline Time at(int64_t ns)
{
    return Time(nanoseconds(ns));
}

} // namespace serpb
