#include "fuzz/ser_pb_card_exchange.hpp"

#include "fuzz/ser_pb_card_peer.hpp"
#include "fuzz/ser_pb_decoder.hpp"

#include <model/BlockReceiver.hpp>
#include <model/ser_pb.hpp>

#include <cstring>
#include <thread>

namespace serpb
{

using fixtures::SimController;

namespace
{
// What the sender waits for in a block at the most: STX and the frame on the
// wire, the two reads that bring DLE and the answer, and 21 empty polls of
// 120 ms and a 200 ms pause.
constexpr nanoseconds kSendWaits =
    (1 + kFrame) * kCharTime + 2 * milliseconds(120) + 21 * milliseconds(120 + 200);
// Past these a block hangs: what the receiver or the sender may take, and
// as much again, and 10 s, for a machine however busy.
const nanoseconds kReadHang = 2 * BlockReceiver::worstCase(256) + std::chrono::seconds(10);
const nanoseconds kWriteHang = 2 * kSendWaits + std::chrono::seconds(10);

struct BlockRun
{
    Time start, end;
    int rc = 0;
    unsigned short length = 0;
};

// The editor's side of the card: blocks until one fails.
std::vector<BlockRun> editor(uint32_t handle, bool read, unsigned char (*image)[256],
                             std::array<std::atomic<bool>, 8>& begun)
{
    ser_pb_cmd(handle, read ? "TC\r" : "RC\r");
    std::vector<BlockRun> runs;
    bool ok = true;
    for (unsigned short k = 0; k < 8 && ok; ++k)
    {
        BlockRun b;
        b.start = Clock::now();
        begun[k] = true;
        unsigned short length = 256;
        b.rc = read ? ser_pb_rx_block(handle, image[k], &length, &k)
                    : ser_pb_tx_block(handle, image[k], 256, k);
        b.end = Clock::now();
        b.length = length;
        ok = b.rc == 1 && (!read || length == 256);
        runs.push_back(b);
    }
    return runs;
}

Outcome found(std::size_t block, const std::string& what)
{
    return {true, "block " + std::to_string(block) + " " + what};
}

// A block accepted holds what the protocol takes from the controller's
// bytes, whatever their times; none hangs.
Outcome judgeReads(const Line& line, const std::vector<BlockRun>& runs, unsigned char (*image)[256])
{
    std::size_t from = 0;
    for (std::size_t k = 0; k < runs.size(); ++k)
    {
        const BlockRun& b = runs[k];
        if (b.end - b.start > kReadHang)
            return found(k, "took " + std::to_string(ms(b.end - b.start)) + " ms: it hangs");
        if (b.rc != 1)
            break;
        const Decoded d = decode(line.bytes(), from, 256, static_cast<unsigned short>(k));
        if (d.end != Decoded::accepted)
            return found(k, "accepted, a frame the protocol refuses or never completes");
        const std::string stored(reinterpret_cast<const char*>(image[k]), b.length);
        if (stored != d.stored())
            return found(k, "accepted " + std::to_string(b.length) + " bytes other than the " +
                                std::to_string(d.index) + " of its frame");
        from = d.at + 1;
    }
    return {};
}

Outcome judgeWrites(const std::vector<BlockRun>& runs, bool changed, int accepted)
{
    for (std::size_t k = 0; k < runs.size(); ++k)
        if (runs[k].end - runs[k].start > kWriteHang)
            return found(k, "took " + std::to_string(ms(runs[k].end - runs[k].start)) +
                                " ms: it hangs");
    const bool ok = runs.size() == 8 && runs.back().rc == 1;
    if (ok && (changed || accepted != 8))
        return found(7, "write succeeded though the controller took " + std::to_string(accepted) +
                            " blocks" + (changed ? " and its answers were changed" : ""));
    return {};
}

// Reads or writes the card.
Outcome exchange(bool read, const SimController::Image& card, std::vector<Mutation> mutations,
                 const std::vector<Plan>& plans)
{
    fixtures::PtyPair pty;
    std::atomic<bool> stop{false};
    std::array<std::atomic<bool>, 8> begun{};
    Line line(pty.master(), std::move(mutations));
    int accepted = 0;
    Sender sender(pty.master(), line, stop, begun, pthread_self());
    std::thread peer(
        [&]
        {
            if (read)
                sender.card(card, plans);
            else
                accepted = receiveCard(pty.master(), line, card, stop);
        });
    uint32_t handle = 0;
    if (!ser_pb_init(pty.slavePath().c_str(), &handle))
    {
        stop = true;
        peer.join();
        return {true, "cannot open " + pty.slavePath()};
    }
    // A read fills zeroes; a write sends the card.
    unsigned char image[8][256] = {};
    if (!read)
        std::memcpy(image, card.data(), sizeof image);
    const std::vector<BlockRun> runs = editor(handle, read, image, begun);
    ser_pb_term(handle);
    stop = true;
    peer.join();
    Outcome out =
        read ? judgeReads(line, runs, image) : judgeWrites(runs, line.changed(), accepted);
    if (!out.finding && read && runs.size() == 8 && runs.back().rc == 1 &&
        std::memcmp(image, card.data(), sizeof image) != 0)
        out = found(7, "read succeeded on a corrupted card");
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

Outcome iteration(unsigned seed, long n, bool& read)
{
    std::mt19937 rng(seed * 1000003u + unsigned(n));
    SimController::Image card;
    for (auto& b : card)
        b = static_cast<unsigned char>(rng());
    read = rng() % 2 == 0;
    // The controller's stream: STX and a frame per block (read), DLE, DLE
    // per block (write).
    std::vector<Mutation> m = mutations(rng, read ? 8 * (1 + kFrame) : 16, read);
    std::vector<Plan> plans;
    if (read)
    {
        // A third of the cards come clean.
        if (rng() % 3 == 0)
            m.clear();
        for (int k = 0; k < 8; ++k)
            plans.push_back(plan(rng));
    }
    Outcome o = exchange(read, card, m, plans);
    if (o.finding)
        o.what += describe(m);
    return o;
}

} // namespace serpb
