// What the machine gave the receiving thread: its time on a core, its waits
// for one, its stops; how long the kernel takes to hand a byte across a
// pseudo-terminal; the CPUs of its affinity mask.
#pragma once
#include "fixtures/PtyPair.hpp"
#include "fuzz/ser_pb_common.hpp"

#include <atomic>
#include <deque>
#include <pthread.h>
#include <time.h>

namespace serpb
{

// Time on a core, time spent waiting for one, and how often it got one
// (each a wake-up that may have ended a sleep up to the timer slack late).
struct CoreTimes
{
    nanoseconds ran{0}, waited{0};
    long runs = 0;
};

// What the machine took of a thread between two readings beyond its own
// waits: its run time, its waits for a core, the timer's slack.
nanoseconds took(const CoreTimes& from, const CoreTimes& to);

// The core times of the thread that made it (schedstat), readable from any
// thread. Where the kernel keeps none they read 0, and stalls go unseen.
class CoreClock
{
public:
    CoreClock();
    ~CoreClock();
    CoreClock(const CoreClock&) = delete;
    CoreClock& operator=(const CoreClock&) = delete;

    bool known() const { return fd_ >= 0; }
    CoreTimes now() const;

private:
    int fd_ = -1;
    clockid_t cpu_{};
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

// Installs the stops' handler for the process.
void handleStops();
// Stops `thread` for `length`; the record goes to `stops`.
void stopThread(pthread_t thread, std::deque<Stop>& stops, milliseconds length);
// The time within [from, to] that the stops took.
nanoseconds stopped(const std::deque<Stop>& stops, Time from, Time to);

// How long the kernel takes now to hand a byte from a master to its slave,
// asked of a pair of its own (a pseudo-terminal hands bytes on in a worker).
class Handover
{
public:
    Handover();
    ~Handover();
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;

    nanoseconds ask();

private:
    fixtures::PtyPair pty_;
    int far_;
};

// The CPUs of this process's affinity mask (a quota of its control group
// not counted: scripts/usable-cpus counts that).
unsigned affinityCpus();

} // namespace serpb
