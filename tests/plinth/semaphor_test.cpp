// Events, mutexes, multiple waits and scoped locks across real threads.
#include "fixtures/Eventually.hpp"
#include "fixtures/ToneRecorder.hpp"

#include <plinth/semaphor.hpp>
#include <plinth/thread.hpp>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Generous bound for "returns promptly": catches hangs, not speed.
constexpr uint32_t kLong = 10000;

// Unsigned subtraction gives the elapsed time even if the millisecond counter wraps between the
// two readings.
uint32_t since(uint32_t start)
{
    return time_ms() - start;
}
} // namespace

TEST(ESemaphore, SameNameIsTheSameEventAndCopiesShareIt)
{
    ESemaphore a("semaphor_test.shared");
    ESemaphore b("semaphor_test.shared");
    // Each object has its own handle even when both name the same event.
    EXPECT_NE(a.handle(), b.handle());
    std::atomic<bool> woke{false};
    // The waiter blocks on b and is released by the post on a, which shows that they are one
    // event.
    std::jthread waiter([&] { woke = b.wait(kLong); });
    yield_thread(20);
    a.post();
    waiter.join();
    EXPECT_TRUE(woke);

    auto copy = std::make_unique<ESemaphore>(a);
    ESemaphore other; // a different, unnamed event
    // The post above left the event set, since it resets only on request; clearing it makes the
    // wait(0) below depend on the post through byHandle.
    a.reset();
    // Opens the event from the copy's handle before the copy is destroyed.
    ESemaphore byHandle(copy->handle());
    copy.reset(); // the event lives on in the others
    byHandle.post();
    EXPECT_TRUE(a.wait(0));
    // An unnamed event is an event of its own and sees none of these posts.
    EXPECT_FALSE(other.wait(0));
}

TEST(ESemaphore, ManualResetReleasesEveryWaiterUntilReset)
{
    ESemaphore e;
    // A new event starts out reset.
    EXPECT_FALSE(e.wait(0));
    std::atomic<int> released{0};
    std::vector<std::jthread> ws;
    for (int i = 0; i < 4; ++i)
        ws.emplace_back([&] { released += e.wait(kLong); });
    yield_thread(20);
    e.post();
    for (auto& w : ws)
        w.join();
    // One post released all four waiters at once.
    EXPECT_EQ(released, 4);
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.wait(0));
}

TEST(ESemaphore, TimedWaitOnResetEventTimesOut)
{
    ESemaphore e;
    uint32_t t0 = time_ms();
    EXPECT_FALSE(e.wait(50));
    // Allows 5 ms below the time-out for timer granularity.
    EXPECT_GE(since(t0), 45u);
    EXPECT_LT(since(t0), kLong);
}

TEST(ESemaphore, ResetStoresPostCountFromManyThreads)
{
    ESemaphore e;
    int32_t n = -1;
    e.post();
    e.post();
    e.post();
    // The count given back is the number of posts since the event was made: three here.
    e.reset(&n);
    EXPECT_EQ(n, 3);
    e.reset(&n);
    EXPECT_EQ(n, 3); // the counter is not cleared

    std::vector<std::jthread> ps;
    for (int i = 0; i < 4; ++i)
        ps.emplace_back(
            [&]
            {
                for (int k = 0; k < 500; ++k)
                    e.post();
            });
    for (auto& p : ps)
        p.join();
    e.reset(&n);
    // 3 earlier posts plus 4 threads times 500 gives 2003, so no post is lost under contention.
    EXPECT_EQ(n, 2003);
}

TEST(ESemaphore, SignalReleasesOnlyCurrentWaiters)
{
    ESemaphore e;
    e.signal();
    // A signal with nobody waiting leaves nothing behind.
    EXPECT_FALSE(e.wait(0));

    std::atomic<bool> woke{false};
    std::atomic<pid_t> waiter{0};
    std::jthread w(
        [&]
        {
            waiter = gettid();
            woke = e.wait(kLong);
        });
    // A signal reaches only a thread that already waits.
    ASSERT_TRUE(fixtures::eventually([&] { return waiter != 0 && fixtures::asleep(waiter); }));
    uint32_t t0 = time_ms();
    e.signal();
    w.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(since(t0), kLong);
    // After releasing the waiter, the event is not left set.
    EXPECT_FALSE(e.wait(0));
}

TEST(ESemaphore, FailedHandleSoundsFailureToneAndWaitsFail)
{
    fixtures::ToneRecorder tones;
    // The failed open sounds exactly one tone; each failing wait and post below adds one more,
    // three in all.
    ESemaphore bad(uint32_t{0x7FFFFFF0});
    EXPECT_EQ(tones.tones(), (std::vector<fixtures::ToneRecorder::Tone>{{1500, 1000}}));
    EXPECT_FALSE(bad.wait(0));
    bad.post();
    EXPECT_EQ(tones.count(), 3u);

    RSemaphore badMutex(uint32_t{0x7FFFFFF1});
    tones.clear();
    EXPECT_FALSE(badMutex.request(0)); // no tone for request and release
    // A failed mutex gives false on request and 0 on release.
    EXPECT_EQ(badMutex.release(), 0);
    EXPECT_EQ(tones.count(), 0u);
}

