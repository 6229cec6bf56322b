// Threads and process utilities: the Thread class, priorities, sleeping and
// polling, monotonic clocks, text trimming, error texts, raw threads and
// console keys; the tones (tone.hpp) come with them.
#pragma once
#include <plinth/semaphor.hpp>
#include <plinth/tone.hpp>

#include <atomic>
#include <cstdint>
#include <pthread.h>

// Process class / thread priority codes.
enum PRIORITY_CLASS : uint8_t
{
    PRIORITY_IDLE = 0,     // nice 19 (process), 15 (thread)
    PRIORITY_NORMAL = 1,   // nice 0
    PRIORITY_HIGH = 2,     // nice -10 (process), -2 (thread)
    PRIORITY_REALTIME = 3, // nice -20 (process), -15 (thread)
};

extern "C"
{
    // Handles are system thread / process ids (gettid, getpid).
    uint32_t thread_id();
    uint32_t process_id();
    // 0 or an errno value (EINVAL for a code outside 0..3, EACCES when not permitted).
    int32_t set_priority_class(uint32_t process, PRIORITY_CLASS cls);
    int32_t set_priority(uint32_t thread, PRIORITY_CLASS cls, signed char delta);

    // Sleeps ms milliseconds; 0 (or less) gives up the time slice. Returns 0.
    int32_t yield_thread(int32_t ms);
    // Busy wait (yielding) for at least ms milliseconds. Returns 0.
    int32_t poll_thread(uint32_t ms);

    // Monotonic clocks, 32 bits wrapping; 0xFFFFFFFF when the clock fails.
    uint32_t time_ms();
    uint32_t time_100us();

    // Removes leading and trailing characters of `chars` from text in place.
    char* strip(char* text, const char* chars);
    // System text for an errno value, trimmed of line ends and blanks.
    // Writes at most `size` bytes including the terminating zero; returns the
    // length of the full text.
    int error_text(int code, char* buffer, int size);

    // Not supported: sounds 1000 Hz for 500 ms and returns -1.
    int _spawnl(int mode, const char* path, const char* arg0, ...);

    // Raw threads. Returns the new thread's id (its handle for waitthread and
    // resumethread), or -1. A thread created with run false waits for resumethread.
    int32_t beginthread(uint32_t (*routine)(void*), uint32_t stackSize, void* arg, bool run);
    // Lets a thread created suspended run; 0 or ESRCH.
    int32_t resumethread(int32_t id);
    // Ends the calling thread.
    void endthread(uint32_t code);
    // True when the thread (an id from beginthread) ended within ms (-1: no limit).
    bool waitthread(uint32_t handle, int32_t ms);

    // One key from standard input without echo or line editing; -1 at end of input.
    int _getch();
    // True when input is waiting on standard input.
    bool _kbhit();
}

// The same text as error_text, not trimmed.
uint32_t error_text(uint32_t code, char* buffer, int size);

class Thread;
// Start routine of every Thread.
uint32_t _Thread_Frame(void* thread);

// A thread object. Subclasses override threadFct. Stopping is cooperative:
// kill sets the stop request, posts stopEvent() and calls wakeUp(), then joins.
// A thread that does not stop within killTimeout() is cancelled at its next
// cancellation point (its stack unwinds, so scoped locks are released).
// A subclass whose threadFct uses its own members calls kill() in its destructor.
// start takes from the object what the thread needs (the overrider of
// threadFct, looked up then, the argument and its own references to the
// events) before it returns, so the object may be destroyed right after it,
// even when the destructor lets the thread go (below): the thread reads
// nothing of it but what threadFct reads. (Built by GCC, whose bound member
// functions give the overrider; elsewhere the call reads the vtable pointer
// as the thread begins.)
// Thread is never a virtual base (not checked): a call through a virtual
// base reads the object's vtable pointer as the thread begins, after start
// has returned.
//
// A thread that never cooperates (ignores the stop request and reaches no
// cancellation point) cannot be ended: kill gives ETIMEDOUT after twice
// killTimeout(), and the destructor, after a kill of the same bound, prints
// "Thread::~Thread thread <id> does not end: left running" on standard output
// and detaches the thread. It then runs on in the process; the object's own
// events are not touched when it ends, but whatever its threadFct uses of the
// destroyed object is gone.
class Thread
{
public:
    Thread();
    virtual ~Thread(); // kills and joins the thread, waiting a bounded time (above)
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Returns the id (0 when creation failed); with waitStart non-zero returns
    // only once threadFct has begun (or already ended), after a pause of 1 ms
    // unless waitStart is waitNoPause. While a thread is alive, returns its id
    // and starts nothing.
    int start(void* arg = nullptr, int stackSize = 0, int waitStart = 0);
    static constexpr int waitNoPause = 2;
    // Stops and joins the thread; 0, or ETIMEDOUT when it could not be ended
    // (the object is marked idle either way; the destructor tries again).
    int kill();
    int isRunning();        // the id while threadFct runs, else 0
    void wait(uint32_t ms); // waits for the end of a running thread
    int threadId() const { return id_.load(); }
    int setPriority(PRIORITY_CLASS cls, signed char delta = 0);

    void setKillTimeout(uint32_t ms) { killTimeout_ = ms; }
    uint32_t killTimeout() const { return killTimeout_; }

    // For the thread's own loop: true once kill asked it to stop.
    bool stopRequested() const { return stop_.load(); }
    // Waits up to ms for a stop request; true when one came.
    bool waitStop(uint32_t ms) { return stopEvent_.wait(ms); }

protected:
    virtual void threadFct(void* arg);
    // Called by kill after the stop request is set; wake a blocking call here.
    virtual void wakeUp() {}

private:
    friend uint32_t _Thread_Frame(void* thread);
    struct Frame;
    static void* entry(void* box);

    std::atomic<int> id_{0};
    int systemId_ = 0; // of the last thread started, for the report of ~Thread
    pthread_t handle_{};
    bool joinable_ = false;
    bool stale_ = false; // killed but not ended
    void* arg_ = nullptr;
    ESemaphore running_;
    ESemaphore finished_;
    RSemaphore lock_;
    ESemaphore stopEvent_;
    std::atomic<bool> stop_{false};
    ESemaphore exited_; // posted as the thread's last step
    bool reap(uint32_t ms);
    uint32_t killTimeout_ = 3000;
};

// A thread that runs a member function of an object.
template <class T> class ThreadMember : public Thread
{
public:
    using Fct = void (T::*)(void*);
    ThreadMember(T* object, Fct fct) : object_(object), fct_(fct) {}
    ~ThreadMember() override { kill(); }

protected:
    void threadFct(void* arg) override { (object_->*fct_)(arg); }

private:
    T* object_;
    Fct fct_;
};
