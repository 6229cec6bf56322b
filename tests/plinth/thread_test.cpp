// Thread objects, raw threads and the process utilities on real threads.
#include "fixtures/Eventually.hpp"
#include "fixtures/Lapse.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/StdoutCapture.hpp"

#include <plinth/thread.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;
constexpr uint32_t kLong = 10000;
uint32_t since(uint32_t start)
{
    return time_ms() - start;
}

// Counts its runs; runs until told or for `holdMs`.
class Worker : public Thread
{
public:
    ~Worker() override { kill(); }
    std::atomic<int> runs{0};
    std::atomic<int> wakeUps{0};
    std::atomic<bool> began{false};
    uint32_t holdMs = 0;

protected:
    void threadFct(void*) override
    {
        began = true;
        ++runs;
        if (holdMs)
            waitStop(holdMs);
    }
    void wakeUp() override { ++wakeUps; }
};

// Ignores stop requests; holds a lock while it sleeps.
class Stubborn : public Thread
{
public:
    explicit Stubborn(RSemaphore& m) : m_(m) {}
    ~Stubborn() override { kill(); }
    std::atomic<bool> inside{false};
    std::atomic<bool> released{false}; // never set

protected:
    void threadFct(void*) override
    {
        IResourceLock lock(m_);
        RSemaphore* raw = &m_;
        raw->request(); // a level taken without a scope
        inside = true;
        while (!released)
            yield_thread(60000);
    }

private:
    RSemaphore& m_;
};
} // namespace

TEST(Thread, StartWaitsForThreadFctAndSecondStartStartsNothing)
{
    Worker w;
    w.holdMs = kLong;
    const int id = w.start(nullptr, 40960, 1);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(w.began);
    EXPECT_EQ(w.isRunning(), id);
    EXPECT_EQ(w.start(nullptr, 40960, 1), id);
    EXPECT_EQ(w.kill(), 0);
    EXPECT_EQ(w.runs, 1);
    EXPECT_EQ(w.threadId(), 0);
    EXPECT_EQ(w.wakeUps, 1);
}

TEST(Thread, StartWithWaitDoesNotHangWhenThreadFctReturnsAtOnce)
{
    Worker w; // returns at once
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_NE(w.start(nullptr, 0, 1), 0) << i;
        while (w.isRunning())
            yield_thread(0);
        ASSERT_EQ(w.runs, i + 1); // not running again means finished: each start ran once
    }
}

TEST(Thread, FinishedThreadKeepsItsIdAndCanStartAgain)
{
    Worker w;
    const int id = w.start();
    ASSERT_NE(id, 0);
    const uint32_t t0 = time_ms();
    while (w.runs == 0 || w.isRunning())
    {
        ASSERT_LT(since(t0), kLong);
        yield_thread(1);
    }
    EXPECT_EQ(w.threadId(), id);
    w.wait(kLong); // not running: returns at once
    EXPECT_NE(w.start(nullptr, 0, 1), 0);
    EXPECT_EQ(w.kill(), 0);
    EXPECT_EQ(w.runs, 2);
}

TEST(Thread, KillOnIdleAndWaitZeroReturnAtOnce)
{
    Worker w;
    EXPECT_EQ(w.kill(), 0);
    EXPECT_EQ(w.threadId(), 0);
    EXPECT_EQ(w.wakeUps, 0);
    w.holdMs = kLong;
    ASSERT_NE(w.start(nullptr, 0, 1), 0);
    fixtures::Lapse waited;
    w.wait(0);
    EXPECT_LT(waited.unloaded(), 1000ms) << waited.elapsed().count() << " ms";
    fixtures::Lapse killed;
    killed.add(w.threadId());
    EXPECT_EQ(w.kill(), 0); // cooperative: stops at once, not after its hold
    EXPECT_LT(killed.unloaded(), 2000ms) << killed.elapsed().count() << " ms";
}

TEST(Thread, KillEndsAThreadThatIgnoresStopWithoutLeavingItsLocks)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot unwind a cancelled thread";
#endif
    RSemaphore m;
    Stubborn s(m);
    s.setKillTimeout(1000);
    ASSERT_NE(s.start(nullptr, 0, 1), 0);
    uint32_t t0 = time_ms();
    while (!s.inside)
    {
        ASSERT_LT(since(t0), kLong);
        yield_thread(1);
    }
    t0 = time_ms();
    EXPECT_EQ(s.kill(), 0);
    EXPECT_LT(since(t0), kLong);
    EXPECT_EQ(s.isRunning(), 0);
    EXPECT_TRUE(m.request(0)); // both levels are gone with the thread
    m.release();
}

