// The block protocol's receiver and sender against a hostile peer on a
// pseudo-terminal: a bounded mutation loop with a fixed seed. Each iteration
// reads or writes one card while the peer, a controller that otherwise plays
// its part well, mutates the bytes it sends (a byte changed, dropped, added
// or doubled, or silence from some byte on). Reading, the peer sends each
// frame in pieces cut at any offset, with pauses between them, either at
// the wire's pace (in bursts of up to 16 characters, each when its last
// character would be whole at 9600 baud) or as fast as the pty takes them.
//
// Oracle, reading: every block is judged against a reader of one character
// at a time (120 ms read time-out, 100 ms pause, 20 polls) fed the bytes at
// the times they went out: accepted or refused as it would, wherever its
// verdict does not hinge on a few tens of milliseconds, and answered no
// later than it would answer, give or take the scheduler's share. A read
// that succeeds brings exactly the card the peer sent. Writing: a write
// never succeeds when a byte the peer answered with was changed from its DLE
// or the peer refused a block. (An extra DLE is an answer by the protocol's
// definition, so the write's peer adds and doubles no bytes.) Every block
// ends within its bound. The blocks are driven one by one, as the card
// functions drive them, so that each is timed on its own.
//
//   fuzz_ser_pb [--iterations N | --seconds S] [--seed S] [--jobs J] [--findings DIR]
//   fuzz_ser_pb --replay DIR
// prints executions and findings; the exit code is 1 on a finding. A finding
// is its seed and iteration number: as a file "seed number" in DIR it is
// replayed by --replay DIR.
#include "fixtures/PtyPair.hpp"
#include "fixtures/SimController.hpp"

#include <model/ser_pb.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{

using fixtures::SimController;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned char STX = 0x02, ETX = 0x03, DLE = 0x10, NAK = 0x15;
// 9600 baud, 8N1: ten bits a character.
constexpr std::chrono::nanoseconds kCharTime{1'041'667};
// The reader of one character at a time: its read time-out, its pause after
// an empty poll, and the empty polls it allows.
constexpr milliseconds kReadTimeout{120}, kReceivePause{100};
constexpr int kPolls = 20;
// A receiver's bound: the longest such a reader takes for a block that it
// accepts (20 empty polls, then each character of the longest frame, 14 +
// 512, one read time-out after the one before), and one more read.
constexpr std::chrono::nanoseconds kReceiveBound =
    kPolls * (kReadTimeout + kReceivePause) + (14 + 2 * 256) * kReadTimeout + kReadTimeout;
// A sender's: its exchange on the wire (STX, DLE, 4 + 4 characters of length
// and number, 512 of data, ETX, 4 of CRC and the answer) and 21 polls of a
// 120 ms read with a 200 ms pause.
constexpr std::chrono::nanoseconds kSendBound =
    (16 + 2 * 256) * kCharTime + 21 * milliseconds(120 + 200);
// The scheduler's share on a loaded machine, over a block's 21 polls; an
// answer this much later than the reader would give it is a finding.
constexpr milliseconds kSlack{400};
constexpr milliseconds kLate{120};
// How far the receiver's polls may lie from the reader's: it may learn a nap
// late that the line went quiet (and takes one more read after the last
// poll), and the times here are taken when a write returns.
constexpr milliseconds kLenient{120}, kStrict{10};

struct Mutation
{
    enum Kind
    {
        change,
        drop,
        add,
        twice,
        silence
    } kind;
    std::size_t at; // index in the peer's byte stream
    unsigned char value;
};

// How the peer hands on one frame: pieces ending at `cuts`, `pauses` (in
// turn) between them, each at the wire's pace in bursts, or all at once.
struct Delivery
{
    bool wire = false;
    std::size_t burst = 1;
    std::vector<std::size_t> cuts;
    std::vector<milliseconds> pauses;
};

// A byte as it went out to the editor.
struct Sent
{
    unsigned char byte;
    Clock::time_point at;
};

// The peer's sending side: every byte passes the mutations in turn; what
// goes out is kept with its time.
class Line
{
public:
    Line(int fd, std::vector<Mutation> mutations) : fd_(fd), mutations_(std::move(mutations)) {}

