#include "fuzz/ser_pb_plan.hpp"

#include "fixtures/PollReader.hpp"
#include "fixtures/SimController.hpp"
#include "fuzz/ser_pb_mutation.hpp"

#include <algorithm>

namespace serpb
{

using fixtures::SimController;
using Reader = fixtures::PollReader;

namespace
{
constexpr nanoseconds kReadTimeout = Reader::kReadTimeout, kPause = Reader::kPause;
constexpr nanoseconds kCycle = Reader::kCycle;

std::size_t pick(std::mt19937& rng, std::size_t n)
{
    return n == 0 ? 0 : std::size_t(rng() % n);
}

long spread(std::mt19937& rng, long half)
{
    return long(pick(rng, std::size_t(2 * half + 1))) - half;
}

// The CRC of the first `n` bytes of `data`, zero beyond it.
uint16_t crcOf(const std::vector<unsigned char>& data, std::size_t n)
{
    std::vector<unsigned char> whole(data.begin(), data.begin() + long(std::min(n, data.size())));
    whole.resize(n, 0);
    return SimController::crc(whole.data(), n);
}

// Cuts of a frame of `size` characters into up to `pieces`, at distinct
// offsets.
std::vector<std::size_t> cuts(std::mt19937& rng, std::size_t pieces, std::size_t size)
{
    std::vector<std::size_t> out;
    while (size > 1 && out.size() + 1 < std::min(pieces, size))
    {
        const std::size_t c = 1 + pick(rng, size - 1);
        if (std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// How far from a read's end: at it, a nanosecond, microseconds or
// milliseconds off.
nanoseconds edge(std::mt19937& rng)
{
    switch (pick(rng, 8))
    {
    case 0:
        return nanoseconds(0);
    case 1:
        return nanoseconds(1);
    case 2:
    case 3:
        return microseconds(1 + long(pick(rng, 50)));
    case 4:
        return milliseconds(1 + long(pick(rng, 3)));
    default:
        return milliseconds(3 + long(pick(rng, pick(rng, 4) == 0 ? 98 : 38)));
    }
}

// A gap aimed at `reads` empty reads; with `firm`, in the middle of a read.
Gap aimedGap(std::mt19937& rng, int reads, bool firm = false)
{
    Gap g;
    g.reads = reads;
    g.aim = firm ? 3 : int(pick(rng, 5));
    if (g.aim == 3)
        g.by = milliseconds(spread(rng, 10));
    else if (g.aim == 0 || g.aim == 4)
        g.by = milliseconds(spread(rng, 40));
    else
        g.by = edge(rng);
    return g;
}

// At once, at the wire's pace a character at a time, from an 8-character
// FIFO, in 15-character packets every 16 ms, in bursts of 1 to 62, slower
// (down to about a read time-out a character), or faster.
Pace pace(std::mt19937& rng)
{
    switch (pick(rng, 10))
    {
    case 0:
    case 1:
        return {};
    case 2:
        return {kCharTime, 1, {}};
    case 3:
        return {kCharTime, 8, {}};
    case 4:
        return {kCharTime, 15, milliseconds(16)};
    case 5:
        return {kCharTime, 1 + pick(rng, 62), {}};
    case 6:
        return {kCharTime * long(5 + pick(rng, 46)) / 4, 1 + pick(rng, 8), {}};
    case 7:
        if (pick(rng, 4) == 0)
            return {milliseconds(110) + microseconds(long(pick(rng, 20'001))), 1, {}};
        return {kCharTime * long(5 + pick(rng, 46)) / 4, 1, {}};
    case 8:
        return {kCharTime * long(1 + pick(rng, 3)) / 4, 1 + pick(rng, 16), {}};
    default:
        return {kCharTime, 1 + pick(rng, 16), {}};
    }
}

// Empty reads before STX, the kind of block (below 10: pauses in the frame,
// 10 to 12: all before STX, above: noise before STX), its target.
int beforeStx(std::mt19937& rng, Plan& p, std::size_t kind, bool firm)
{
    if (kind < 10)
        return pick(rng, 3) == 0 ? int(pick(rng, std::size_t(p.target) + 1)) : 0;
    if (kind < 13 || firm)
        return p.target;
    p.trickle = milliseconds(125 + long(pick(rng, 136)));
    p.trickleTo = p.target - int(pick(rng, 3));
    if (kind >= 17)
    {
        p.trickleTo = Reader::kEmptyAllowed + 1;
        p.trickleOn = milliseconds(300 + long(pick(rng, 3001)));
    }
    return 0;
}

// The frame's pieces and the pauses before them: the first just short of
// the read's end after STX, or a poll later (or, firm, mid-read), then
// aimed pauses.
void pieces(std::mt19937& rng, Plan& p, std::size_t count, std::size_t size, bool firm)
{
    p.cuts = cuts(rng, count, size);
    Gap first = aimedGap(rng, pick(rng, 3) == 0 ? 1 : 0, firm);
    if (first.reads == 0 && !firm)
    {
        first.aim = 2;
        first.by = pick(rng, 2) == 0 ? edge(rng) : milliseconds(3 + long(pick(rng, 15)));
    }
    p.gaps.push_back(first);
    for (std::size_t i = 0; i < p.cuts.size(); ++i)
        p.gaps.push_back(aimedGap(rng, pick(rng, 5) == 0 ? 2 : pick(rng, 6) == 0 ? 0 : 1, firm));
    for (std::size_t i = 0; i <= p.cuts.size(); ++i)
        p.paces.push_back(pick(rng, 4) == 0 ? pace(rng) : Pace{});
}

std::string describe(const Plan& p, int before, std::size_t count, bool firm)
{
    return "to " + std::to_string(p.target) + " empty reads" + (firm ? " (firm)" : "") + ": " +
           std::to_string(before) + " before STX, " + std::to_string(count) + " pieces" +
           (p.trickle.count() > 0 ? ", noise every " + std::to_string(ms(p.trickle)) + " ms" +
                                        (p.trickleOn.count() > 0 ? " past the end" : "")
                                  : "") +
           (p.holds.empty() ? "" : ", " + std::to_string(p.holds.size()) + " hold-ups");
}
} // namespace

std::string noise(std::mt19937& rng, std::size_t most)
{
    static const unsigned char kinds[] = {'0', '5', '?', 'p', ETX, DLE, NAK, 0x7F, 0xFF};
    std::string out;
    for (std::size_t n = 1 + pick(rng, most); n > 0; --n)
        out += char(kinds[pick(rng, sizeof kinds)]);
    return out;
}

Frame frame(std::mt19937& rng)
{
    Frame f;
    f.expected = static_cast<unsigned short>(pick(rng, 8));
    f.capacity = static_cast<unsigned short>(pick(rng, 8) == 0 ? pick(rng, 257) : 256);
    const std::size_t count = pick(rng, 6) == 0 ? pick(rng, f.capacity + 1u) : f.capacity;
    std::vector<unsigned char> data(count);
    for (unsigned char& b : data)
        b = static_cast<unsigned char>(rng());
    std::size_t sent = count, length = count;
    unsigned number = f.expected;
    uint16_t crc = crcOf(data, count);
    f.name = "good";
    switch (pick(rng, 16))
    {
    case 0:
        length = std::min<std::size_t>(0xFFFF, f.capacity + 1 + pick(rng, 300));
        f.name = "length beyond the buffer";
        break;
    case 1:
        if (count == 0)
            break;
        length = pick(rng, count);
        crc = crcOf(data, length);
        f.name = "data past its length";
        break;
    case 2:
    case 3:
    {
        if (count == 0)
            break;
        sent = pick(rng, count);
        const std::vector<unsigned char> head(data.begin(), data.begin() + long(sent));
        const bool whole = pick(rng, 2) == 0;
        crc = crcOf(head, whole ? count : sent);
        f.name =
            whole ? "ETX early, the CRC of the whole length" : "ETX early, the CRC of those sent";
        break;
    }
    case 4:
        number = f.expected + 1 + unsigned(pick(rng, 0xFFFE));
        f.name = "another number";
        break;
    case 5:
        crc = static_cast<uint16_t>(crc ^ (1 + pick(rng, 0xFFFF)));
        f.name = "a wrong CRC";
        break;
    default:
        break;
    }
    f.bytes = SimController::frame(data.data(), sent, static_cast<uint16_t>(length),
                                   static_cast<uint16_t>(number), crc);
    if (pick(rng, 3) == 0)
    {
        bool changed = false;
        f.bytes = mutated(f.bytes, 0, mutations(rng, f.bytes.size(), true), changed);
        if (changed)
            f.name += ", mutated";
    }
    if (pick(rng, 8) == 0)
        f.tail = pick(rng, 2) == 0 ? std::string(1, char(STX)) + f.bytes.substr(0, pick(rng, 30))
                                   : noise(rng, 20);
    return f;
}

nanoseconds aimed(int reads, const Gap& g)
{
    if (reads == 0)
        return g.aim == 3   ? kReadTimeout / 2 + g.by
               : g.aim == 2 ? kReadTimeout - g.by
               : g.aim == 4 ? kReadTimeout + kPause / 2 + g.by
                            : std::max(g.by, nanoseconds(0));
    const nanoseconds end = kReadTimeout + (reads - 1) * kCycle; // the last empty one's
    switch (g.aim)
    {
    case 1:
        return end + g.by;
    case 2:
        return end + kCycle - g.by;
    case 3:
        return end + kPause + kReadTimeout / 2 + g.by;
    case 4:
        return end + kPause / 2 + g.by;
    default:
        return end + kCycle / 2 + g.by;
    }
}

// Up to five pieces at one pace, pauses of no empty read (up to 60 ms),
// sometimes of one (200 to 300 ms) or two (420 to 500 ms), or aimed at a
// read's end; some noise before STX, some of the frame before the DLE.
Plan quick(std::mt19937& rng, std::size_t size)
{
    Plan p;
    p.name = "quick";
    const Pace one = pace(rng);
    p.cuts = cuts(rng, 1 + pick(rng, 5), size);
    if (pick(rng, 4) == 0)
        p.beforeStx.fixed = milliseconds(pick(rng, 301));
    if (pick(rng, 4) == 0)
        p.noise = noise(rng, 8);
    if (pick(rng, 12) == 0)
    {
        p.early = 1 + pick(rng, size);
        p.name += ", early";
    }
    p.gaps.push_back(Gap{microseconds(pick(rng, 3) == 0 ? long(pick(rng, 2001)) : 0)});
    for (std::size_t i = 0; i < p.cuts.size(); ++i)
    {
        const std::size_t kind = pick(rng, 16);
        Gap g;
        if (kind < 11)
            g.fixed = milliseconds(pick(rng, 61));
        else if (kind < 13)
            g.fixed = milliseconds(200 + pick(rng, 101));
        else if (kind < 14)
            g.fixed = milliseconds(420 + pick(rng, 81));
        else
            g = aimedGap(rng, int(pick(rng, 2)));
        p.gaps.push_back(g);
    }
    p.paces.assign(p.cuts.size() + 1, one);
    if (pick(rng, 40) == 0)
    {
        p.stx = false;
        p.name = "no STX";
    }
    return p;
}

// `target` empty reads in all (20 to 23), spent before STX (in silence, or
// between noise, sometimes on past where the block ends), in pauses within
// the frame, or both. Its pieces come mostly at once. In a third of them
// every wait is firm (mid-read). Hold-ups of the receiving thread once the
// block is at its target, mostly while characters come.
Plan limit(std::mt19937& rng, std::size_t size)
{
    static const int targets[] = {20, 21, 21, 21, 22, 22, 22, 23};
    Plan p;
    p.target = targets[pick(rng, 8)];
    const std::size_t kind = pick(rng, 20);
    const bool firm = pick(rng, 3) == 0;
    const int before = beforeStx(rng, p, kind, firm);
    p.beforeStx = aimedGap(rng, before, firm);
    const auto rest = std::size_t(std::max(0, p.target - before));
    const std::size_t count =
        kind < 10 ? 1 + std::min<std::size_t>(24, rest / 2 + pick(rng, rest / 2 + 4))
                  : 1 + pick(rng, 3);
    pieces(rng, p, count, size, firm);
    if (pick(rng, 3) < (p.target <= Reader::kEmptyAllowed ? 2u : 1u))
        for (std::size_t n = 1 + pick(rng, 2); n > 0; --n)
            p.holds.push_back({p.target, pick(rng, 64), milliseconds(1 + long(pick(rng, 300)))});
    p.name = describe(p, before, p.cuts.size() + 1, firm);
    return p;
}

} // namespace serpb