TEST(RSemaphore, NestsPerThreadAndFreesAfterEveryRelease)
{
    RSemaphore m;
    ASSERT_TRUE(m.request(0));
    // The mutex nests per thread: requested twice, it needs two releases.
    ASSERT_TRUE(m.request(0));
    std::atomic<int> phase{0};
    std::atomic<bool> got{false};
    std::jthread other(
        [&]
        {
            // A release by a thread that does not own the mutex changes nothing and returns 0.
            EXPECT_EQ(m.release(), 0); // not the owner
            EXPECT_FALSE(m.request(0));
            phase = 1;
            got = m.request(kLong);
            m.release();
        });
    while (phase == 0)
        yield_thread(1);
    // The first release leaves the mutex held once.
    EXPECT_NE(m.release(), 0);
    yield_thread(30);
    EXPECT_FALSE(got); // still held once
    EXPECT_NE(m.release(), 0);
    other.join();
    EXPECT_TRUE(got);
    // Main no longer owns it, because the other thread took it and released it.
    EXPECT_EQ(m.release(), 0);
}

TEST(RSemaphore, MutexOfEndedOwnerIsFreeAgain)
{
    RSemaphore m("semaphor_test.abandoned");
    // The thread ends while holding the mutex, without releasing it.
    std::thread([&] { ASSERT_TRUE(m.request(0)); }).join();
    EXPECT_TRUE(m.request(kLong));
    EXPECT_NE(m.release(), 0);
}

TEST(MSemaphore, AnyGivesValueOfTheSetEntryAllGivesZero)
{
    ESemaphore a, b;
    MSemaphore any(true);
    any.add(a, 7);
    any.add(b, 9);
    uint32_t v = 42;
    // Nothing is set yet, so the any-wait times out.
    EXPECT_FALSE(any.wait(&v, 0));
    EXPECT_EQ(v, 42u); // unchanged on time-out
    std::jthread poster(
        [&]
        {
            yield_thread(20);
            b.post();
        });
    EXPECT_TRUE(any.wait(&v, kLong));
    poster.join();
    // The value of the entry that was set, b's 9.
    EXPECT_EQ(v, 9u);

    MSemaphore all(false);
    all.add(a, 7);
    all.add(b, 9);
    v = 42;
    // b is still set from before, as events stay set until reset, but a is not, so waiting for all
    // times out.
    EXPECT_FALSE(all.wait(&v, 20));
    EXPECT_EQ(v, 42u);
    a.post();
    EXPECT_TRUE(all.wait(&v, 0));
    // Once both are set, the wait for all succeeds and gives 0 rather than an entry value.
    EXPECT_EQ(v, 0u);
}

TEST(MSemaphore, RemovesFirstMatchOnlyAndTakesMutexes)
{
    ESemaphore a, never;
    RSemaphore m;
    MSemaphore any(true);
    // Removing an entry that was never added returns 0.
    EXPECT_EQ(any.rem(never), 0u);
    any.add(a, 1);
    any.add(m, 2);
    any.rem(a);
    EXPECT_EQ(any.rem(never), 0u);
    a.post(); // removed: does not count
    uint32_t v = 0;
    // The free mutex m counts as set, so the wait succeeds at once with its value 2.
    ASSERT_TRUE(any.wait(&v, 0));
    EXPECT_EQ(v, 2u);
    // The wait took the mutex for this thread.
    std::thread([&] { EXPECT_FALSE(m.request(0)); }).join();
    // The thread that waited owns m and can release it.
    EXPECT_NE(m.release(), 0);
}

TEST(IResourceLock, TimedOutLockReleasesNothing)
{
    RSemaphore m;
    std::atomic<int> phase{0};
    std::jthread holder(
        [&]
        {
            ASSERT_TRUE(m.request(0));
            phase = 1;
            while (phase != 2)
                yield_thread(1);
            EXPECT_NE(m.release(), 0); // still ours after the other's lock went
        });
    while (phase != 1)
        yield_thread(1);
    {
        // The holder keeps m, so this lock gives up after 20 ms without owning it.
        IResourceLock lock(m, 20);
        EXPECT_FALSE(lock.owned());
        ESemaphore e;
        EXPECT_FALSE(e.wait(lock, 10)); // nothing to give up, nothing taken
    }
    // Destroying a lock that never got m leaves m with its holder.
    EXPECT_FALSE(m.request(0));
    phase = 2;
    holder.join();
    // After the holder's release, m is free.
    EXPECT_TRUE(m.request(0));
    m.release();
}

TEST(IResourceLock, WaitGivesTheMutexUpWhileWaiting)
{
    RSemaphore m;
    ESemaphore e;
    std::atomic<bool> otherGot{false};
    // Blocks until m is owned, with no time-out.
    IResourceLock lock(m);
    ASSERT_TRUE(lock.owned());
    std::jthread other(
        [&]
        {
            // This can succeed only while the main thread waits, since main owns m otherwise.
            otherGot = m.request(kLong);
            e.post();
            yield_thread(20);
            m.release();
        });
    // The wait gives m up while blocked and holds it again afterwards; the other thread keeps m 20
    // ms after posting, so this returns only after that release.
    EXPECT_TRUE(e.wait(lock, kLong));
    other.join();
    EXPECT_TRUE(otherGot);
    // Ours again.
    std::thread([&] { EXPECT_FALSE(m.request(0)); }).join();
}
