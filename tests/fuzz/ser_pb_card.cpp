// The block protocol's card transfers against a hostile controller on a
// pseudo-terminal: a bounded mutation loop with a fixed seed. Each iteration
// reads or writes one card through the editor's port while the controller,
// which otherwise plays its part well, mutates the bytes it sends (a byte
// changed, dropped, added or doubled, or silence from some byte on).
//
// Reading, the controller sends each frame in pieces cut at any offset, at
// the wire's pace (bursts of up to 16 characters, each once its last
// character would be whole at 9600 baud) or all at once, with pauses
// between them, some noise before STX, and in some blocks stops of the
// receiving thread (a signal whose handler sleeps) while characters come.
//
// What only the real port shows, judged without the clock: a block read
// that is accepted holds exactly what the protocol takes from the
// controller's bytes, whatever their times (so a read never succeeds on a
// corrupted card); a write never succeeds when a byte the controller
// answered with was changed or it refused a block; no block hangs (each
// ends within twice what the receiver or the sender may take, and 10 s).
// When a block is accepted or refused, and when it answers, the block
// harness on virtual time judges (ser_pb_blocks.cpp).
//
//   fuzz_ser_pb_card [--iterations N | --seconds S] [--seed S] [--jobs J]
//                    [--findings DIR]
//   fuzz_ser_pb_card --replay DIR
// prints executions and findings; the exit code is 1 on a finding. A finding
// is its seed and iteration number: as a file "seed number" in DIR it is
// replayed by --replay DIR. J: by default the CPUs of the process's affinity
// mask; run-fuzz passes what scripts/usable-cpus counts, the tests three
// times that, at most eight (an exchange mostly waits on the wire's time).
#include "fuzz/ser_pb_card_exchange.hpp"
#include "fuzz/ser_pb_card_peer.hpp"
#include "fuzz/ser_pb_options.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace
{

using namespace serpb;

unsigned affinityCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1u, unsigned(CPU_COUNT(&set)))
                                                       : 1;
}

// The iterations that the workers share, and what they found.
class Run
{
public:
    explicit Run(const Options& o)
        : o_(o), fixed_(o.replay.empty() ? decltype(fixed_){} : regressions(o.replay)),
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
            const Outcome o = iteration(s, n, read);
            ++done_;
            if (o.finding)
                report(s, n, read, o);
        }
    }
    int summary() const
    {
        std::fprintf(stderr, "ser_pb_card: %ld executions, %ld findings\n", done_.load(), counted_);
        return counted_ ? 1 : 0;
    }

private:
    bool next(unsigned& s, long& n)
    {
        const long k = next_++;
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
    void report(unsigned s, long n, bool read, const Outcome& o)
    {
        std::lock_guard<std::mutex> lock(report_);
        ++counted_;
        std::fprintf(stderr, "ser_pb_card: finding in iteration %ld of seed %u (%s): %s\n", n, s,
                     read ? "read" : "write", o.what.c_str());
        if (!o_.findings.empty())
            std::ofstream(o_.findings + "/" + std::to_string(s) + "-" + std::to_string(n))
                << s << " " << n << "\n";
    }

    const Options& o_;
    const std::vector<std::pair<unsigned, long>> fixed_;
    const Time began_ = Clock::now();
    const Time deadline_;
    std::atomic<long> next_{0}, done_{0};
    std::mutex report_; // guards what follows and the output
    long counted_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options o = parse(argc, argv, 100);
    if (o.jobs == 0)
        o.jobs = affinityCpus();
    // The protocol reports every block on standard output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    handleStops();
    Run run(o);
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < o.jobs; ++j)
        workers.emplace_back([&run] { run.work(); });
    for (std::thread& t : workers)
        t.join();
    return run.summary();
}
