// The block protocol's receiver and sender against a hostile peer on a
// pseudo-terminal: a bounded mutation loop with a fixed seed. Each iteration
// reads or writes one card while the peer, a controller that otherwise plays
// its part well, mutates the bytes it sends (a byte changed, dropped, added
// or doubled, or silence from some byte on).
//
// Oracle: every block ends within its exchange's wire time and the
// protocol's polls with their pauses; a read that succeeds brings exactly the
// card the peer sent; a write never succeeds when a byte the peer answered
// with was changed from its DLE or the peer refused a block. (An extra DLE is
// an answer by the protocol's definition, so the write's peer adds and
// doubles no bytes.) The blocks are driven one by one, as the card functions
// drive them, so that each is timed on its own.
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

constexpr unsigned char STX = 0x02, DLE = 0x10, NAK = 0x15;
// 9600 baud, 8N1: ten bits a character.
constexpr std::chrono::nanoseconds kCharTime{1'041'667};
// One block's exchange on the wire: STX, DLE, 4 + 4 characters of length and
// number, 512 of data, ETX, 4 of CRC and the answer.
constexpr std::chrono::nanoseconds kExchangeWire = (16 + 2 * 256) * kCharTime;
// On top of it, 21 polls of a 120 ms read, each with its pause: 100 ms for
// the receiver, 200 ms for the sender.
constexpr std::chrono::nanoseconds kReceiveBound =
    kExchangeWire + 21 * std::chrono::milliseconds(120 + 100);
constexpr std::chrono::nanoseconds kSendBound =
    kExchangeWire + 21 * std::chrono::milliseconds(120 + 200);
// The scheduler's share on a loaded machine.
constexpr std::chrono::milliseconds kSlack{150};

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

// The peer's sending side: every byte passes the mutations in turn.
class Line
{
public:
    Line(int fd, std::vector<Mutation> mutations) : fd_(fd), mutations_(std::move(mutations)) {}

    void send(const std::string& bytes)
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
        for (std::size_t done = 0; done < out.size();)
        {
            const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
            if (n <= 0)
                return;
            done += std::size_t(n);
        }
    }
    // Whether any byte sent so far differs from the peer's own.
    bool changed() const { return changed_; }

private:
    int fd_;
    std::vector<Mutation> mutations_;
    std::size_t index_ = 0;
    bool changed_ = false;
};

// Reads one byte from the editor within the time; -1 otherwise.
int readByte(int fd, const std::atomic<bool>& stop, std::chrono::milliseconds within)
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
    for (int c; (c = readByte(fd, stop, std::chrono::milliseconds(6000))) >= 0;)
        if (c == want)
            return true;
    return false;
}

// The controller sending its card ("TC\r"), through the mutating line.
void sendCard(int fd, Line& line, const SimController::Image& card, const std::atomic<bool>& stop)
{
    if (!awaitByte(fd, stop, '\r'))
        return;
    for (int k = 0; k < 8 && !stop; ++k)
    {
        const unsigned char* data = card.data() + 256 * k;
        line.send(std::string(1, char(STX)));
        if (!awaitByte(fd, stop, DLE))
            return;
        line.send(SimController::frame(data, 256, 256, uint16_t(k), SimController::crc(data, 256)));
        if (readByte(fd, stop, std::chrono::milliseconds(6000)) != DLE)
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
            const int c = readByte(fd, stop, std::chrono::milliseconds(3000));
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
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

struct Outcome
{
    bool finding = false;
    std::string what;
    Clock::duration longest{}; // the longest block
};

Outcome exchange(bool read, const SimController::Image& card, std::vector<Mutation> mutations)
{
    fixtures::PtyPair pty;
    std::atomic<bool> stop{false};
    Line line(pty.master(), std::move(mutations));
    int accepted = 0;
    std::thread peer(
        [&]
        {
            if (read)
                sendCard(pty.master(), line, card, stop);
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
    bool ok = true;
    const auto bound = (read ? kReceiveBound : kSendBound) + kSlack;
    for (unsigned short k = 0; k < 8 && ok; ++k)
    {
        const auto start = Clock::now();
        unsigned short length = 256;
        ok = read ? ser_pb_rx_block(handle, image[k], &length, &k) == 1 && length == 256
                  : ser_pb_tx_block(handle, image[k], 256, k) == 1;
        const auto took = Clock::now() - start;
        out.longest = std::max(out.longest, took);
        if (took > bound && !out.finding)
        {
            out.finding = true;
            out.what = "block " + std::to_string(k) + " took " + std::to_string(ms(took)) +
                       " ms, bound " + std::to_string(ms(bound)) + " ms";
        }
    }
    ser_pb_term(handle);
    stop = true;
    peer.join();
    if (out.finding)
        return out;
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

// One iteration: everything it does follows from the seed and its number.
Outcome iteration(unsigned seed, long n, bool& read)
{
    std::mt19937 rng(seed * 1000003u + unsigned(n));
    SimController::Image card;
    for (auto& b : card)
        b = static_cast<unsigned char>(rng());
    read = rng() % 2 == 0;
    const std::vector<Mutation> m = mutations(rng, read);
    Outcome o = exchange(read, card, m);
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
    const auto deadline = Clock::now() + std::chrono::seconds(seconds < 0 ? 0 : seconds);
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
                    std::fprintf(stderr, "ser_pb: finding in iteration %ld of seed %u (%s): %s\n",
                                 n, s, read ? "read" : "write", o.what.c_str());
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