    void send(const std::string& bytes, const Delivery& delivery = {})
    {
        std::size_t from = 0, piece = 0;
        next_ = std::max(next_, Clock::now());
        for (std::size_t cut : delivery.cuts)
        {
            if (cut <= from || cut >= bytes.size())
                continue;
            deliver(mutate(bytes.substr(from, cut - from)), delivery);
            from = cut;
            if (!delivery.pauses.empty())
                std::this_thread::sleep_for(delivery.pauses[piece++ % delivery.pauses.size()]);
            next_ = std::max(next_, Clock::now());
        }
        deliver(mutate(bytes.substr(from)), delivery);
    }
    // Whether any byte sent so far differs from the peer's own.
    bool changed() const { return changed_; }
    const std::vector<Sent>& sent() const { return sent_; }

private:
    std::string mutate(const std::string& bytes)
    {
        std::string out;
        for (unsigned char c : bytes)
        {
            const std::size_t at = index_++;
            bool keep = true;
            for (const Mutation& m : mutations_)
            {
                if (m.at != at && !(m.kind == Mutation::silence && at >= m.at))
                    continue;
                switch (m.kind)
                {
                case Mutation::change:
                    changed_ = changed_ || c != m.value;
                    c = m.value;
                    break;
                case Mutation::drop:
                case Mutation::silence:
                    keep = false;
                    changed_ = true;
                    break;
                case Mutation::add:
                    out += char(m.value);
                    changed_ = true;
                    break;
                case Mutation::twice:
                    out += char(c);
                    changed_ = true;
                    break;
                }
            }
            if (keep)
                out += char(c);
        }
        return out;
    }

    void deliver(const std::string& out, const Delivery& delivery)
    {
        const std::size_t step = delivery.wire ? std::max<std::size_t>(1, delivery.burst) : 1 << 20;
        for (std::size_t i = 0; i < out.size(); i += step)
        {
            const std::size_t n = std::min(step, out.size() - i);
            if (delivery.wire)
            {
                // Each burst once its last character would be whole on the line.
                next_ += static_cast<long>(n) * kCharTime;
                std::this_thread::sleep_until(next_);
            }
            for (std::size_t done = 0; done < n;)
            {
                const ssize_t w = ::write(fd_, out.data() + i + done, n - done);
                if (w <= 0)
                    return;
                done += std::size_t(w);
            }
            const Clock::time_point at = Clock::now();
            for (std::size_t j = 0; j < n; ++j)
                sent_.push_back({static_cast<unsigned char>(out[i + j]), at});
        }
    }

    int fd_;
    std::vector<Mutation> mutations_;
    std::size_t index_ = 0;
    bool changed_ = false;
    std::vector<Sent> sent_;
    Clock::time_point next_{}; // when the line is free
};

// Reads one byte from the editor within the time; -1 otherwise.
int readByte(int fd, const std::atomic<bool>& stop, milliseconds within)
{
    const auto deadline = Clock::now() + within;
    while (!stop && Clock::now() < deadline)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        unsigned char c = 0;
        if (::read(fd, &c, 1) == 1)
            return c;
        return -1;
    }
    return -1;
}

bool awaitByte(int fd, const std::atomic<bool>& stop, unsigned char want)
{
    for (int c; (c = readByte(fd, stop, milliseconds(6000))) >= 0;)
        if (c == want)
            return true;
    return false;
}

// The controller sending its card ("TC\r"), through the mutating line.
void sendCard(int fd, Line& line, const SimController::Image& card,
              const std::vector<Delivery>& deliveries, const std::atomic<bool>& stop)
{
    if (!awaitByte(fd, stop, '\r'))
        return;
    for (int k = 0; k < 8 && !stop; ++k)
    {
        const unsigned char* data = card.data() + 256 * k;
        line.send(std::string(1, char(STX)));
        if (!awaitByte(fd, stop, DLE))
            return;
        line.send(SimController::frame(data, 256, 256, uint16_t(k), SimController::crc(data, 256)),
                  deliveries[std::size_t(k)]);
        if (readByte(fd, stop, milliseconds(6000)) != DLE)
            return;
    }
}

int nibbles(const std::string& s, std::size_t at, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 4) | (s[at + std::size_t(i)] & 0x0F);
    return v;
}

