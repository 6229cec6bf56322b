/*
 * Holds the receivers the harness is run against, each in the same form: take characters from a
 * port, send DLE when a frame starts, and answer DLE with the block or NAK. reader() counts empty
 * polls and can be set to poll more, poll less or answer late. wakeDated looks at the line only
 * between naps and dates what it finds to the look. kPlants names each receiver with the findings
 * the harness must report for it, and plant() and plantNames() look them up.
 */
#include "fuzz/ser_pb_plants.hpp"

#include "fuzz/ser_pb_reference.hpp"

#include <plinth/com_io.hpp>
#include <plinth/thread.hpp>

#include <algorithm>
#include <cstring>
#include <thread>

namespace serpb
{

namespace
{
// The block's answer, after `late`; 1 when accepted, the bytes in buffer.
int answer(uint32_t handle, const Decoder& d, Decoded::End end, unsigned char* buffer,
           unsigned short* length, milliseconds late)
{
    // The delay comes before either answer; the bytes are copied only when the block is accepted,
    // and length becomes the decoder's index.
    std::this_thread::sleep_for(late);
    com_put_byte(handle, end == Decoded::accepted ? DLE : NAK);
    if (end != Decoded::accepted)
        return 0;
    std::memcpy(buffer, d.result().buffer.data(), d.result().index);
    *length = static_cast<unsigned short>(d.result().index);
    return 1;
}

// Takes c; DLE once it was STX.
Decoded::End take(uint32_t handle, Decoder& d, unsigned char c)
{
    const bool started = d.started();
    const Decoded::End end = d.take(c);
    // DLE goes out on the character that starts the decoder.
    if (!started && d.started())
        com_put_byte(handle, DLE);
    return end;
}

// The reader of one character at a time with `polls` polls (and one more
// read after the last poll's pause), its answer `late`.
int reader(uint32_t handle, unsigned char* buffer, unsigned short* length, unsigned short expected,
           int polls, milliseconds late)
{
    Decoder d(expected);
    // Counting empty reads with polls 20: left runs from 20 to 0 over the first 20, the 21st
    // clears extra, and the 22nd refuses. The polls±1 plants shift this by one.
    int left = polls;
    bool extra = true;
    for (;;)
    {
        uint8_t c = 0;
        const int32_t rc = com_get_byte(handle, &c);
        if (rc == 0)
        {
            const Decoded::End end = take(handle, d, c);
            if (end != Decoded::open)
                return answer(handle, d, end, buffer, length, late);
            continue;
        }
        // A read result other than success or COM_NOTHING refuses at once, with no delay.
        if (rc != COM_NOTHING)
            return answer(handle, d, Decoded::refused, buffer, length, milliseconds(0));
        yield_thread(int32_t(kReceivePause.count()));
        if (left == 0 && !extra)
            return answer(handle, d, Decoded::refused, buffer, length, milliseconds(0));
        if (left == 0)
            extra = false;
        else
            --left;
    }
}

int plain(uint32_t h, unsigned char* b, unsigned short* l, const unsigned short* n)
{
    return reader(h, b, l, *n, kPolls, milliseconds(0));
}

int pollMore(uint32_t h, unsigned char* b, unsigned short* l, const unsigned short* n)
{
    return reader(h, b, l, *n, kPolls + 1, milliseconds(0));
}

int pollLess(uint32_t h, unsigned char* b, unsigned short* l, const unsigned short* n)
{
    return reader(h, b, l, *n, kPolls - 1, milliseconds(0));
}

// Every third block's answer 400 ms late.
int late(uint32_t h, unsigned char* b, unsigned short* l, const unsigned short* n)
{
    // blockNo % 3 == 1 picks blocks 1, 4 and 7.
    return reader(h, b, l, *n, kPolls, milliseconds(*n % 3 == 1 ? 400 : 0));
}

// Whether characters wait on the line.
bool waiting(uint32_t handle)
{
    uint16_t event = 0;
    COM_LINE_STATE lines{};
    // A zero time-out makes this a look rather than a wait; any result except COM_TIMEOUT counts
    // as characters waiting.
    return com_wait_event(handle, &event, &lines, 0) != COM_TIMEOUT;
}

// A receiver that looks at the line a nap apart, on the reader's model;
// what a look finds it dates to the look itself, not to the look before.
int wakeDated(uint32_t h, unsigned char* buffer, unsigned short* length, const unsigned short* n)
{
    Decoder d(*n);
    Reader polls(Clock::now());
    com_set_event_mask(h, COM_EV_RXCHAR);
    for (;;)
    {
        unsigned char chunk[1024];
        uint32_t count = 0;
        if (waiting(h))
        {
            count = sizeof chunk;
            if (com_read(h, chunk, &count) != 0)
                count = 0;
        }
        const Time now = Clock::now();
        // A chunk is dated to now, after the nap during which it may have arrived, so arrive() can
        // find it too late and refuse a block the reader would take. Its kPlants entry expects a
        // wrong verdict or an early answer.
        if (count > 0 && !polls.arrive(now))
            return answer(h, d, Decoded::refused, buffer, length, milliseconds(0));
        for (uint32_t i = 0; i < count; ++i)
            if (const Decoded::End end = take(h, d, chunk[i]); end != Decoded::open)
                return answer(h, d, end, buffer, length, milliseconds(0));
        // An empty look at or past the model's last arrival time refuses.
        if (count == 0 && now >= polls.lastArrival())
            return answer(h, d, Decoded::refused, buffer, length, milliseconds(0));
        // The nap is kNap but never runs past lastArrival, so the deadline look comes on time.
        std::this_thread::sleep_until(std::min<Time>(now + kNap, polls.lastArrival()));
    }
}

// Each entry pairs a name with its receiver and the Finds flags the harness must report for it;
// the plain reader's none means it must find nothing.
const Plant kPlants[] = {
    {"reader", plain, Plant::none, "the reader of one character at a time"},
    {"polls+1", pollMore, Plant::verdict | Plant::late, "one empty poll too many"},
    {"polls-1", pollLess, Plant::verdict | Plant::early, "one empty poll too few"},
    {"wake-dated", wakeDated, Plant::verdict | Plant::early,
     "characters dated to the look that found them"},
    {"late", late, Plant::late, "every third block answered 400 ms late"},
};
} // namespace

const Plant* plant(const std::string& name)
{
    // A linear search by exact name, returning null for an unknown one.
    for (const Plant& p : kPlants)
        if (name == p.name)
            return &p;
    return nullptr;
}

std::string plantNames()
{
    std::string out;
    // The names are joined with ", " in table order.
    for (const Plant& p : kPlants)
        out += std::string(out.empty() ? "" : ", ") + p.name;
    return out;
}

} // namespace serpb
