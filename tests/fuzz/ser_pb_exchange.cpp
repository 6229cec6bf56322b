/*
 * Runs one fuzz iteration: a seeded generator draws a card, read or write, mutations and, for
 * reads, a plan per block. exchange then runs the editor on this thread against the controller on
 * a peer thread over a fresh pseudo-terminal. editor records each block's times and result, and
 * the judges compare these with what the controller's sent bytes allow, keeping the gravest
 * outcome. The peer shares the line, starts and stops with this thread, so it is joined only after
 * the handle is closed and `stop` is set.
 */
#include "fuzz/ser_pb_exchange.hpp"

#include "fuzz/ser_pb_peer.hpp"

#include <model/ser_pb.hpp>

#include <cstring>
#include <thread>

namespace serpb
{

using fixtures::SimController;

namespace
{
// The editor's side of the card: blocks [first, 8) until one fails.
std::vector<BlockRun> editor(uint32_t handle, bool read, unsigned char (*image)[256],
                             std::size_t first, const CoreClock& self,
                             std::array<std::atomic<int64_t>, 8>& starts, Receive receive)
{
    // A read sends TC, to which the controller sends its card; a write sends RC.
    ser_pb_cmd(handle, read ? "TC\r" : "RC\r");
    std::vector<BlockRun> runs;
    bool ok = true;
    for (auto k = static_cast<unsigned short>(first); k < 8 && ok; ++k)
    {
        BlockRun b;
        b.before = self.now();
        b.start = Clock::now();
        // Published as steady-clock ticks so the sender can see the block has begun.
        starts[k] = b.start.time_since_epoch().count();
        unsigned short length = 256;
        // `receive` may shorten `length`; a read counts only when it returns 1 with all 256 bytes.
        b.rc = read ? receive(handle, image[k], &length, &k)
                    : ser_pb_tx_block(handle, image[k], 256, k);
        b.end = Clock::now();
        b.after = self.now();
        b.length = length;
        // The loop ends at the first failed block, so runs holds the blocks up to and including
        // it.
        ok = b.rc == 1 && (!read || length == 256);
        runs.push_back(b);
    }
    return runs;
}

nanoseconds longest(const std::vector<BlockRun>& runs)
{
    nanoseconds l{0};
    for (const BlockRun& b : runs)
        l = std::max(l, b.end - b.start);
    return l;
}

// Every block read judged; the gravest outcome.
Outcome judgeReads(const Line& line, const std::deque<Stop>& stops,
                   const std::vector<BlockRun>& runs, unsigned char (*image)[256],
                   const std::vector<Plan>& plans)
{
    Outcome out;
    std::size_t from = 0;
    for (std::size_t k = 0; k < runs.size(); ++k)
    {
        // Each block's reference starts past the previous block's deciding character in the line's
        // bytes.
        const Reference r = referee(line, stops, from, runs[k], static_cast<unsigned short>(k));
        Outcome o = judgeRead(r, runs[k], k, image[k], stops);
        if (o.kind != Outcome::none)
            o.what += " [" + plans[k].name + "]";
        out.atLimit += firmAtLimit(r) ? 1 : 0;
        // The count of firm blocks at the limit is kept across graver, which would otherwise carry
        // over whichever outcome's count it chose.
        const int limits = out.atLimit;
        out = graver(out, o);
        out.atLimit = limits;
        from = r.frame.at + 1;
    }
    return out;
}

Outcome judgeWrites(const std::vector<BlockRun>& runs, bool changed, int accepted)
{
    Outcome out;
    for (std::size_t k = 0; k < runs.size(); ++k)
        out = graver(out, judgeWrite(runs[k], k));
    // A write counts as succeeded only if all 8 blocks ran and the last returned 1; it then needs
    // an unmutated line and all 8 blocks accepted.
    const bool ok = runs.size() == 8 && runs.back().rc == 1;
    if (ok && (changed || accepted != 8))
        out = graver(out, found(Outcome::verdict, 7,
                                "write succeeded though the controller took " +
                                    std::to_string(accepted) + " blocks"));
    return out;
}

// Reads or writes the card.
Outcome exchange(bool read, const SimController::Image& card, std::vector<Mutation> mutations,
                 const std::vector<Plan>& plans, unsigned seed, Receive receive)
{
    fixtures::PtyPair pty;
    Handover handover;
    const CoreClock self;
    std::atomic<bool> stop{false};
    std::array<std::atomic<int64_t>, 8> starts{};
    std::deque<Stop> stops;
    Line line(pty.master(), std::move(mutations), 0, &self, &handover);
    int accepted = 0;
    Sender sender(pty.master(), line, stop, starts, pthread_self(), stops, seed);
    // The peer plays the controller: it sends the card for a read, and for a write it receives the
    // card and counts the blocks it accepted.
    std::thread peer(
        [&]
        {
            if (read)
                sender.card(card, plans, 0);
            else
                accepted = receiveCard(pty.master(), line, card, 0, stop);
        });
    uint32_t handle = 0;
    // On failure the peer is stopped and joined before returning, since it refers to locals here.
    if (!ser_pb_init(pty.slavePath().c_str(), &handle))
    {
        stop = true;
        peer.join();
        return found(Outcome::verdict, 0, "cannot open " + pty.slavePath());
    }
    // A read fills zeroes; a write sends the card.
    unsigned char image[8][256] = {};
    if (!read)
        std::memcpy(image, card.data(), sizeof image);
    const std::vector<BlockRun> runs = editor(handle, read, image, 0, self, starts, receive);
    ser_pb_term(handle);
    stop = true;
    peer.join();
    Outcome out = read ? judgeReads(line, stops, runs, image, plans)
                       : judgeWrites(runs, line.changed(), accepted);
    // A read that fully succeeded must have yielded exactly the card.
    if (read && runs.size() == 8 && runs.back().rc == 1 &&
        std::memcmp(image, card.data(), sizeof image) != 0)
        out = graver(out, found(Outcome::verdict, 7, "read succeeded on a corrupted card"));
    out.longest = longest(runs);
    return out;
}

// The plans of a card read: a third of the cards come clean; the limit's
// block comes before (or at) the first one a mutation touches.
std::vector<Plan> plans(std::mt19937& rng, std::vector<Mutation>& m)
{
    // A third of the reads drop all their mutations.
    if (rng() % 3 == 0)
        m.clear();
    std::size_t first = 7;
    for (const Mutation& x : m)
        first = std::min(first, x.at / (1 + kFrame));
    // Three reads in four give the limit's plan to a block from 0 to that first one; otherwise
    // edge is 8 and no block gets it.
    const std::size_t edge = rng() % 4 != 0 ? rng() % (first + 1) : 8;
    std::vector<Plan> out;
    for (std::size_t k = 0; k < 8; ++k)
        out.push_back(k == edge ? limit(rng) : quick(rng));
    return out;
}

std::string describe(const std::vector<Mutation>& m)
{
    static const char* const kinds[] = {"change", "drop", "add", "twice", "silence"};
    std::string out;
    for (const Mutation& x : m)
        out += std::string(" [") + kinds[x.kind] + " at " + std::to_string(x.at) + " to " +
               std::to_string(x.value) + "]";
    return out;
}
} // namespace

Outcome iteration(unsigned seed, long n, bool& read, Receive receive, bool readsOnly)
{
    // Each iteration of a seed gets its own stream; the exchange's seed is derived separately with
    // another multiplier.
    std::mt19937 rng(seed * 1000003u + unsigned(n));
    SimController::Image card;
    for (auto& b : card)
        b = static_cast<unsigned char>(rng());
    read = rng() % 2 == 0;
    // With readsOnly a write returns an empty outcome, drawn only after the card and the direction
    // so the stream stays the same.
    if (!read && readsOnly)
        return {};
    std::vector<Mutation> m = mutations(rng, read);
    const std::vector<Plan> p = read ? plans(rng, m) : std::vector<Plan>{};
    Outcome o = exchange(read, card, m, p, seed * 7919u + unsigned(n), receive);
    if (o.kind != Outcome::none)
        o.what += describe(m);
    return o;
}

} // namespace serpb
