// The block protocol's receiver and sender against a hostile peer on a
// pseudo-terminal: a bounded mutation loop with a fixed seed. Each iteration
// reads or writes one card while the peer, a controller that otherwise plays
// its part well, mutates the bytes it sends (a byte changed, dropped, added
// or doubled, or silence from some byte on).
//
// Reading, the peer sends each frame in pieces cut at any offset, at the
// wire's pace (bursts of up to 16 characters, each once its last character
// would be whole at 9600 baud) or all at once, with pauses between them. In
// one block of most cards it takes the receiver to its poll limit: it waits
// before STX, trickles noise, or pauses within the frame, each wait aimed at
// a number of empty reads of the reader below (reckoned from what it has
// sent), some a few milliseconds short of a read's end and some just past
// it, until the block has cost 20, 21, 22 or 23 empty reads. In some blocks
// it also stops the receiving thread for a moment (a signal whose handler
// sleeps) while characters keep coming.
//
// Oracle, reading: every block is judged against a reader of one character
// at a time (120 ms read time-out; after an empty read a 100 ms pause; the
// 21st empty read spends the last poll, one more read follows its pause, and
// the next empty read ends the block), fed the characters at the times the
// peer wrote them. Those times are known within what was measured: when each
// write began and returned, how long the kernel then took to hand a byte
// across (asked of a pair of its own), and how long the receiving thread ran,
// waited for a core or was stopped meanwhile (schedstat, the stops' own
// records). A receiver may see a silence shorter by those stalls, and by one
// nap where characters came while it may have slept between arrivals; never
// longer than the line kept it. A verdict that holds for every timing within
// those bounds is firm: accepted or refused must then match, and an accepted
// block holds exactly the bytes that reader stores. The answer comes no
// earlier than that reader's and no later, within the same bounds; no block
// outlasts that reader's longest accepted block.
//
// Writing: a write never succeeds when a byte the peer answered with was
// changed from its DLE or the peer refused a block. (An extra DLE is an
// answer by the protocol's definition, so the write's peer adds and doubles
// no bytes.) A block ends within the sender's longest exchange: its own
// characters on the wire, two reads that end with an answer and 21 empty
// polls, plus what the machine took beyond those waits (the thread's
// measured run time and waits for a core).
//
// A finding of time alone (an answer early or late, a block past its bound)
// counts only when it replays: the case runs again alone, up to three times,
// and one that passes once is printed as noise, with its figures. A wrong
// verdict, wrong data or a crash counts at once.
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
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <shared_mutex>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <time.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{

using fixtures::SimController;
using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr unsigned char STX = 0x02, ETX = 0x03, DLE = 0x10, NAK = 0x15;
// 9600 baud, 8N1: ten bits a character.
constexpr nanoseconds kCharTime{1'041'667};
// The reader of one character at a time: its read time-out, its pause after
// an empty read, its polls; the sender's pause.
constexpr milliseconds kReadTimeout{120}, kReceivePause{100}, kSendPause{200};
constexpr milliseconds kCycle = kReadTimeout + kReceivePause;
constexpr int kPolls = 20;
// Empty reads a block outlives: the 20 polls and the 21st, after whose pause
// one more read is made. The next empty read ends the block.
constexpr int kEmptyAllowed = kPolls + 1;
// A frame after DLE: length and number (8), 256 bytes of data (512), ETX, CRC (4).
constexpr std::size_t kFrame = 4 + 4 + 512 + 1 + 4;
// The longest the receiver sleeps between two looks (ser_pb.hpp): a nap, or
// while the line keeps the wire's rate up to the frame's wire time; never
// past what the frame still needs on the wire. What came meanwhile it may
// date that much off.
constexpr milliseconds kNap{100};
constexpr nanoseconds kFrameTime = kFrame * kCharTime;
// A receiver's bound: the longest such a reader takes for a block that it
// accepts (20 empty polls, then each character of the longest frame, 14 +
// 512, one read time-out after the one before), and one more read.
constexpr nanoseconds kReceiveBound =
    kPolls * kCycle + (14 + 2 * 256) * nanoseconds(kReadTimeout) + kReadTimeout;
// A sender's: STX and the frame on the wire, the two reads that bring DLE and
// the answer (each within a read time-out), and 21 empty polls.
constexpr nanoseconds kSendBound =
    (1 + kFrame) * kCharTime + 2 * kReadTimeout + (kPolls + 1) * (kReadTimeout + kSendPause);

long ms(nanoseconds d)
{
    return long(std::chrono::duration_cast<milliseconds>(d).count());
}

Time at(int64_t ns)
{
    return Time(nanoseconds(ns));
}

// ---------------------------------------------------------------------------
// What the machine gave the threads.

// The timer slack of the calling thread: how late a sleep may end by itself.
nanoseconds timerSlack()
{
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    return nanoseconds(slack > 0 ? slack : 0);
}

// Time on a core, time spent waiting for one, and how often it got one
// (each a wake-up that may have ended a sleep up to the timer slack late).
struct CoreTimes
{
    nanoseconds ran{0}, waited{0};
    long runs = 0;
};

// What the machine took of a thread between two readings beyond its own
// waits: its run time, its waits for a core, the timer's slack.
nanoseconds took(const CoreTimes& from, const CoreTimes& to)
{
    static const nanoseconds slack = timerSlack();
    return std::max<nanoseconds>(nanoseconds(0), (to.ran - from.ran) + (to.waited - from.waited) +
                                                     (to.runs - from.runs) * slack);
}

// The core times of the thread that made it (schedstat), readable from any
// thread. Where the kernel keeps none they read 0, and stalls go unseen.
class CoreClock
{
public:
    CoreClock()
    {
        const std::string path = "/proc/self/task/" + std::to_string(::gettid()) + "/schedstat";
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~CoreClock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CoreClock(const CoreClock&) = delete;
    CoreClock& operator=(const CoreClock&) = delete;

    bool known() const { return fd_ >= 0; }
    CoreTimes now() const
    {
        char text[128] = {};
        unsigned long long ran = 0, waited = 0, runs = 0;
        if (fd_ < 0 || ::pread(fd_, text, sizeof text - 1, 0) <= 0 ||
            std::sscanf(text, "%llu %llu %llu", &ran, &waited, &runs) != 3)
            return {};
        return {nanoseconds(ran), nanoseconds(waited), static_cast<long>(runs)};
    }

private:
    int fd_ = -1;
};

// A stop of the receiving thread: a signal whose handler sleeps there for
// `length` and notes when it began and ended.
struct Stop
{
    nanoseconds length{0};
    std::atomic<int64_t> from{0}, to{0};
    // Set once the stop is made: what the handler reads of it was written
    // before (a signal orders nothing by itself).
    std::atomic<bool> made{false};
};

int stopSignal()
{
    return SIGRTMIN + 1;
}

void onStop(int, siginfo_t* info, void*)
{
    const int saved = errno;
    auto* stop = static_cast<Stop*>(info->si_value.sival_ptr);
    if (!stop->made.load(std::memory_order_acquire))
        return;
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    stop->from.store(int64_t(until.tv_sec) * 1'000'000'000 + until.tv_nsec);
    const long long end = (int64_t(until.tv_sec) * 1'000'000'000 + until.tv_nsec) +
                          static_cast<long long>(stop->length.count());
    until.tv_sec = time_t(end / 1'000'000'000);
    until.tv_nsec = long(end % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
    timespec done{};
    clock_gettime(CLOCK_MONOTONIC, &done);
    stop->to.store(int64_t(done.tv_sec) * 1'000'000'000 + done.tv_nsec);
    errno = saved;
}

// The time within [from, to] that the stops took.
nanoseconds stopped(const std::deque<Stop>& stops, Time from, Time to)
{
    nanoseconds sum{0};
    for (const Stop& s : stops)
    {
        const Time a = at(s.from.load());
        const Time b = s.to.load() != 0 ? at(s.to.load()) : a + s.length;
        if (s.from.load() != 0 && b > from && a < to)
            sum += std::min(b, to) - std::max(a, from);
    }
    return sum;
}

// How long the kernel takes now to hand a byte from a master to its slave,
// asked of a pair of its own (a pseudo-terminal hands bytes on in a worker).
class Handover
{
public:
    Handover() : far_(::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~Handover()
    {
        if (far_ >= 0)
            ::close(far_);
    }
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;

    nanoseconds ask()
    {
        const Time before = Clock::now();
        const char c = 'x';
        if (far_ >= 0 && ::write(pty_.master(), &c, 1) == 1)
        {
            pollfd p{far_, POLLIN, 0};
            ::poll(&p, 1, 2000);
            char sink[16];
            while (::read(far_, sink, sizeof sink) > 0)
            {
            }
        }
        return Clock::now() - before;
    }

private:
    fixtures::PtyPair pty_;
    int far_;
};

// ---------------------------------------------------------------------------
// The peer's line.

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

// One write of the peer: characters [first, first + count) of all it sent,
// when the write began and returned, how long the kernel took then to hand a
// byte on (-1: not asked), and the receiving thread's core times after it.
struct Write
{
    std::size_t first = 0, count = 0;
    bool paced = false; // a burst at the wire's rate
    Time began{}, returned{};
    nanoseconds handover{-1};
    CoreTimes receiver{};
    Time sampled{};
};

// The peer's sending side: every byte of the frames passes the mutations in
// turn (noise does not); each write is kept with its times.
class Line
{
public:
    // `index`: where in the peer's stream it begins.
    Line(int fd, std::vector<Mutation> mutations, std::size_t index, const CoreClock* receiver,
         Handover* handover)
        : fd_(fd), mutations_(std::move(mutations)), receiver_(receiver), handover_(handover),
          index_(index)
    {
    }

    // In one write; the kernel's handover time asked after it when `ask`.
    void put(const std::string& bytes, bool ask, bool noise = false)
    {
        write(noise ? bytes : mutate(bytes), ask);
    }
    // At the wire's pace, in bursts, from when the line is free; `after` gets
    // the characters written so far after each burst.
    void paced(const std::string& bytes, std::size_t burst,
               const std::function<void(std::size_t)>& after)
    {
        const std::string out = mutate(bytes);
        const std::size_t step = std::max<std::size_t>(1, burst);
        free_ = std::max(free_, Clock::now());
        for (std::size_t i = 0; i < out.size(); i += step)
        {
            const std::size_t n = std::min(step, out.size() - i);
            free_ += static_cast<long>(n) * kCharTime;
            std::this_thread::sleep_until(free_);
            write(out.substr(i, n), i == 0 || i + n == out.size(), true);
            after(i + n);
        }
    }
    // Whether any byte sent so far differs from the peer's own.
    bool changed() const { return changed_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    const std::vector<Write>& writes() const { return writes_; }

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

    void write(const std::string& out, bool ask, bool paced = false)
    {
        if (out.empty())
            return;
        Write w;
        w.first = bytes_.size();
        w.count = out.size();
        w.paced = paced;
        w.began = Clock::now();
        for (std::size_t done = 0; done < out.size();)
        {
            const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
            if (n <= 0)
                return;
            done += std::size_t(n);
        }
        w.returned = Clock::now();
        if (ask && handover_ != nullptr)
            w.handover = handover_->ask();
        w.receiver = receiver_ != nullptr ? receiver_->now() : CoreTimes{};
        w.sampled = Clock::now();
        bytes_.insert(bytes_.end(), out.begin(), out.end());
        writes_.push_back(w);
    }

    int fd_;
    std::vector<Mutation> mutations_;
    const CoreClock* receiver_;
    Handover* handover_;
    std::size_t index_;
    bool changed_ = false;
    std::vector<unsigned char> bytes_;
    std::vector<Write> writes_;
    Time free_{}; // when the line is free
};

// Reads one byte from the editor within the time; -1 otherwise.
int readByte(int fd, const std::atomic<bool>& stop, nanoseconds within)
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

// ---------------------------------------------------------------------------
// The reader of one character at a time.

// How many reads end empty before a character that comes `gap` after the
// current read began: reads start every cycle, and one that ends before the
// character is empty.
int emptyReads(nanoseconds gap)
{
    return gap <= kReadTimeout ? 0 : int((gap - kReadTimeout) / kCycle) + 1;
}

struct Span
{
    Time lo, hi;
};

// That reader's polls over one block, on arrival times known within spans.
// It follows each way the reader may have gone: how many of its reads
// ended empty, and where its current read began (at the earliest on the
// line's own times; at the latest as a receiver may reckon it, its stalls
// and naps taken for the line's time). Ways with the same count are merged.
class PollSpan
{
public:
    explicit PollSpan(Span start) : ways_{{0, start}}, last_(start) {}

    // Characters that came within `when`; a receiver may date them up to
    // `slack` earlier or later. False once the reader has surely ended the
    // block before them.
    bool arrive(Span when, nanoseconds slack)
    {
        std::vector<Way> next;
        for (const Way& w : ways_)
        {
            const int least = emptyReads(when.lo - slack - w.read.hi);
            const int most = emptyReads(when.hi - w.read.lo);
            for (int k = least; k <= most; ++k)
            {
                if (w.empty + k > kEmptyAllowed)
                {
                    ends(w);
                    break;
                }
                // Taken at once in a read, or when the read after the pause
                // it came in begins; never later than that pause's end.
                const Time lo = std::max(when.lo, w.read.lo + k * kCycle);
                const Time hi =
                    std::min(std::max(when.hi, w.read.hi + k * kCycle), when.hi + kReceivePause) +
                    slack;
                merge(next, {w.empty + k, {lo, std::max(lo, hi)}});
            }
        }
        ways_ = std::move(next);
        if (ways_.empty())
            return false;
        last_ = read();
        return true;
    }
    // Nothing more comes: the block ends.
    void silence()
    {
        for (const Way& w : ways_)
            ends(w);
        ways_.clear();
    }

    // Where the current read began, over every way (the last known once ended).
    Span read() const
    {
        if (ways_.empty())
            return last_;
        Span s = ways_.front().read;
        for (const Way& w : ways_)
            s = {std::min(s.lo, w.read.lo), std::max(s.hi, w.read.hi)};
        return s;
    }
    // Empty reads, the way that ended counting one past those allowed.
    int least() const
    {
        int n = ended() ? kEmptyAllowed + 1 : 0;
        for (std::size_t i = 0; i < ways_.size(); ++i)
            n = i == 0 ? ways_[i].empty : std::min(n, ways_[i].empty);
        return n;
    }
    int most() const
    {
        int n = mayEnd_ ? kEmptyAllowed + 1 : 0;
        for (const Way& w : ways_)
            n = std::max(n, w.empty);
        return n;
    }
    // Whether the block may have ended, or surely has, and when.
    bool mayHaveEnded() const { return mayEnd_; }
    bool ended() const { return ways_.empty(); }
    Span end() const { return end_; }

private:
    struct Way
    {
        int empty;
        Span read;
    };

    static void merge(std::vector<Way>& ways, const Way& w)
    {
        for (Way& x : ways)
            if (x.empty == w.empty)
            {
                x.read = {std::min(x.read.lo, w.read.lo), std::max(x.read.hi, w.read.hi)};
                return;
            }
        ways.push_back(w);
    }
    // The read that ends the block is the (kEmptyAllowed + 1)th empty one;
    // at the latest its pause follows.
    void ends(const Way& w)
    {
        const Span e{w.read.lo + (kEmptyAllowed - w.empty) * kCycle + kReadTimeout,
                     w.read.hi + (kEmptyAllowed - w.empty) * kCycle + kCycle};
        end_ = mayEnd_ ? Span{std::min(end_.lo, e.lo), std::max(end_.hi, e.hi)} : e;
        mayEnd_ = true;
    }

    std::vector<Way> ways_;
    Span last_;
    bool mayEnd_ = false;
    Span end_{};
};

// What that reader makes of the characters from `from` on, whatever their
// times: accepted or refused at a character, or not yet decided.
struct Decoded
{
    enum End
    {
        accepted,
        refused,
        open
    } end = open;
    std::size_t at = 0; // the deciding character
    unsigned index = 0; // bytes stored
    std::array<unsigned char, 256> buffer{};
};

Decoded decode(const std::vector<unsigned char>& in, std::size_t from, unsigned short expected)
{
    enum
    {
        stx,
        length,
        number,
        data,
        crc,
    } state = stx;
    Decoded d;
    unsigned value = 0, digits = 0, size = 0;
    int high = -1;
    const auto decide = [&](Decoded::End end, std::size_t i)
    {
        d.end = end;
        d.at = i;
        return d;
    };
    for (std::size_t i = from; i < in.size(); ++i)
    {
        const unsigned char c = in[i];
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
            else if (d.index >= size)
                return decide(Decoded::refused, i);
            else
            {
                d.buffer[d.index++] = static_cast<unsigned char>((high << 4) | (c & 0x0F));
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
                    return decide(Decoded::refused, i);
                state = number;
            }
            else if (state == number)
            {
                if (value != expected)
                    return decide(Decoded::refused, i);
                state = data;
            }
            else
                return decide(value == SimController::crc(d.buffer.data(), size) ? Decoded::accepted
                                                                                 : Decoded::refused,
                              i);
            value = 0;
        }
    }
    return d;
}

// ---------------------------------------------------------------------------
// The peer's plan for a block it sends.

// A wait before the peer's next characters: a plain pause, or one aimed at
// `reads` empty reads of the reader, its characters coming mid-way in a
// read (aim 0, `by` off the middle), just past the end of the last empty
// read (1), or just before the end of the next (2), `by` from that end.
struct Gap
{
    milliseconds fixed{-1};
    int reads = 0;
    int aim = 0;
    milliseconds by{0};
};

// A stop of the receiving thread in the first piece sent once the block has
// cost `reads` empty reads, after `after` of its characters; that piece at
// the wire's pace when `paced`.
struct StopAt
{
    int reads;
    std::size_t after;
    milliseconds length;
    bool paced;
};

struct Plan
{
    Gap beforeStx{milliseconds(0)};
    milliseconds trickle{0};       // noise before STX this often (0: none),
    int trickleTo = 0;             // until this many empty reads,
    milliseconds trickleOn{0};     // and this much longer where the block ended
    std::vector<std::size_t> cuts; // the frame's pieces end there
    std::vector<Gap> gaps;         // before each piece (the first: after DLE)
    std::vector<bool> paced;       // each piece at the wire's pace or at once
    std::size_t burst = 1;
    int target = -1; // empty reads the block is taken to; the aims adapt
    std::vector<StopAt> stops;
    std::string name; // for the report
};

// How long after the reader's current read began the next characters come.
nanoseconds aimed(int reads, const Gap& g)
{
    if (reads == 0)
        return g.aim == 2 ? nanoseconds(kReadTimeout - g.by) : nanoseconds(g.by);
    const nanoseconds end = kReadTimeout + (reads - 1) * kCycle; // the last empty one's
    switch (g.aim)
    {
    case 1:
        return end + g.by;
    case 2:
        return end + kCycle - g.by;
    default:
        return end + kCycle / 2 + g.by;
    }
}

// The controller sending its card ("TC\r"), block by block as planned.
class Sender
{
public:
    Sender(int fd, Line& line, const std::atomic<bool>& stop,
           const std::array<std::atomic<int64_t>, 8>& starts, pthread_t receiver,
           std::deque<Stop>& stops, unsigned seed)
        : fd_(fd), line_(line), stop_(stop), starts_(starts), receiver_(receiver), stops_(stops),
          rng_(seed)
    {
    }

    // Blocks [first, 8).
    void card(const SimController::Image& image, const std::vector<Plan>& plans, std::size_t first)
    {
        if (!awaitByte(fd_, stop_, '\r'))
            return;
        for (std::size_t k = first; k < 8 && !stop_; ++k)
        {
            const unsigned char* data = image.data() + 256 * k;
            if (!block(plans[k],
                       SimController::frame(data, 256, 256, uint16_t(k),
                                            SimController::crc(data, 256)),
                       k))
                return;
        }
    }

private:
    // One block; false once the receiver refused it or went quiet.
    bool block(const Plan& plan, const std::string& frame, std::size_t k)
    {
        const Time waited = Clock::now();
        while (starts_[k].load() == 0)
        {
            if (stop_ || Clock::now() - waited > std::chrono::seconds(10))
                return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        model_.emplace(Span{at(starts_[k].load()), at(starts_[k].load())});
        fed_ = line_.writes().size();
        stopped_ = 0;
        if (plan.trickle.count() > 0 && !trickle(plan))
            return false;
        const std::size_t pieces = plan.cuts.size() + 1;
        wait(plan.beforeStx, plan.target, pieces + 1);
        line_.put(std::string(1, char(STX)), true);
        if (readByte(fd_, stop_, std::chrono::seconds(10)) != DLE)
            return false;
        std::size_t from = 0;
        for (std::size_t i = 0; i < pieces && !stop_; ++i)
        {
            const std::size_t to = i < plan.cuts.size() ? plan.cuts[i] : frame.size();
            wait(plan.gaps[i], plan.target, pieces - i);
            piece(plan, i, frame.substr(from, to - from));
            from = to;
        }
        return readByte(fd_, stop_, kReceiveBound + std::chrono::seconds(5)) == DLE;
    }

    // Noise before STX, until the reader has spent `trickleTo` empty reads
    // (and `trickleOn` more where that ended the block; 15 s at most); false
    // once the receiver refused.
    bool trickle(const Plan& plan)
    {
        static const unsigned char noise[] = {'0', '5', '?', 'p', ETX, DLE, NAK, 0x7F, 0xFF};
        const Time began = Clock::now();
        std::optional<Time> ended;
        for (;;)
        {
            follow();
            if (model_->ended() && !ended)
                ended = Clock::now();
            if (model_->least() >= plan.trickleTo &&
                (!ended || Clock::now() - *ended >= plan.trickleOn))
                return true;
            if (stop_)
                return false;
            if (Clock::now() - began > std::chrono::seconds(15))
                return true;
            const auto jitter = milliseconds(long(rng_() % 21) - 10);
            const Time next = Clock::now() + plan.trickle + jitter;
            pollfd p{fd_, POLLIN, 0};
            while (Clock::now() < next)
            {
                const auto left = std::chrono::duration_cast<milliseconds>(next - Clock::now());
                if (::poll(&p, 1, int(std::max<long>(0, left.count()))) > 0)
                    return false; // the receiver's NAK
            }
            line_.put(std::string(1, char(noise[rng_() % sizeof noise])), true, true);
        }
    }

    // The reader's state on the times of what was sent so far.
    void follow()
    {
        const std::vector<Write>& w = line_.writes();
        for (; fed_ < w.size(); ++fed_)
            model_->arrive({w[fed_].returned, w[fed_].returned}, nanoseconds(0));
    }

    // Waits as `g` says. With a `target` of empty reads for the block, an
    // aimed wait spends no more than is left of it, and the last of `left`
    // waits all that is left.
    void wait(const Gap& g, int target, std::size_t left)
    {
        if (g.fixed.count() >= 0)
        {
            std::this_thread::sleep_for(g.fixed);
            return;
        }
        follow();
        int reads = g.reads;
        if (target >= 0)
        {
            const int rest = std::max(0, target - model_->most());
            reads = left <= 1 ? rest : std::min(rest, reads);
        }
        std::this_thread::sleep_until(model_->read().lo + aimed(reads, g));
    }

    void piece(const Plan& plan, std::size_t i, const std::string& chars)
    {
        follow();
        std::vector<const StopAt*> due;
        bool paced = plan.paced[i];
        for (std::size_t n = 0; n < plan.stops.size(); ++n)
            if (!(stopped_ & (1u << n)) && model_->most() >= plan.stops[n].reads)
            {
                stopped_ |= 1u << n;
                due.push_back(&plan.stops[n]);
                paced = paced || plan.stops[n].paced;
            }
        const auto stopsUpTo = [&](std::size_t written)
        {
            for (const StopAt*& s : due)
                if (s != nullptr && s->after <= written)
                {
                    stopReceiver(s->length);
                    s = nullptr;
                }
        };
        if (paced)
            line_.paced(chars, plan.burst, stopsUpTo);
        else
            line_.put(chars, true);
        stopsUpTo(SIZE_MAX);
    }

    void stopReceiver(milliseconds length)
    {
        Stop& s = stops_.emplace_back();
        s.length = length;
        s.made.store(true, std::memory_order_release);
        sigval v{};
        v.sival_ptr = &s;
        pthread_sigqueue(receiver_, stopSignal(), v);
    }

    int fd_;
    Line& line_;
    const std::atomic<bool>& stop_;
    const std::array<std::atomic<int64_t>, 8>& starts_;
    pthread_t receiver_;
    std::deque<Stop>& stops_;
    std::mt19937 rng_;
    std::optional<PollSpan> model_;
    std::size_t fed_ = 0;
    unsigned stopped_ = 0; // the plan's stops made so far
};

int nibbles(const std::string& s, std::size_t at, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 4) | (s[at + std::size_t(i)] & 0x0F);
    return v;
}

// The controller receiving a card ("RC\r"), blocks [first, 8). Counts the
// blocks it accepted.
int receiveCard(int fd, Line& line, const SimController::Image& card, int first,
                const std::atomic<bool>& stop)
{
    if (!awaitByte(fd, stop, '\r'))
        return 0;
    int accepted = 0;
    for (int k = first; k < 8 && !stop; ++k)
    {
        if (!awaitByte(fd, stop, STX))
            return accepted;
        line.put(std::string(1, char(DLE)), false);
        std::string frame;
        while (frame.size() < kFrame)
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
        line.put(std::string(1, char(good ? DLE : NAK)), false);
        if (!good)
            return accepted;
        ++accepted;
    }
    return accepted;
}

// ---------------------------------------------------------------------------
// Judging.

// One block as the editor's side ran it.
struct BlockRun
{
    Time start, end;
    int rc = 0;
    unsigned short length = 0;
    CoreTimes before, after; // the calling thread's, at start and end
};

struct Outcome
{
    bool finding = false;
    bool timeOnly = false; // it rests on time alone
    std::size_t block = 0;
    std::string what;
    nanoseconds longest{0}; // the longest block
    int atLimit = 0;        // blocks judged firmly at 20 or more empty reads
};

Outcome found(bool timeOnly, std::size_t block, const std::string& what)
{
    Outcome o;
    o.finding = true;
    o.timeOnly = timeOnly;
    o.block = block;
    o.what = "block " + std::to_string(block) + " " + what;
    return o;
}

// The reader's verdict on one block, judged on what was measured.
struct Reference
{
    enum Verdict
    {
        accept,
        refuse,
        unclear
    } verdict = unclear;
    Span answer{};       // when it answers, at the earliest and the latest
    nanoseconds late{0}; // what the receiver may add to the latest: its stalls since, a nap
    Decoded frame;
    int least = 0, most = 0; // empty reads
};

// `from`: the block's first character; `b`: the block as run.
Reference referee(const Line& line, const std::deque<Stop>& stops, std::size_t from,
                  const BlockRun& b, unsigned short expected)
{
    Reference r;
    r.frame = decode(line.bytes(), from, expected);
    const std::vector<Write>& w = line.writes();
    PollSpan polls({b.start, b.start});
    nanoseconds handover{0}, nap{0};
    // The receiver's naps at their longest: one may begin whenever it has
    // read, and lasts a nap, or while the line keeps the wire's rate up to
    // the frame's wire time; never past what the frame still needs on the
    // wire then. What comes meanwhile it reads when the nap ends.
    const std::size_t frameEnd = r.frame.end != Decoded::open ? r.frame.at : from + kFrame;
    bool napping = false, pacedLast = false;
    Span napSpan{};
    Time lastCame = b.start;
    const auto napFrom = [&](Time t, std::size_t i)
    {
        std::size_t got = i;
        while (got + 1 < w.size() && w[got + 1].returned <= t)
            ++got;
        const std::size_t past = w[got].first + w[got].count;
        const nanoseconds rest =
            frameEnd >= past ? long(frameEnd - past + 1) * kCharTime : nanoseconds(0);
        return Span{t, t + std::min<nanoseconds>(pacedLast ? kFrameTime : kNap, rest)};
    };
    // The receiver's core times sampled after the write before.
    Time sampledAt = b.start;
    CoreTimes sampled = b.before;
    bool decided = false;
    // The frame's last character on the line: an answer may come as soon as
    // it is there, however late the reader would have read it.
    Time lastByte = b.end;
    for (std::size_t i = 0; i < w.size(); ++i)
    {
        if (w[i].first + w[i].count <= from)
            continue;
        if (w[i].handover.count() >= 0)
            handover = std::max(handover, w[i].handover);
        // It may have slept through their arrival.
        while (napping && napSpan.hi <= w[i].began)
        {
            napping = lastCame >= napSpan.lo && napSpan.hi > napSpan.lo;
            if (napping)
                napSpan = napFrom(napSpan.hi, i - 1);
        }
        nap = napping ? napSpan.hi - w[i].began : nanoseconds(0);
        // Its stalls from the write before to the one after.
        const bool nextIn = i + 1 < w.size() && w[i + 1].sampled <= b.end;
        const Time upTo = nextIn ? w[i + 1].sampled : b.end;
        const CoreTimes upper = nextIn ? w[i + 1].receiver : b.after;
        const nanoseconds stall = took(sampled, upper) + stopped(stops, sampledAt, upTo);
        if (!polls.arrive({w[i].began, w[i].returned + handover}, nap + stall))
            break;
        if (r.frame.end != Decoded::open && r.frame.at < w[i].first + w[i].count)
        {
            decided = true;
            lastByte = w[i].began;
            break;
        }
        sampledAt = w[i].sampled;
        sampled = w[i].receiver;
        lastCame = w[i].began;
        pacedLast = w[i].paced;
        if (!napping)
        {
            napping = true;
            napSpan = napFrom(w[i].returned, i);
        }
    }
    if (!decided && !polls.ended())
        polls.silence();
    r.late = took(sampled, b.after) + stopped(stops, sampledAt, b.end) + nap;
    r.least = polls.least();
    r.most = polls.most();
    const Span taken = polls.read();
    if (polls.ended())
    {
        r.verdict = Reference::refuse;
        r.answer = polls.end();
    }
    else
    {
        r.verdict = r.frame.end == Decoded::refused ? Reference::refuse
                    : polls.mayHaveEnded()          ? Reference::unclear
                                                    : Reference::accept;
        const Time first = std::min(taken.lo, lastByte);
        r.answer = {polls.mayHaveEnded() ? std::min(polls.end().lo, first) : first, taken.hi};
    }
    return r;
}

// Empty reads, as a range.
std::string reads(const Reference& r)
{
    return r.least == r.most ? std::to_string(r.least)
                             : std::to_string(r.least) + " to " + std::to_string(r.most);
}

// Checks one block read; a finding, or none.
Outcome judgeRead(const Reference& r, const BlockRun& b, std::size_t k, const unsigned char* data,
                  const std::deque<Stop>& stops)
{
    const bool accepted = b.rc == 1;
    const auto after = [&](Time t) { return std::to_string(ms(t - b.start)) + " ms"; };
    const std::string said =
        std::string(accepted ? "accepted" : "refused") + " after " + after(b.end);
    if (r.verdict != Reference::unclear && accepted != (r.verdict == Reference::accept))
        return found(false, k,
                     said + ", the reader " +
                         (r.verdict == Reference::accept ? "accepts" : "refuses") + " it after " +
                         after(r.answer.lo) + " to " + after(r.answer.hi) + " (" + reads(r) +
                         " empty reads)");
    if (accepted && (b.length != r.frame.index ||
                     std::memcmp(data, r.frame.buffer.data(), r.frame.buffer.size()) != 0))
        return found(false, k,
                     "accepted " + std::to_string(b.length) + " bytes other than the reader's " +
                         std::to_string(r.frame.index));
    if (b.end < r.answer.lo)
        return found(true, k,
                     said + ", before the reader's verdict at " + after(r.answer.lo) + " (" +
                         reads(r) + " empty reads)");
    if (b.end > r.answer.hi + r.late)
        return found(true, k,
                     said + ", the reader's verdict came by " + after(r.answer.hi) +
                         " and the receiver's stalls since add " + std::to_string(ms(r.late)) +
                         " ms (" + reads(r) + " empty reads)");
    const nanoseconds bound =
        kReceiveBound + took(b.before, b.after) + stopped(stops, b.start, b.end);
    if (b.end - b.start > bound)
        return found(true, k,
                     "took " + after(b.end) + ", bound " + std::to_string(ms(bound)) + " ms");
    return {};
}

// Reads or writes blocks [first, end) of the card (a replay needs only one).
Outcome exchange(bool read, const SimController::Image& card, std::vector<Mutation> mutations,
                 const std::vector<Plan>& plans, std::size_t first, std::size_t end, unsigned seed)
{
    fixtures::PtyPair pty;
    Handover handover;
    const CoreClock self;
    std::atomic<bool> stop{false};
    std::array<std::atomic<int64_t>, 8> starts{};
    std::deque<Stop> stops;
    Line line(pty.master(), std::move(mutations), first * (read ? 1 + kFrame : 2), &self,
              &handover);
    int accepted = 0;
    Sender sender(pty.master(), line, stop, starts, pthread_self(), stops, seed);
    std::thread peer(
        [&]
        {
            if (read)
                sender.card(card, plans, first);
            else
                accepted = receiveCard(pty.master(), line, card, int(first), stop);
        });

    uint32_t handle = 0;
    if (!ser_pb_init(pty.slavePath().c_str(), &handle))
    {
        stop = true;
        peer.join();
        return found(false, 0, "cannot open " + pty.slavePath());
    }
    // A read fills zeroes; a write sends the card.
    unsigned char image[8][256] = {};
    if (!read)
        std::memcpy(image, card.data(), sizeof image);

    ser_pb_cmd(handle, read ? "TC\r" : "RC\r");
    std::vector<BlockRun> runs;
    bool ok = true;
    for (auto k = static_cast<unsigned short>(first); k < end && ok; ++k)
    {
        BlockRun b;
        b.before = self.now();
        b.start = Clock::now();
        starts[k] = b.start.time_since_epoch().count();
        unsigned short length = 256;
        b.rc = read ? ser_pb_rx_block(handle, image[k], &length, &k)
                    : ser_pb_tx_block(handle, image[k], 256, k);
        b.end = Clock::now();
        b.after = self.now();
        b.length = length;
        ok = b.rc == 1 && (!read || length == 256);
        runs.push_back(b);
    }
    ser_pb_term(handle);
    stop = true;
    peer.join();

    Outcome out;
    for (const BlockRun& b : runs)
        out.longest = std::max(out.longest, b.end - b.start);
    const auto keep = [&](Outcome o)
    {
        o.longest = out.longest;
        return o;
    };
    if (!read)
    {
        // The sender's own waits; beyond them, what the machine took.
        for (std::size_t k = first; k < first + runs.size(); ++k)
        {
            const BlockRun& b = runs[k - first];
            const nanoseconds bound = kSendBound + took(b.before, b.after);
            if (b.end - b.start > bound)
                return keep(found(
                    true, k,
                    "took " + std::to_string(ms(b.end - b.start)) + " ms, bound " +
                        std::to_string(ms(bound)) + " ms (the thread ran " +
                        std::to_string(ms(b.after.ran - b.before.ran)) + " ms and waited " +
                        std::to_string(ms(b.after.waited - b.before.waited)) + " ms for a core)"));
        }
        if (ok && first == 0 && runs.size() == 8 && (line.changed() || accepted != 8))
            return keep(found(false, 7,
                              "write succeeded though the controller took " +
                                  std::to_string(accepted) + " blocks"));
        return out;
    }
    std::size_t from = 0;
    for (std::size_t k = first; k < first + runs.size(); ++k)
    {
        const BlockRun& b = runs[k - first];
        const Reference r = referee(line, stops, from, b, static_cast<unsigned short>(k));
        Outcome o = judgeRead(r, b, k, image[k], stops);
        if (o.finding)
        {
            o.what += " [" + plans[k].name + "]";
            return keep(o);
        }
        if (r.verdict != Reference::unclear &&
            (r.verdict == Reference::accept ? r.most : r.least) >= kPolls)
            ++out.atLimit;
        from = r.frame.at + 1;
    }
    if (ok && first == 0 && runs.size() == 8 && std::memcmp(image, card.data(), sizeof image) != 0)
        return keep(found(false, 7, "read succeeded on a corrupted card"));
    return out;
}

// ---------------------------------------------------------------------------
// What an iteration does.

// The peer's stream: STX and a 525-byte frame per block (read); DLE, DLE per block (write).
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
// read's end on either side.
Gap aimedGap(std::mt19937& rng, int reads)
{
    Gap g;
    g.reads = reads;
    g.aim = int(pick(rng, 3));
    g.by = g.aim == 0 ? milliseconds(long(pick(rng, 81)) - 40)
                      : milliseconds(3 + long(pick(rng, pick(rng, 4) == 0 ? 98 : 38)));
    return g;
}

// A block sent the usual way: up to four pieces, pauses of no empty read (up
// to 60 ms), sometimes of one (200 to 300 ms) or two (420 to 500 ms), or
// aimed just short of a read time-out or just past it.
Plan quick(std::mt19937& rng)
{
    Plan p;
    p.name = "quick";
    const bool wire = pick(rng, 2) == 0;
    p.burst = 1 + pick(rng, 16);
    const std::size_t pieces = 1 + pick(rng, 5);
    p.cuts = cuts(rng, pieces);
    p.gaps.push_back(Gap{milliseconds(0)});
    for (std::size_t i = 0; i + 1 < pieces; ++i)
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
    p.paced.assign(pieces, wire);
    return p;
}

// A block taken to the poll limit: `target` empty reads in all (20 to 23),
// spent before STX (in silence, or between noise, sometimes on past where
// the block ends), in pauses within the frame, or both. Its pieces come
// mostly at once, so that the receiver can see each arrival as it comes.
Plan limit(std::mt19937& rng)
{
    static const int targets[] = {20, 21, 21, 21, 22, 22, 22, 23};
    Plan p;
    p.target = targets[pick(rng, 8)];
    p.burst = 1 + pick(rng, 16);
    const std::size_t kind = pick(rng, 20);
    int before = 0; // empty reads meant before STX
    if (kind < 10)
        before = pick(rng, 3) == 0 ? int(pick(rng, std::size_t(p.target) + 1)) : 0;
    else if (kind < 13)
        before = p.target;
    else
    {
        p.trickle = milliseconds(125 + pick(rng, 136));
        p.trickleTo = p.target - int(pick(rng, 3));
        if (kind >= 17)
        {
            p.trickleTo = kEmptyAllowed + 1;
            p.trickleOn = milliseconds(300 + pick(rng, 3001));
        }
    }
    p.beforeStx = aimedGap(rng, before);
    const auto rest = std::size_t(std::max(0, p.target - before));
    const std::size_t pieces =
        kind < 10 ? 1 + std::min<std::size_t>(24, rest / 2 + pick(rng, rest / 2 + 4))
                  : 1 + pick(rng, 3);
    p.cuts = cuts(rng, pieces);
    // The first piece no sooner than a nap after STX; then aimed pauses.
    Gap first = aimedGap(rng, pick(rng, 3) == 0 ? 1 : 0);
    if (first.reads == 0)
    {
        first.aim = 2;
        first.by = milliseconds(3 + pick(rng, 15));
    }
    p.gaps.push_back(first);
    for (std::size_t i = 0; i + 1 < pieces; ++i)
        p.gaps.push_back(aimedGap(rng, pick(rng, 5) == 0 ? 2 : pick(rng, 6) == 0 ? 0 : 1));
    for (std::size_t i = 0; i < pieces; ++i)
        p.paced.push_back(pick(rng, 4) == 0);
    // Stops of the receiving thread once the block is at its target, mostly
    // while characters come: more often where the reader accepts.
    if (pick(rng, 3) < (p.target <= kEmptyAllowed ? 2u : 1u))
        for (std::size_t n = 1 + pick(rng, 2); n > 0; --n)
            p.stops.push_back(
                {p.target, pick(rng, 64), milliseconds(120 + pick(rng, 181)), pick(rng, 3) != 0});
    p.name = "to " + std::to_string(p.target) + " empty reads: " + std::to_string(before) +
             " before STX, " + std::to_string(pieces) + " pieces" +
             (p.trickle.count() > 0 ? ", noise every " + std::to_string(p.trickle.count()) + " ms" +
                                          (p.trickleOn.count() > 0 ? " past the end" : "")
                                    : "") +
             (p.stops.empty() ? "" : ", " + std::to_string(p.stops.size()) + " stops");
    return p;
}

// One iteration: everything it does follows from the seed and its number.
// A replay runs only the block it checks.
Outcome iteration(unsigned seed, long n, bool& read, std::size_t first = 0, std::size_t end = 8)
{
    std::mt19937 rng(seed * 1000003u + unsigned(n));
    SimController::Image card;
    for (auto& b : card)
        b = static_cast<unsigned char>(rng());
    read = rng() % 2 == 0;
    std::vector<Mutation> m = mutations(rng, read);
    std::vector<Plan> plans;
    if (read)
    {
        // A third of the cards come clean; the limit's block comes before
        // (or at) the first one a mutation touches.
        if (pick(rng, 3) == 0)
            m.clear();
        std::size_t first = 7;
        for (const Mutation& x : m)
            first = std::min(first, x.at / (1 + kFrame));
        const std::size_t edge = pick(rng, 4) != 0 ? pick(rng, first + 1) : 8;
        for (std::size_t k = 0; k < 8; ++k)
            plans.push_back(k == edge ? limit(rng) : quick(rng));
    }
    Outcome o = exchange(read, card, m, plans, first, end, seed * 7919u + unsigned(n));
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
    struct sigaction stopping
    {
    };
    stopping.sa_sigaction = onStop;
    stopping.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&stopping.sa_mask);
    sigaction(stopSignal(), &stopping, nullptr);
    if (!CoreClock().known())
        std::fprintf(stderr,
                     "ser_pb: no schedstat here: the receiver's waits for a core go unseen\n");

    // The work: the regressions of a folder, or iterations of one seed.
    std::vector<std::pair<unsigned, long>> fixed;
    if (!replay.empty())
        fixed = regressions(replay);
    const auto began = Clock::now();
    const auto deadline = began + std::chrono::seconds(seconds < 0 ? 0 : seconds);
    std::atomic<long> next{0}, done{0}, counted{0}, noise{0}, limits{0};
    std::mutex report;
    std::shared_mutex alone;     // a replay runs with nothing beside it
    nanoseconds longest[2] = {}; // write, read; under `report`
    const auto elapsed = [&]
    { return std::chrono::duration<double>(Clock::now() - began).count(); };
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j)
        workers.emplace_back(
            [&]
            {
                for (;;)
                {
                    unsigned s = seed;
                    long n = 0;
                    bool read = false;
                    Outcome o;
                    {
                        std::shared_lock<std::shared_mutex> beside(alone);
                        const long k = next++;
                        n = k;
                        if (!replay.empty())
                        {
                            if (k >= long(fixed.size()))
                                return;
                            std::tie(s, n) = fixed[std::size_t(k)];
                        }
                        else if (iterations >= 0 ? k >= iterations : Clock::now() >= deadline)
                            return;
                        o = iteration(s, n, read);
                        ++done;
                    }
                    {
                        std::lock_guard<std::mutex> lock(report);
                        longest[read] = std::max(longest[read], o.longest);
                        limits += o.atLimit;
                    }
                    if (!o.finding)
                        continue;
                    const std::string first = o.what;
                    std::string again;
                    if (o.timeOnly)
                    {
                        // Again alone, up to three times: one pass makes it noise.
                        std::unique_lock<std::shared_mutex> only(alone);
                        for (int t = 1; t <= 3 && o.finding && o.timeOnly; ++t)
                        {
                            bool r = false;
                            const Outcome a = iteration(s, n, r, o.block, o.block + 1);
                            again += "; again: " + (a.finding ? a.what : std::string("passed"));
                            if (!a.finding || !a.timeOnly)
                                o = a.finding ? a : Outcome{};
                        }
                    }
                    std::lock_guard<std::mutex> lock(report);
                    if (!o.finding)
                    {
                        ++noise;
                        std::fprintf(
                            stderr,
                            "ser_pb: noise in iteration %ld of seed %u (%s) at %.1f s: %s%s\n", n,
                            s, read ? "read" : "write", elapsed(), first.c_str(), again.c_str());
                        continue;
                    }
                    ++counted;
                    std::fprintf(
                        stderr,
                        "ser_pb: finding in iteration %ld of seed %u (%s) at %.1f s: %s%s\n", n, s,
                        read ? "read" : "write", elapsed(), o.what.c_str(), again.c_str());
                    if (!findings.empty())
                        std::ofstream(findings + "/" + std::to_string(s) + "-" + std::to_string(n))
                            << s << " " << n << "\n";
                }
            });
    for (std::thread& t : workers)
        t.join();
    std::fprintf(
        stderr,
        "ser_pb: %ld executions, %ld findings, %ld noise; %ld blocks judged at the poll "
        "limit; the longest block: read %ld ms, write %ld ms of %ld and the machine's share\n",
        done.load(), counted.load(), noise.load(), limits.load(), ms(longest[1]), ms(longest[0]),
        ms(kSendBound));
    return counted ? 1 : 0;
}
