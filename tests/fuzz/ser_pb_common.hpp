// What the block harnesses share: the clock, the protocol's bytes and times.
#pragma once
#include <chrono>
#include <cstddef>

namespace serpb
{

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr unsigned char STX = 0x02, ETX = 0x03, DLE = 0x10, NAK = 0x15;
// 9600 baud, 8N1: ten bits a character.
constexpr nanoseconds kCharTime{1'041'667};
// A frame after DLE: length and number (8), 256 bytes of data (512), ETX, CRC (4).
constexpr std::size_t kFrame = 4 + 4 + 512 + 1 + 4;

inline long ms(nanoseconds d)
{
    return long(std::chrono::duration_cast<milliseconds>(d).count());
}

} // namespace serpb