namespace
{
std::atomic<bool> deafRelease{false}, deafLeft{false};
// Ignores stop requests and reaches no cancellation point until released.
class Deaf : public Thread
{
protected:
    void threadFct(void*) override
    {
        while (!deafRelease)
            sched_yield();
        deafLeft = true;
    }
};
} // namespace

TEST(Thread, DestructorLetsGoOfAThreadThatNeverCooperates)
{
    deafRelease = false;
    deafLeft = false;
    fixtures::StdoutCapture capture;
    uint32_t took = 0;
    int id = 0;
    {
        Deaf d;
        d.setKillTimeout(100);
        id = d.start(nullptr, 0, 1);
        ASSERT_NE(id, 0);
        const uint32_t t0 = time_ms();
        EXPECT_EQ(d.kill(), ETIMEDOUT);
        EXPECT_EQ(d.kill(), ETIMEDOUT); // no second wait
        took = since(t0);
    } // the destructor gives up at once
    const std::string out = capture.text();
    EXPECT_LT(took, kLong);
    EXPECT_EQ(out,
              "Thread::~Thread thread " + std::to_string(id) + " does not end: left running\n");
    // Released, it ends without touching the object that is gone.
    deafRelease = true;
    const uint32_t t0 = time_ms();
    while (!deafLeft && since(t0) < kLong)
        yield_thread(1);
    EXPECT_TRUE(deafLeft);
    yield_thread(50);
}

TEST(Thread, DestroyedThreadObjectStopsAndJoinsFirst)
{
    struct Pump
    {
        ThreadMember<Pump>* thread = nullptr;
        std::atomic<int> loops{0};
        void run(void* arg)
        {
            *static_cast<int*>(arg) = 1;
            while (!thread->stopRequested())
            {
                ++loops;
                thread->waitStop(5);
            }
        }
    } pump;
    int seen = 0;
    {
        ThreadMember<Pump> t(&pump, &Pump::run);
        pump.thread = &t;
        ASSERT_NE(t.start(&seen, 0, 1), 0);
        yield_thread(20);
    }
    const int after = pump.loops;
    yield_thread(30);
    EXPECT_EQ(pump.loops, after);
    EXPECT_EQ(seen, 1);
}

TEST(Thread, PriorityCodesAndBadCodes)
{
    EXPECT_EQ(set_priority(thread_id(), PRIORITY_CLASS(7), 0), EINVAL);
    EXPECT_EQ(set_priority_class(process_id(), PRIORITY_CLASS(4)), EINVAL);
    EXPECT_EQ(set_priority(thread_id(), PRIORITY_NORMAL, 0), 0);

    class Lowers : public Thread
    {
    public:
        ~Lowers() override { kill(); }
        std::atomic<int> rc{-1};

    protected:
        void threadFct(void*) override { rc = set_priority(thread_id(), PRIORITY_IDLE, 0); }
    } t;
    t.start(nullptr, 0, 1);
    t.kill();
    EXPECT_EQ(t.rc, 0); // lowering is always allowed
    Worker idle;
    EXPECT_EQ(idle.setPriority(PRIORITY_NORMAL), ESRCH);
}

TEST(Clocks, HundredMicrosecondsRunTenTimesFasterAndPollWaits)
{
    // Each span brackets the other clock's span, so the bounds hold under load.
    const uint32_t u0 = time_100us(), m0 = time_ms();
    yield_thread(100);
    const uint32_t m1 = time_ms(), u1 = time_100us();
    EXPECT_GE(m1 - m0, 99u);
    EXPECT_GE(u1 - u0 + 10, 10 * (m1 - m0));
    const uint32_t m2 = time_ms(), u2 = time_100us();
    yield_thread(100);
    const uint32_t u3 = time_100us(), m3 = time_ms();
    EXPECT_GE(u3 - u2, 999u);
    EXPECT_LE(u3 - u2, 10 * (m3 - m2) + 10);

    const uint32_t t0 = time_ms();
    EXPECT_EQ(poll_thread(30), 0);
    EXPECT_GE(since(t0), 30u);
    EXPECT_LT(since(t0), kLong);
}

TEST(Text, StripRemovesEndCharactersOnly)
{
    struct Case
    {
        const char* in;
        const char* set;
        const char* out;
    } cases[] = {
        {"  abc.\r\n", "\n\r ", "abc."},
        {"\r\n", "\n\r ", ""},
        {"", "\n\r ", ""},
        {"a b", " ", "a b"},
        {"xx", "", "xx"},
        {"xyx", "x", "y"},
    };
    for (const auto& c : cases)
    {
        char buf[32];
        std::strcpy(buf, c.in);
        EXPECT_EQ(strip(buf, c.set), buf);
        EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
    }
}