// The controller receiving a card ("RC\r"). Counts the blocks it accepted.
int receiveCard(int fd, Line& line, const SimController::Image& card, const std::atomic<bool>& stop)
{
    if (!awaitByte(fd, stop, '\r'))
        return 0;
    int accepted = 0;
    for (int k = 0; k < 8 && !stop; ++k)
    {
        if (!awaitByte(fd, stop, STX))
            return accepted;
        line.send(std::string(1, char(DLE)));
        std::string frame;
        constexpr std::size_t size = 4 + 4 + 512 + 1 + 4;
        while (frame.size() < size)
        {
            const int c = readByte(fd, stop, milliseconds(3000));
            if (c < 0)
                return accepted;
            frame += char(c);
        }
        unsigned char data[256];
        for (int i = 0; i < 256; ++i)
            data[i] = static_cast<unsigned char>(nibbles(frame, 8 + 2 * std::size_t(i), 2));
        const bool good = nibbles(frame, 0, 4) == 256 && nibbles(frame, 4, 4) == k &&
                          frame[520] == 0x03 &&
                          uint16_t(nibbles(frame, 521, 4)) == SimController::crc(data, 256) &&
                          std::memcmp(data, card.data() + 256 * k, 256) == 0;
        line.send(std::string(1, char(good ? DLE : NAK)));
        if (!good)
            return accepted;
        ++accepted;
    }
    return accepted;
}

long ms(Clock::duration d)
{
    return long(std::chrono::duration_cast<milliseconds>(d).count());
}

// A reader of one block, one character at a time, fed the bytes at their
// times: its verdict, when it gives it, and where the next block starts.
struct Verdict
{
    bool accepted = false;
    Clock::time_point at{};
    std::size_t next = 0;
};

struct Timing
{
    milliseconds window; // a read's time-out
    bool extraRead;      // one more read after the last poll's pause
};

Verdict reader(const std::vector<Sent>& in, std::size_t from, Clock::time_point start,
               unsigned short expected, Timing timing)
{
    enum
    {
        stx,
        length,
        number,
        data,
        crc,
    } state = stx;
    unsigned value = 0, digits = 0, size = 0, index = 0;
    int high = -1;
    unsigned char buffer[256] = {};
    Clock::time_point v = start; // the current read's start
    int polls = kPolls;
    bool extra = false;
    for (std::size_t i = from;;)
    {
        if (i >= in.size() || in[i].at > v + timing.window)
        {
            // An empty poll and its pause.
            if (polls == 0 && (!timing.extraRead || extra))
                return {false, v + timing.window + kReceivePause, i};
            if (polls == 0)
                extra = true;
            else
                --polls;
            v += timing.window + kReceivePause;
            continue;
        }
        v = std::max(v, in[i].at);
        const unsigned char c = in[i++].byte;
        const auto refuse = [&] { return Verdict{false, v, i}; };
        switch (state)
        {
        case stx:
            if (c == STX)
                state = length;
            break;
        case data:
            if (c == ETX)
                state = crc;
            else if (high < 0)
                high = c & 0x0F;
            else if (index >= size)
                return refuse();
            else
            {
                buffer[index++] = static_cast<unsigned char>((high << 4) | (c & 0x0F));
                high = -1;
            }
            break;
        default:
            value = (value << 4) | (c & 0x0Fu);
            if (++digits < 4)
                break;
            digits = 0;
            if (state == length)
            {
                size = value;
                if (size > 256)
                    return refuse();
                state = number;
            }
            else if (state == number)
            {
                if (value != expected)
                    return refuse();
                state = data;
            }
            else
                return {value == SimController::crc(buffer, size), v, i};
            value = 0;
        }
    }
}

struct Outcome
{
    bool finding = false;
    std::string what;
    Clock::duration longest{}; // the longest block
};

