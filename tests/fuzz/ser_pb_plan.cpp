#include "fuzz/ser_pb_plan.hpp"

#include <algorithm>

namespace serpb
{

namespace
{
std::size_t pick(std::mt19937& rng, std::size_t n)
{
    return std::size_t(rng() % n);
}

// Cuts of a frame into `pieces`, at distinct offsets.
std::vector<std::size_t> cuts(std::mt19937& rng, std::size_t pieces)
{
    std::vector<std::size_t> out;
    while (out.size() + 1 < pieces)
    {
        const std::size_t c = 1 + pick(rng, kFrame - 1);
        if (std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A gap aimed at `reads` empty reads: mid-way, or a few milliseconds off a
// read's end on either side; with `firm`, in the middle of a read.
Gap aimedGap(std::mt19937& rng, int reads, bool firm = false)
{
    Gap g;
    g.reads = reads;
    g.aim = firm ? 3 : int(pick(rng, 3));
    if (g.aim == 3)
        g.by = milliseconds(long(pick(rng, 21)) - 10);
    else
        g.by = g.aim == 0 ? milliseconds(long(pick(rng, 81)) - 40)
                          : milliseconds(3 + long(pick(rng, pick(rng, 4) == 0 ? 98 : 38)));
    return g;
}

// Empty reads before STX, the kind of block (below 10: pauses in the frame,
// 10 to 12: all before STX, above: noise before STX), its target.
int beforeStx(std::mt19937& rng, Plan& p, std::size_t kind, bool firm)
{
    if (kind < 10)
        return pick(rng, 3) == 0 ? int(pick(rng, std::size_t(p.target) + 1)) : 0;
    if (kind < 13 || firm)
        return p.target;
    p.trickle = milliseconds(125 + pick(rng, 136));
    p.trickleTo = p.target - int(pick(rng, 3));
    if (kind >= 17)
    {
        p.trickleTo = kEmptyAllowed + 1;
        p.trickleOn = milliseconds(300 + pick(rng, 3001));
    }
    return 0;
}

// The frame's pieces and the pauses before them: the first no sooner than a
// nap after STX (or, firm, mid-read), then aimed pauses.
void pieces(std::mt19937& rng, Plan& p, std::size_t count, bool firm)
{
    p.cuts = cuts(rng, count);
    Gap first = aimedGap(rng, pick(rng, 3) == 0 ? 1 : 0, firm);
    if (first.reads == 0 && !firm)
    {
        first.aim = 2;
        first.by = milliseconds(3 + pick(rng, 15));
    }
    p.gaps.push_back(first);
    for (std::size_t i = 0; i + 1 < count; ++i)
        p.gaps.push_back(aimedGap(rng, pick(rng, 5) == 0 ? 2 : pick(rng, 6) == 0 ? 0 : 1, firm));
    for (std::size_t i = 0; i < count; ++i)
        p.paced.push_back(pick(rng, 4) == 0);
}

std::string describe(const Plan& p, int before, std::size_t count, bool firm)
{
    return "to " + std::to_string(p.target) + " empty reads" + (firm ? " (firm)" : "") + ": " +
           std::to_string(before) + " before STX, " + std::to_string(count) + " pieces" +
           (p.trickle.count() > 0 ? ", noise every " + std::to_string(p.trickle.count()) + " ms" +
                                        (p.trickleOn.count() > 0 ? " past the end" : "")
                                  : "") +
           (p.stops.empty() ? "" : ", " + std::to_string(p.stops.size()) + " stops");
}
} // namespace

nanoseconds aimed(int reads, const Gap& g)
{
    const nanoseconds middle = kReceivePause + kReadTimeout / 2 + g.by;
    if (reads == 0)
        return g.aim == 3   ? nanoseconds(kReadTimeout / 2 + g.by)
               : g.aim == 2 ? nanoseconds(kReadTimeout - g.by)
                            : nanoseconds(g.by);
    const nanoseconds end = kReadTimeout + (reads - 1) * kCycle; // the last empty one's
    switch (g.aim)
    {
    case 1:
        return end + g.by;
    case 2:
        return end + kCycle - g.by;
    case 3:
        return end + middle;
    default:
        return end + kCycle / 2 + g.by;
    }
}

std::vector<Mutation> mutations(std::mt19937& rng, bool read)
{
    const std::size_t length = read ? 8 * (1 + kFrame) : 16;
    std::vector<Mutation> out;
    const int count = 1 + int(rng() % 3);
    for (int i = 0; i < count; ++i)
    {
        Mutation m{};
        const unsigned kinds = read ? 5 : 3;
        const unsigned pick = unsigned(rng() % kinds);
        m.kind = read ? Mutation::Kind(pick)
                      : (pick == 0   ? Mutation::change
                         : pick == 1 ? Mutation::drop
                                     : Mutation::silence);
        m.at = rng() % length;
        // Mostly nibble characters and the framing bytes, sometimes any byte.
        const unsigned char special[] = {STX, 0x03, DLE, NAK, '0', '?', 0x30, 0x3F};
        m.value = (rng() % 4) ? special[rng() % sizeof special] : static_cast<unsigned char>(rng());
        out.push_back(m);
    }
    return out;
}

// Up to four pieces, pauses of no empty read (up to 60 ms), sometimes of
// one (200 to 300 ms) or two (420 to 500 ms), or aimed just short of a read
// time-out or just past it.
Plan quick(std::mt19937& rng)
{
    Plan p;
    p.name = "quick";
    const bool wire = pick(rng, 2) == 0;
    p.burst = 1 + pick(rng, 16);
    const std::size_t count = 1 + pick(rng, 5);
    p.cuts = cuts(rng, count);
    p.gaps.push_back(Gap{milliseconds(0)});
    for (std::size_t i = 0; i + 1 < count; ++i)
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
    p.paced.assign(count, wire);
    return p;
}

// `target` empty reads in all (20 to 23), spent before STX (in silence, or
// between noise, sometimes on past where the block ends), in pauses within
// the frame, or both. Its pieces come mostly at once, so that the receiver
// can see each arrival as it comes. In a third of them every wait is firm.
Plan limit(std::mt19937& rng)
{
    static const int targets[] = {20, 21, 21, 21, 22, 22, 22, 23};
    Plan p;
    p.target = targets[pick(rng, 8)];
    p.burst = 1 + pick(rng, 16);
    const std::size_t kind = pick(rng, 20);
    const bool firm = pick(rng, 3) == 0;
    const int before = beforeStx(rng, p, kind, firm);
    p.beforeStx = aimedGap(rng, before, firm);
    const auto rest = std::size_t(std::max(0, p.target - before));
    const std::size_t count =
        kind < 10 ? 1 + std::min<std::size_t>(24, rest / 2 + pick(rng, rest / 2 + 4))
                  : 1 + pick(rng, 3);
    pieces(rng, p, count, firm);
    // Stops of the receiving thread once the block is at its target, mostly
    // while characters come: more often where the reader accepts.
    if (pick(rng, 3) < (p.target <= kEmptyAllowed ? 2u : 1u))
        for (std::size_t n = 1 + pick(rng, 2); n > 0; --n)
            p.stops.push_back(
                {p.target, pick(rng, 64), milliseconds(120 + pick(rng, 181)), pick(rng, 3) != 0});
    p.name = describe(p, before, count, firm);
    return p;
}

} // namespace serpb
