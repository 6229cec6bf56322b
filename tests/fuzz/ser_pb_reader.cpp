/*
 * Reads a block on a virtual line one character at a time. Each read waits up to 120 ms, and each
 * empty read is followed by a 100 ms pause, which is logged to pauses. The decoder's verdict is
 * answered with DLE or NAK, and a too-long silence or an overall deadline refuses the block.
 */
#include "fuzz/ser_pb_reader.hpp"

#include "fuzz/ser_pb_common.hpp"
#include "fuzz/ser_pb_decoder.hpp"

#include <algorithm>

namespace serpb
{

namespace
{
using Clock = BlockLine::Clock;
using fixtures::VirtualLine;

constexpr int kPolls = 20;
constexpr milliseconds kReadTimeout{120}, kPause{100};
} // namespace

bool plainReader(VirtualLine& line, unsigned char* buffer, unsigned short* length,
                 unsigned short expected, std::vector<Pause>& pauses)
{
    // Example: with *length 256, the deadline is 20×220 ms plus (1+8+512+4)×120 ms, which is 4400
    // + 63000, or 67400 ms after start.
    const Clock::time_point start = line.now();
    // The longest block it accepts: 20 empty polls, then the longest frame
    // that fits, a character a read time-out after the one before.
    const Clock::time_point last =
        start + kPolls * (kReadTimeout + kPause) + (1 + 8 + 2 * long(*length) + 4) * kReadTimeout;
    Decoder frame(*length, expected);
    int left = kPolls;
    bool after21st = false; // the one more read after the 21st poll's pause
    for (;;)
    {
        const Clock::time_point until = std::min(line.now() + kReadTimeout, last);
        bool got = line.wait(until);
        while (!got && line.now() < until) // a signal ended the wait
            got = line.wait(until);
        if (got)
        {
            unsigned char c = 0;
            uint32_t one = 1;
            line.read(&c, &one);
            const bool started = frame.started();
            const Decoded::End end = frame.take(c);
            if (!started && frame.started())
                line.send(DLE);
            if (end == Decoded::open)
                continue;
            line.send(end == Decoded::accepted ? DLE : NAK);
            if (end != Decoded::accepted)
                return false;
            std::copy_n(frame.result().buffer.begin(), frame.result().index, buffer);
            *length = static_cast<unsigned short>(frame.result().index);
            return true;
        }
        // The 22nd empty read, or any empty read once the deadline is reached, sends NAK without
        // pausing.
        if (after21st || line.now() >= last)
        {
            line.send(NAK);
            return false;
        }
        const Clock::time_point resume = std::min(line.now() + kPause, last);
        // Each pause is logged as its start and end, measured from the virtual line's start; the
        // pause is clipped at the deadline.
        pauses.push_back({line.now() - VirtualLine::start(), resume - VirtualLine::start()});
        line.sleep(resume);
        if (left == 0)
            after21st = true;
        else
            --left;
    }
}

} // namespace serpb