Outcome exchange(bool read, const SimController::Image& card, std::vector<Mutation> mutations,
                 const std::vector<Delivery>& deliveries)
{
    fixtures::PtyPair pty;
    std::atomic<bool> stop{false};
    Line line(pty.master(), std::move(mutations));
    int accepted = 0;
    std::thread peer(
        [&]
        {
            if (read)
                sendCard(pty.master(), line, card, deliveries, stop);
            else
                accepted = receiveCard(pty.master(), line, card, stop);
        });

    uint32_t handle = 0;
    Outcome out;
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

    ser_pb_cmd(handle, read ? "TC\r" : "RC\r");
    struct Block
    {
        Clock::time_point start, end;
        bool ok;
    };
    std::vector<Block> blocks;
    bool ok = true;
    const auto bound = (read ? kReceiveBound : kSendBound) + kSlack;
    for (unsigned short k = 0; k < 8 && ok; ++k)
    {
        const auto start = Clock::now();
        unsigned short length = 256;
        const int r = read ? ser_pb_rx_block(handle, image[k], &length, &k)
                           : ser_pb_tx_block(handle, image[k], 256, k);
        const auto end = Clock::now();
        ok = r == 1 && (!read || length == 256);
        blocks.push_back({start, end, r == 1});
        out.longest = std::max(out.longest, end - start);
        if (end - start > bound && !out.finding)
        {
            out.finding = true;
            out.what = "block " + std::to_string(k) + " took " + std::to_string(ms(end - start)) +
                       " ms, bound " + std::to_string(ms(bound)) + " ms";
        }
    }
    ser_pb_term(handle);
    stop = true;
    peer.join();
    if (out.finding)
        return out;
    if (read)
    {
        // Each block against the reader, at its own times and a little
        // earlier and later: a verdict that hinges on them is not judged.
        std::size_t from = 0;
        for (std::size_t k = 0; k < blocks.size(); ++k)
        {
            const Block& b = blocks[k];
            const auto expected = static_cast<unsigned short>(k);
            const Verdict nominal =
                reader(line.sent(), from, b.start, expected, {kReadTimeout, false});
            Verdict latest = nominal;
            bool firm = true;
            for (const Timing t :
                 {Timing{kReadTimeout - kStrict, false}, Timing{kReadTimeout + kLenient, true}})
            {
                const Verdict other = reader(line.sent(), from, b.start, expected, t);
                firm = firm && other.accepted == nominal.accepted;
                latest.at = std::max(latest.at, other.at);
            }
            const std::string name = "block " + std::to_string(k);
            if (firm && b.ok != nominal.accepted)
                return {true,
                        name + (b.ok ? " accepted" : " refused") + " after " +
                            std::to_string(ms(b.end - b.start)) + " ms, the reader " +
                            (nominal.accepted ? "accepts" : "refuses") + " it after " +
                            std::to_string(ms(nominal.at - b.start)) + " ms",
                        out.longest};
            if (b.end > latest.at + kLate)
                return {true,
                        name + " ended " + std::to_string(ms(b.end - latest.at)) +
                            " ms after the reader's verdict (" + (b.ok ? "accepted" : "refused") +
                            ")",
                        out.longest};
            from = nominal.next;
        }
    }
    if (read && ok && std::memcmp(image, card.data(), sizeof image) != 0)
        return {true, "read succeeded on a corrupted card"};
    if (!read && ok && (line.changed() || accepted != 8))
        return {true, "write succeeded though the controller took " + std::to_string(accepted) +
                          " blocks"};
    return out;
}

