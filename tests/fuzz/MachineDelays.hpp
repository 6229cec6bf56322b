// What the machine took of a thread over a stretch of time, as the kernel
// measured it: the waits for a core of the thread that begins the stretch
// (fixtures::PathWaits, the rule of every timed path of the tests) and the
// time it was held while due to run (a stop, a freeze: how late a watcher
// thread that wakes every 5 ms woke, beyond its own waits for a core and the
// timer's slack); never more, in all, than the stretch. Where the kernel
// keeps no schedstat, waits for a core count as held, or go unseen on the
// timed thread.
//
// The files are read with raw system calls, past any interposed open or
// read. The watcher runs at times of its own, so it opens nothing once it
// runs (no descriptor number the code under test gets depends on it) and
// calls no instrumented code; the timed thread's schedstat is opened as its
// first stretch begins and kept.
#pragma once
#include "fixtures/PathWaits.hpp"
#include "fixtures/Schedstat.hpp"

#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fuzz
{

struct Taken
{
    int64_t waitedNs = 0; // the timed thread's waits for a core
    int64_t heldNs = 0;   // stopped or frozen while due to run
    long ms() const { return long((waitedNs + heldNs) / 1000000); }
};

class MachineDelays
{
public:
    MachineDelays()
    {
        const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        slackNs_ = slack > 0 ? slack : 0;
        pthread_mutex_lock(&lock_);
        running_ = pthread_create(&watcher_, nullptr, &MachineDelays::watch, this) == 0;
        while (running_ && watcherTid_ < 0)
            pthread_cond_wait(&started_, &lock_);
        pthread_mutex_unlock(&lock_);
    }
    ~MachineDelays()
    {
        pthread_mutex_lock(&lock_);
        stop_ = true;
        pthread_mutex_unlock(&lock_);
        if (running_)
            pthread_join(watcher_, nullptr);
        if (watcherFd_ >= 0)
            ::syscall(SYS_close, watcherFd_);
    }
    MachineDelays(const MachineDelays&) = delete;
    MachineDelays& operator=(const MachineDelays&) = delete;

    // Starts a stretch of the calling thread.
    void begin()
    {
        pthread_mutex_lock(&lock_);
        sinceNs_ = fixtures::PathWaits::nowNs();
        taken_ = {};
        path_.begin();
        pthread_mutex_unlock(&lock_);
    }

    // What the machine took since begin().
    Taken end()
    {
        pthread_mutex_lock(&lock_);
        Taken out = taken_;
        out.waitedNs = path_.waitedNs();
        // A watcher due that has not woken yet: held until now.
        const int64_t at = fixtures::PathWaits::nowNs();
        out.heldNs += late(at);
        const int64_t room = at - sinceNs_ - out.waitedNs;
        out.heldNs = out.heldNs < room ? out.heldNs : room > 0 ? room : 0;
        pthread_mutex_unlock(&lock_);
        return out;
    }

private:
    static constexpr int64_t stepNs = 5000000;

    static int64_t waitOf(const fixtures::Schedstat& s)
    {
        return s.known() ? int64_t(s.waitedNs) : 0;
    }

    // The watcher's run delay, through the descriptor it keeps.
    int64_t watcherWaited() const { return waitOf(fixtures::readSchedstat(watcherFd_)); }

    // How long the watcher, due since dueNs_ (or the stretch's start), was
    // held at `at` beyond its waits for a core and the timer's slack.
    int64_t late(int64_t at) const
    {
        if (!running_)
            return 0;
        const int64_t due = dueNs_ > sinceNs_ ? dueNs_ : sinceNs_;
        const int64_t held = at - due - (watcherWaited() - watcherWaitedNs_) - slackNs_;
        return held > 0 ? held : 0;
    }

    static void* watch(void* self)
    {
        auto& m = *static_cast<MachineDelays*>(self);
        pthread_mutex_lock(&m.lock_);
        m.watcherTid_ = long(::syscall(SYS_gettid));
        m.watcherFd_ = fixtures::openSchedstat();
        m.watcherWaitedNs_ = m.watcherWaited();
        m.dueNs_ = fixtures::PathWaits::nowNs() + stepNs;
        pthread_cond_signal(&m.started_);
        while (!m.stop_)
        {
            const timespec until{time_t(m.dueNs_ / 1000000000), long(m.dueNs_ % 1000000000)};
            pthread_mutex_unlock(&m.lock_);
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
            pthread_mutex_lock(&m.lock_);
            const int64_t woke = fixtures::PathWaits::nowNs();
            m.taken_.heldNs += m.late(woke);
            m.watcherWaitedNs_ = m.watcherWaited();
            m.dueNs_ = woke + stepNs;
        }
        pthread_mutex_unlock(&m.lock_);
        return nullptr;
    }

    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t started_ = PTHREAD_COND_INITIALIZER;
    pthread_t watcher_{};
    bool running_ = false;
    bool stop_ = false;
    int64_t slackNs_ = 0;
    int64_t sinceNs_ = 0;         // the stretch's start
    int64_t dueNs_ = 0;           // when the watcher is to wake next
    long watcherTid_ = -1;        // the watcher's thread id
    long watcherFd_ = -1;         // its schedstat
    int64_t watcherWaitedNs_ = 0; // its run delay when it last woke
    fixtures::PathWaits path_;    // the timed thread's waits
    Taken taken_;
};

} // namespace fuzz