TEST(Text, ErrorTextFitsTheBufferItIsGiven)
{
    char buf[100];
    EXPECT_EQ(error_text(99999, buf, 100), 25);
    EXPECT_STREQ(buf, "<no error text available>");

    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(error_text(99999, small, 5), 25);
    EXPECT_STREQ(small, "<no"); // cut to 4 characters, then trimmed
    EXPECT_EQ(small[5], '#');

    EXPECT_EQ(error_text(ENOENT, small, 0), static_cast<int>(std::strlen(strerror(ENOENT))));
    EXPECT_EQ(small[0], '<'); // size 0 writes nothing

    EXPECT_GT(error_text(uint32_t{ENOENT}, buf, 100), 0u);
    EXPECT_STREQ(buf, strerror(ENOENT));
}

namespace
{
std::atomic<int> rawRuns{0};
// Runs until the flag it is given is set (10 s at most).
uint32_t rawRoutine(void* arg)
{
    ++rawRuns;
    const auto& release = *static_cast<std::atomic<bool>*>(arg);
    for (int i = 0; i < 10000 && !release; ++i)
        yield_thread(1);
    return 0;
}
uint32_t rawEnding(void*)
{
    endthread(3);
    ++rawRuns; // not reached
    return 0;
}
} // namespace

TEST(RawThreads, SuspendedUntilResumedAndWaitTimesOut)
{
    rawRuns = 0;
    std::atomic<bool> release{false};
    const int32_t id = beginthread(rawRoutine, 40960, &release, false);
    ASSERT_GT(id, 0);
    yield_thread(30);
    EXPECT_EQ(rawRuns, 0);
    EXPECT_EQ(resumethread(id), 0);
    EXPECT_FALSE(waitthread(static_cast<uint32_t>(id), 20));
    release = true;
    EXPECT_TRUE(waitthread(static_cast<uint32_t>(id), -1));
    EXPECT_EQ(rawRuns, 1);

    const int32_t e = beginthread(rawEnding, 0, nullptr, true);
    ASSERT_GT(e, 0);
    EXPECT_TRUE(waitthread(static_cast<uint32_t>(e), kLong));
    EXPECT_EQ(rawRuns, 1);
    EXPECT_EQ(resumethread(e), ESRCH);
    EXPECT_EQ(beginthread(nullptr, 0, nullptr, true), -1);
}

TEST(Console, GetchReadsOneKeyWithoutEchoOrLineEditing)
{
    fixtures::PtyPair pty;
    const int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    t.c_lflag |= ICANON | ECHO; // a line-edited, echoing console
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    const int saved = dup(0);
    dup2(slave, 0);

    EXPECT_FALSE(_kbhit());
    // The key comes once _getch has taken the console out of its echo.
    std::jthread typist(
        [&]
        {
            termios now{};
            fixtures::eventually([&]
                                 { return tcgetattr(slave, &now) == 0 && !(now.c_lflag & ECHO); });
            pty.write(std::string("\xe9"));
        });
    EXPECT_EQ(_getch(), -23); // one key, no line end, sign-extended
    typist.join();
    EXPECT_EQ(pty.read(std::chrono::milliseconds(50)), ""); // not echoed
    pty.write(std::string("q"));
    EXPECT_TRUE(fixtures::eventually([] { return _kbhit(); }));
    EXPECT_EQ(_getch(), 'q');
    tcgetattr(0, &t);
    dup2(saved, 0);
    close(saved);
    close(slave);
    EXPECT_TRUE(t.c_lflag & ICANON); // restored
}

namespace
{
std::atomic<int> quickRuns{0};
// Touches nothing of its object: what it reads of it, the frame read.
class Quick : public Thread
{
protected:
    void threadFct(void* arg) override { quickRuns += arg != nullptr ? 1 : 0; }
};
} // namespace

// Destroyed right after a start that does not wait, with no time to end: the
// destructor lets the thread go, and the thread reads nothing of the freed
// object on its way into threadFct and out (the sanitizers watch).
TEST(Thread, DestroyedRightAfterAStartWithoutWaitReadsNothingFreed)
{
    quickRuns = 0;
    {
        fixtures::StdoutCapture capture; // "does not end" for the threads let go
        int argument = 0;
        for (int round = 0; round < 40; ++round)
        {
            auto q = std::make_unique<Quick>();
            q->setKillTimeout(0);
            EXPECT_NE(q->start(&argument, 0, 0), 0);
            q.reset();
        }
        yield_thread(100); // the threads let go end
    }
    EXPECT_LE(quickRuns, 40);
}