// The peer's stream: STX and a 525-byte frame per block (read); DLE, DLE per block (write).
std::vector<Mutation> mutations(std::mt19937& rng, bool read)
{
    const std::size_t length = read ? 8 * 526 : 16;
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

// How each frame of a read goes out: cut at any offsets, with pauses of no
// empty poll (up to 60 ms), sometimes of one (200 to 300 ms) or two (420 to
// 500 ms), at the wire's pace or all at once.
std::vector<Delivery> deliveries(std::mt19937& rng)
{
    std::vector<Delivery> out(8);
    for (Delivery& d : out)
    {
        d.wire = rng() % 2 == 0;
        d.burst = 1 + rng() % 16;
        const int pieces = int(rng() % 5);
        for (int i = 0; i < pieces; ++i)
            d.cuts.push_back(1 + rng() % 524);
        std::sort(d.cuts.begin(), d.cuts.end());
        for (int i = 0; i < pieces; ++i)
        {
            const unsigned pick = unsigned(rng() % 16);
            d.pauses.push_back(milliseconds(pick < 13   ? rng() % 61
                                            : pick < 15 ? 200 + rng() % 101
                                                        : 420 + rng() % 81));
        }
    }
    return out;
}

// One iteration: everything it does follows from the seed and its number.
Outcome iteration(unsigned seed, long n, bool& read)
{
    std::mt19937 rng(seed * 1000003u + unsigned(n));
    SimController::Image card;
    for (auto& b : card)
        b = static_cast<unsigned char>(rng());
    read = rng() % 2 == 0;
    const std::vector<Mutation> m = mutations(rng, read);
    const std::vector<Delivery> d = deliveries(rng);
    Outcome o = exchange(read, card, m, d);
    if (o.finding)
        for (const Mutation& x : m)
        {
            static const char* const kinds[] = {"change", "drop", "add", "twice", "silence"};
            o.what += std::string(" [") + kinds[x.kind] + " at " + std::to_string(x.at) + " to " +
                      std::to_string(x.value) + "]";
        }
    return o;
}

// The iterations named in the files of a folder, a "seed number" pair a line.
std::vector<std::pair<unsigned, long>> regressions(const std::string& dir)
{
    std::vector<std::pair<unsigned, long>> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    {
        std::ifstream in(e.path());
        for (unsigned seed = 0; in >> seed;)
        {
            long n = 0;
            if (in >> n)
                out.emplace_back(seed, n);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    long iterations = -1, seconds = -1;
    unsigned seed = 1, jobs = 8;
    std::string replay, findings;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i];
        const long v = std::strtol(argv[i + 1], nullptr, 10);
        if (arg == "--iterations")
            iterations = v;
        else if (arg == "--seconds")
            seconds = v;
        else if (arg == "--seed")
            seed = unsigned(v);
        else if (arg == "--jobs")
            jobs = unsigned(std::max(1L, v));
        else if (arg == "--replay")
            replay = argv[i + 1];
        else if (arg == "--findings")
            findings = argv[i + 1];
    }
    if (iterations < 0 && seconds < 0)
        iterations = 100;
    // The protocol reports every block on standard output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);

    // The work: the regressions of a folder, or iterations of one seed.
    std::vector<std::pair<unsigned, long>> fixed;
    if (!replay.empty())
        fixed = regressions(replay);
    const auto began = Clock::now();
    const auto deadline = began + std::chrono::seconds(seconds < 0 ? 0 : seconds);
    std::atomic<long> next{0}, done{0}, found{0};
    std::mutex report;
    Clock::duration longest[2] = {}; // write, read; under `report`
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j)
        workers.emplace_back(
            [&]
            {
                for (;;)
                {
                    const long k = next++;
                    unsigned s = seed;
                    long n = k;
                    if (!replay.empty())
                    {
                        if (k >= long(fixed.size()))
                            return;
                        std::tie(s, n) = fixed[std::size_t(k)];
                    }
                    else if (iterations >= 0 ? k >= iterations : Clock::now() >= deadline)
                        return;
                    bool read = false;
                    const Outcome o = iteration(s, n, read);
                    ++done;
                    std::lock_guard<std::mutex> lock(report);
                    longest[read] = std::max(longest[read], o.longest);
                    if (!o.finding)
                        continue;
                    ++found;
                    std::fprintf(stderr,
                                 "ser_pb: finding in iteration %ld of seed %u (%s) at %.1f s: %s\n",
                                 n, s, read ? "read" : "write",
                                 std::chrono::duration<double>(Clock::now() - began).count(),
                                 o.what.c_str());
                    if (!findings.empty())
                        std::ofstream(findings + "/" + std::to_string(s) + "-" + std::to_string(n))
                            << s << " " << n << "\n";
                }
            });
    for (std::thread& t : workers)
        t.join();
    std::fprintf(stderr,
                 "ser_pb: %ld executions, %ld findings; the longest block: read %ld ms of %ld, "
                 "write %ld ms of %ld\n",
                 done.load(), found.load(), ms(longest[1]), ms(kReceiveBound + kSlack),
                 ms(longest[0]), ms(kSendBound + kSlack));
    return found ? 1 : 0;
}
