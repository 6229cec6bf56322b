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
// sent), some a few milliseconds short of a read's end, some just past it,
// some in the middle of a read, until the block has cost 20, 21, 22 or 23
// empty reads. In some blocks it also stops the receiving thread for a
// moment (a signal whose handler sleeps) while characters keep coming.
//
// Oracle, reading (ser_pb_reference, ser_pb_judge): every block is judged
// against a reader of one character at a time (fixtures/PollReader), fed
// the characters at the times the peer wrote them, known within what was
// measured (when each write began and returned, and how long the kernel
// then took to hand a byte across). The receiver declares one nap (100 ms)
// beyond that reader: it may accept where the reader refuses only if the
// reader accepts with the gaps shortened by one nap in all; it refuses no
// later than a nap past the reader (or than the reader lenient by that
// nap); it answers an accepted frame as soon as its last character is
// there, a nap later where the line paused. Beyond that, a finding counts
// unless what the machine measurably did explains it: the receiving
// thread's run time, its waits for a core, its stops (taken as that much
// more in all, either way); one so explained is printed and not counted.
// An accepted block holds exactly the bytes that reader stores.
//
// Writing: a write never succeeds when a byte the peer answered with was
// changed from its DLE or the peer refused a block. A block ends within the
// sender's longest exchange (its own characters on the wire, two reads that
// end with an answer and 21 empty polls) and what the machine took.
//
//   fuzz_ser_pb [--iterations N | --seconds S] [--seed S] [--jobs J]
//               [--findings DIR] [--plant NAME]
//   fuzz_ser_pb --replay DIR
// prints executions and findings; the exit code is 1 on a finding. A finding
// is its seed and iteration number: as a file "seed number" in DIR it is
// replayed by --replay DIR. J: by default the CPUs of the process's affinity
// mask; run-fuzz passes what scripts/usable-cpus counts (its control
// group's quota too), the tests three times that, at most eight. With a
// plant (ser_pb_plants) only cards are read, each by that receiver, and the
// exit code is 0 once its fault was found (the plain reader: when none was).
#include "fuzz/ser_pb_exchange.hpp"

#include <model/ser_pb.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{

using namespace serpb;

struct Options
{
    long iterations = -1, seconds = -1;
    unsigned seed = 1, jobs = affinityCpus();
    std::string replay, findings, plant;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i], value = argv[i + 1];
        const long v = std::strtol(value.c_str(), nullptr, 10);
        if (arg == "--iterations")
            o.iterations = v;
        else if (arg == "--seconds")
            o.seconds = v;
        else if (arg == "--seed")
            o.seed = unsigned(v);
        else if (arg == "--jobs")
            o.jobs = unsigned(std::max(1L, v));
        else if (arg == "--replay")
            o.replay = value;
        else if (arg == "--findings")
            o.findings = value;
        else if (arg == "--plant")
            o.plant = value;
    }
    if (o.iterations < 0 && o.seconds < 0)
        o.iterations = 100;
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

// The iterations that the workers share, and what they found.
class Run
{
public:
    Run(const Options& o, const Plant* p)
        : o_(o), plant_(p), fixed_(o.replay.empty() ? decltype(fixed_){} : regressions(o.replay)),
          deadline_(began_ + std::chrono::seconds(std::max(0L, o.seconds)))
    {
    }

    void work()
    {
        unsigned s = 0;
        long n = 0;
        while (next(s, n))
        {
            bool read = false;
            const Outcome o = iteration(s, n, read, plant_ ? plant_->receive : ser_pb_rx_block,
                                        plant_ != nullptr);
            ++done_;
            report(s, n, read, o);
        }
    }
    int summary() const;

private:
    bool next(unsigned& s, long& n)
    {
        const long k = next_++;
        if (caught_)
            return false;
        if (!o_.replay.empty())
        {
            if (k >= long(fixed_.size()))
                return false;
            std::tie(s, n) = fixed_[std::size_t(k)];
            return true;
        }
        s = o_.seed;
        n = k;
        return o_.iterations >= 0 ? k < o_.iterations : Clock::now() < deadline_;
    }
    // A finding of the kind the plant's fault makes.
    bool caught(const Outcome& o) const
    {
        if (plant_ == nullptr || !o.finding())
            return false;
        const unsigned kind = o.kind == Outcome::verdict ? Plant::verdict
                              : o.early                  ? Plant::early
                                                         : Plant::late;
        return (plant_->finds & kind) != 0;
    }
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - began_).count(); }
    void report(unsigned s, long n, bool read, const Outcome& o);

    const Options& o_;
    const Plant* plant_;
    const std::vector<std::pair<unsigned, long>> fixed_;
    const Time began_ = Clock::now();
    const Time deadline_;
    std::atomic<long> next_{0}, done_{0};
    std::atomic<bool> caught_{false};
    std::mutex report_; // guards what follows and the output
    long counted_ = 0, explained_ = 0, limits_ = 0;
    nanoseconds longest_[2] = {}; // write, read
};

void Run::report(unsigned s, long n, bool read, const Outcome& o)
{
    std::lock_guard<std::mutex> lock(report_);
    longest_[read] = std::max(longest_[read], o.longest);
    limits_ += o.atLimit;
    if (o.kind == Outcome::none)
        return;
    const bool counts = o.finding();
    (counts ? counted_ : explained_)++;
    std::fprintf(stderr, "ser_pb: %s in iteration %ld of seed %u (%s) at %.1f s: %s\n",
                 counts ? "finding" : "explained by the machine", n, s, read ? "read" : "write",
                 elapsed(), o.what.c_str());
    if (caught(o))
        caught_ = true;
    if (counts && !o_.findings.empty())
        std::ofstream(o_.findings + "/" + std::to_string(s) + "-" + std::to_string(n))
            << s << " " << n << "\n";
}

int Run::summary() const
{
    std::fprintf(stderr,
                 "ser_pb: %ld executions, %ld findings, %ld explained by the machine; %ld blocks "
                 "judged at the poll limit; the longest block: read %ld ms, write %ld ms of %ld "
                 "and the machine's share\n",
                 done_.load(), counted_, explained_, limits_, ms(longest_[1]), ms(longest_[0]),
                 ms(kSendBound));
    if (plant_ == nullptr || plant_->finds == Plant::none)
        return counted_ ? 1 : 0;
    std::fprintf(stderr, "ser_pb: plant %s (%s) %s\n", plant_->name, plant_->what,
                 caught_ ? "found" : "not found");
    return caught_ ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    const Plant* p = o.plant.empty() ? nullptr : plant(o.plant);
    if (!o.plant.empty() && p == nullptr)
    {
        std::fprintf(stderr, "ser_pb: no plant %s; there are %s\n", o.plant.c_str(),
                     plantNames().c_str());
        return 2;
    }
    // The protocol reports every block on standard output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    handleStops();
    if (!CoreClock().known())
        std::fprintf(stderr,
                     "ser_pb: no schedstat here: the receiver's waits for a core go unseen\n");
    Run run(o, p);
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < o.jobs; ++j)
        workers.emplace_back([&run] { run.work(); });
    for (std::thread& t : workers)
        t.join();
    return run.summary();
}
