/*
 * Measures what the machine gave a thread. `took` sums the change in run time and in waits for a
 * core, plus one timer slack per run. `CoreClock` reads schedstat for the thread that built it and
 * takes run time from its CPU clock. `stopThread` queues a signal that points at a `Stop` kept in
 * a deque. The handler, installed by `handleStops`, sleeps in the target thread and records when
 * it began and ended; `stopped` sums how much of a window those stops overlap. `Handover` times
 * one byte across a pseudo-terminal pair of its own.
 */
#include "fuzz/ser_pb_machine.hpp"

#include "fixtures/Schedstat.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

namespace serpb
{

namespace
{
// The timer slack of the calling thread: how late a sleep may end by itself.
nanoseconds timerSlack()
{
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    // prctl gives the slack in nanoseconds; a failure (negative) counts as no slack.
    return nanoseconds(slack > 0 ? slack : 0);
}

int stopSignal()
{
    // SIGRTMIN is evaluated at run time, so it cannot be a constant.
    return SIGRTMIN + 1;
}

int64_t monotonic()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void onStop(int, siginfo_t* info, void*)
{
    // errno is saved because the clock calls below may set it, and the interrupted thread must
    // find it unchanged.
    const int saved = errno;
    auto* stop = static_cast<Stop*>(info->si_value.sival_ptr);
    // This acquire pairs with the release in `stopThread`, so `length` is read as it was written.
    if (!stop->made.load(std::memory_order_acquire))
        return;
    const int64_t from = monotonic();
    // `from` is stored before the sleep, so `stopped` can count a stop still in progress.
    stop->from.store(from);
    const int64_t end = from + stop->length.count();
    timespec until{};
    until.tv_sec = time_t(end / 1'000'000'000);
    until.tv_nsec = long(end % 1'000'000'000);
    // An absolute deadline keeps retries after EINTR from lengthening the stop.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
    stop->to.store(monotonic());
    errno = saved;
}
} // namespace

nanoseconds took(const CoreTimes& from, const CoreTimes& to)
{
    // Read once, of whichever thread first calls `took`.
    static const nanoseconds slack = timerSlack();
    // For example, with run time up 3 ms, waits up 1 ms, runs up 2 and a 50 µs slack, the result
    // is 4.1 ms; a negative sum clamps to 0.
    return std::max<nanoseconds>(nanoseconds(0), (to.ran - from.ran) + (to.waited - from.waited) +
                                                     (to.runs - from.runs) * slack);
}

CoreClock::CoreClock() : fd_(int(fixtures::openSchedstat(::gettid())))
{
    if (pthread_getcpuclockid(pthread_self(), &cpu_) != 0)
        cpu_ = CLOCK_THREAD_CPUTIME_ID;
}

CoreClock::~CoreClock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

CoreTimes CoreClock::now() const
{
    if (fd_ < 0)
        return {};
    const fixtures::Schedstat s = fixtures::readSchedstat(fd_);
    // Without all three fields the times read zero, so `took` sees no share of the machine.
    if (s.fields != 3)
        return {};
    // The run time of schedstat lags while the thread runs; its CPU clock does not.
    uint64_t ran = s.ranNs;
    timespec cpu{};
    if (clock_gettime(cpu_, &cpu) == 0)
        ran = static_cast<uint64_t>(cpu.tv_sec) * 1'000'000'000ull +
              static_cast<uint64_t>(cpu.tv_nsec);
    return {nanoseconds(static_cast<int64_t>(ran)), nanoseconds(static_cast<int64_t>(s.waitedNs)),
            static_cast<long>(s.runs)};
}

void handleStops()
{
    struct sigaction stopping
    {
    };
    stopping.sa_sigaction = onStop;
    // SA_RESTART lets system calls that the stop interrupted in the receiver resume.
    stopping.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&stopping.sa_mask);
    sigaction(stopSignal(), &stopping, nullptr);
}

void stopThread(pthread_t thread, std::deque<Stop>& stops, milliseconds length)
{
    // Appending to a deque keeps the addresses of earlier elements, so the pointers carried by
    // earlier queued signals stay valid.
    Stop& s = stops.emplace_back();
    s.length = length;
    s.made.store(true, std::memory_order_release);
    sigval v{};
    v.sival_ptr = &s;
    pthread_sigqueue(thread, stopSignal(), v);
}

nanoseconds stopped(const std::deque<Stop>& stops, Time from, Time to)
{
    nanoseconds sum{0};
    for (const Stop& s : stops)
    {
        const Time a = at(s.from.load());
        // A stop not yet begun (from 0) is skipped; one not yet ended counts its full length. For
        // example, a stop from 10 to 60 ms within [40, 100] ms adds 20 ms.
        const Time b = s.to.load() != 0 ? at(s.to.load()) : a + s.length;
        if (s.from.load() != 0 && b > from && a < to)
            sum += std::min(b, to) - std::max(a, from);
    }
    return sum;
}

Handover::Handover()
    : far_(::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
}

Handover::~Handover()
{
    if (far_ >= 0)
        ::close(far_);
}

nanoseconds Handover::ask()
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

unsigned affinityCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Never less than 1, and 1 when the mask cannot be read.
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1u, unsigned(CPU_COUNT(&set)))
                                                       : 1;
}

} // namespace serpb
