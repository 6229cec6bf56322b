#include <plinth/thread.hpp>

#include <posix/Eintr.hpp>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// ---- clocks ----

bool monotonic(uint64_t& ns)
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return false;
    ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    return true;
}

uint32_t clockIn(uint64_t nsPerUnit)
{
    uint64_t ns;
    if (!monotonic(ns))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(ns / nsPerUnit);
}

// ---- threads ----

// The library's threads ask for 40,960 bytes: each waits on one port or one
// socket and keeps little on its stack, and a server runs one for each
// connection, so the stacks stay small. Here that size is a floor: glibc takes the
// thread's static TLS out of the stack, and sanitized frames are far deeper.
// The stack is address space, touched only as far as it is used.
constexpr size_t kMinStack = 256 * 1024;

// Creates a pthread running entry(arg); false when creation failed.
bool spawn(size_t stack, void* (*entry)(void*), void* arg, pthread_t& out)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setstacksize(&attr, std::max(stack, kMinStack));
    int rc = pthread_create(&out, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

int niceFor(PRIORITY_CLASS cls, bool process)
{
    static const int proc[] = {19, 0, -10, -20};
    static const int thr[] = {15, 0, -2, -15};
    return process ? proc[cls] : thr[cls];
}

int setNice(uint32_t tid, int nice)
{
    errno = 0;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0)
        return errno ? errno : EPERM;
    return 0;
}

// Raw threads of beginthread.
struct RawThread
{
    uint32_t (*routine)(void*) = nullptr;
    void* arg = nullptr;
    std::mutex m;
    std::condition_variable cv;
    pid_t tid = 0;
    bool go = false;
    bool done = false;
};

std::mutex& rawLock()
{
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<int32_t, std::shared_ptr<RawThread>>& rawThreads()
{
    static auto* m = new std::map<int32_t, std::shared_ptr<RawThread>>;
    return *m;
}

void* rawEntry(void* p)
{
    auto* holder = static_cast<std::shared_ptr<RawThread>*>(p);
    std::shared_ptr<RawThread> t = *holder;
    delete holder;
    struct Done
    {
        RawThread& t;
        ~Done()
        {
            std::lock_guard<std::mutex> g(t.m);
            t.done = true;
            t.cv.notify_all();
        }
    };
    {
        std::unique_lock<std::mutex> l(t->m);
        t->tid = gettid();
        t->cv.notify_all();
        t->cv.wait(l, [&] { return t->go; });
    }
    Done done{*t};
    t->routine(t->arg);
    return nullptr;
}

std::shared_ptr<RawThread> findRaw(int32_t id)
{
    std::lock_guard<std::mutex> g(rawLock());
    auto it = rawThreads().find(id);
    return it == rawThreads().end() ? nullptr : it->second;
}

// ---- console ----

// Non-canonical, no echo on a terminal for the scope.
struct RawInput
{
    bool tty = isatty(STDIN_FILENO);
    termios old{};
    RawInput()
    {
        if (!tty || tcgetattr(STDIN_FILENO, &old) != 0)
        {
            tty = false;
            return;
        }
        termios t = old;
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    ~RawInput()
    {
        if (tty)
            tcsetattr(STDIN_FILENO, TCSANOW, &old);
    }
};

const char kNoText[] = "<no error text available>";

// Copies at most size-1 bytes and terminates; returns the source length.
int copyText(const char* src, char* buffer, int size)
{
    const size_t n = std::strlen(src);
    if (buffer && size > 0)
    {
        const size_t k = std::min(n, static_cast<size_t>(size - 1));
        std::memcpy(buffer, src, k);
        buffer[k] = '\0';
    }
    return static_cast<int>(n);
}

} // namespace

// ---- plain functions ----

extern "C"
{

    uint32_t thread_id()
    {
        return static_cast<uint32_t>(gettid());
    }
    uint32_t process_id()
    {
        return static_cast<uint32_t>(getpid());
    }

    int32_t set_priority_class(uint32_t process, PRIORITY_CLASS cls)
    {
        if (cls > PRIORITY_REALTIME)
            return EINVAL;
        const int nice = niceFor(cls, true);
        // The nice value is per thread on Linux: set it on every thread of the process.
        const std::string dir = "/proc/" + std::to_string(process) + "/task";
        DIR* d = opendir(dir.c_str());
        if (!d)
            return setNice(process, nice);
        int rc = 0;
        while (dirent* e = readdir(d))
        {
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            int r = setNice(static_cast<uint32_t>(std::strtoul(e->d_name, nullptr, 10)), nice);
            if (r && r != ESRCH && !rc)
                rc = r;
        }
        closedir(d);
        return rc;
    }

    int32_t set_priority(uint32_t thread, PRIORITY_CLASS cls, signed char)
    {
        if (cls > PRIORITY_REALTIME)
            return EINVAL;
        return setNice(thread, niceFor(cls, false));
    }

    int32_t yield_thread(int32_t ms)
    {
        if (ms <= 0)
        {
            sched_yield();
            return 0;
        }
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += ms / 1000;
        until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L)
        {
            ++until.tv_sec;
            until.tv_nsec -= 1000000000L;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
        {
        }
        return 0;
    }

    int32_t poll_thread(uint32_t ms)
    {
        // 64-bit clock: no wrap to get wrong.
        uint64_t start = 0, now = 0;
        if (!monotonic(start))
            return 0;
        const uint64_t span = static_cast<uint64_t>(ms) * 1000000u;
        while (monotonic(now) && now - start < span)
        {
            pthread_testcancel();
            sched_yield();
        }
        return 0;
    }

    uint32_t time_ms()
    {
        return clockIn(1000000u);
    }
    uint32_t time_100us()
    {
        return clockIn(100000u);
    }

    char* strip(char* text, const char* chars)
    {
        if (!text || !chars)
            return text;
        size_t len = std::strlen(text);
        size_t b = 0;
        while (b < len && std::strchr(chars, text[b]))
            ++b;
        size_t e = len;
        while (e > b && std::strchr(chars, text[e - 1]))
            --e;
        std::memmove(text, text + b, e - b);
        text[e - b] = '\0';
        return text;
    }

    int error_text(int code, char* buffer, int size)
    {
        int n = static_cast<int>(error_text(static_cast<uint32_t>(code), buffer, size));
        if (buffer && size > 0)
            strip(buffer, "\n\r ");
        return n;
    }

    int _spawnl(int, const char*, const char*, ...)
    {
        beep(1000, 500);
        return -1;
    }

    int32_t beginthread(uint32_t (*routine)(void*), uint32_t stackSize, void* arg, bool run)
    {
        if (!routine)
            return -1;
        auto t = std::make_shared<RawThread>();
        t->routine = routine;
        t->arg = arg;
        t->go = run;
        pthread_t h;
        auto* holder = new std::shared_ptr<RawThread>(t);
        if (!spawn(stackSize, rawEntry, holder, h))
        {
            delete holder;
            return -1;
        }
        pthread_detach(h);
        pid_t tid;
        {
            std::unique_lock<std::mutex> l(t->m);
            t->cv.wait(l, [&] { return t->tid != 0; });
            tid = t->tid;
        }
        std::lock_guard<std::mutex> g(rawLock());
        rawThreads()[tid] = t;
        return tid;
    }

    int32_t resumethread(int32_t id)
    {
        auto t = findRaw(id);
        if (!t)
            return ESRCH;
        std::lock_guard<std::mutex> g(t->m);
        t->go = true;
        t->cv.notify_all();
        return 0;
    }

    void endthread(uint32_t)
    {
        pthread_exit(nullptr);
    }

    bool waitthread(uint32_t handle, int32_t ms)
    {
        const int32_t id = static_cast<int32_t>(handle);
        auto t = findRaw(id);
        if (!t)
            return false;
        std::unique_lock<std::mutex> l(t->m);
        bool ended =
            ms < 0 ? (t->cv.wait(l, [&] { return t->done; }), true)
                   : t->cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return t->done; });
        l.unlock();
        if (ended)
        {
            std::lock_guard<std::mutex> g(rawLock());
            rawThreads().erase(id);
        }
        return ended;
    }

    int _getch()
    {
        RawInput raw;
        unsigned char c;
        const ssize_t n = kt_posix::retryEintr([&] { return ::read(STDIN_FILENO, &c, 1); });
        return n == 1 ? static_cast<int>(static_cast<signed char>(c)) : -1;
    }

    bool _kbhit()
    {
        RawInput raw;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }

} // extern "C"

uint32_t error_text(uint32_t code, char* buffer, int size)
{
    const char* text = strerrordesc_np(static_cast<int>(code));
    return static_cast<uint32_t>(copyText(text && *text ? text : kNoText, buffer, size));
}

// ---- Thread ----

// What a thread takes from its object, and what it does with it. It is made
// while the object surely lives (in the new thread while start waits for it,
// or by a caller of _Thread_Frame); from then on the thread reads nothing of
// its object but what threadFct reads: a destructor that lets the thread go
// may free the object at once.
struct Thread::Frame
{
    using Body = void (*)(Thread*, void*);

    explicit Frame(Thread& t)
        : ownFinished(t.finished_), ownRunning(t.running_), ownExited(t.exited_),
          finished(either(ownFinished, t.finished_)), running(either(ownRunning, t.running_)),
          exited(either(ownExited, t.exited_)), body(bodyOf(t)), self(&t), arg(t.arg_)
    {
    }
    // Runs on return, on endthread and on cancellation alike, with the
    // thread's own references to the events (where memory ran out for a
    // reference, the object's own event serves).
    ~Frame()
    {
        // Finished before not running: isRunning() 0 then means finished.
        finished.post();
        running.reset();
        exited.post();
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    void run()
    {
        running.post();
        body(self, arg);
    }

    static ESemaphore& either(ESemaphore& own, ESemaphore& object)
    {
        return own.handle() ? own : object;
    }
    static Body bodyOf(Thread& t)
    {
#if defined(__GNUC__) && !defined(__clang__)
        // GCC's bound member function: the overrider that the call would run,
        // looked up now.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#pragma GCC diagnostic ignored "-Wpedantic"
        return reinterpret_cast<Body>(t.*(&Thread::threadFct));
#pragma GCC diagnostic pop
#else
        // Without that lookup the call reads the vtable pointer as it begins.
        (void)t;
        return [](Thread* self, void* arg) { self->threadFct(arg); };
#endif
    }

    ESemaphore ownFinished, ownRunning, ownExited;
    ESemaphore &finished, &running, &exited;
    const Body body;
    Thread* const self;
    void* const arg;
};

uint32_t _Thread_Frame(void* p)
{
    Thread::Frame frame(*static_cast<Thread*>(p));
    frame.run();
    return 0;
}

namespace
{
struct StartBox
{
    Thread* thread;
    std::mutex m;
    std::condition_variable cv;
    pid_t tid = 0;
};
} // namespace

void* Thread::entry(void* p)
{
    auto* box = static_cast<StartBox*>(p);
    Frame frame(*box->thread); // while start waits: the object lives
    {
        std::lock_guard<std::mutex> g(box->m);
        box->tid = gettid();
        box->cv.notify_all();
    } // box and object belong to the starter from here on
    frame.run();
    return nullptr;
}

Thread::Thread() = default;

Thread::~Thread()
{
    kill();
    if (joinable_ && !reap(0))
    {
        // It refused to end and could not be cancelled: let it go rather than wait for ever.
        std::printf("Thread::~Thread thread %d does not end: left running\n", systemId_);
        std::fflush(stdout);
        pthread_detach(handle_);
        joinable_ = false;
    }
}

void Thread::threadFct(void*) {}

int Thread::start(void* arg, int stackSize, int waitStart)
{
    IResourceLock guard(lock_);
    if (joinable_ && !reap(0))
    {
        if (stale_ || !finished_.wait(0))
            return id_;            // alive (or refusing to end): start nothing
        reap(SEM_INDEFINITE_WAIT); // past threadFct: ends at once
    }
    // Events that could not be made (memory ran out) would hide the thread's state.
    if (!running_.handle() || !finished_.handle() || !exited_.handle() || !stopEvent_.handle())
    {
        id_ = 0;
        return 0;
    }
    arg_ = arg;
    stop_ = false;
    stopEvent_.reset();
    exited_.reset();
    running_.reset();
    finished_.reset();

    StartBox box{this, {}, {}, 0};
    if (!spawn(stackSize > 0 ? static_cast<size_t>(stackSize) : 0, entry, &box, handle_))
    {
        id_ = 0;
        return 0;
    }
    joinable_ = true;
    {
        std::unique_lock<std::mutex> l(box.m);
        box.cv.wait(l, [&] { return box.tid != 0; });
        id_ = box.tid;
        systemId_ = box.tid;
    }
    if (waitStart)
    {
        // Running, or already finished: a short threadFct must not hang us.
        // These waits allocate nothing, so they hold when memory runs out.
        while (!running_.wait(1) && !finished_.wait(0))
        {
        }
        if (waitStart != waitNoPause)
            yield_thread(1);
    }
    return id_;
}

int Thread::kill()
{
    IResourceLock guard(lock_);
    int rc = 0;
    if (joinable_)
    {
        if (pthread_equal(handle_, pthread_self()))
        {
            stop_ = true;
            stopEvent_.post();
            return EDEADLK;
        }
        stop_ = true;
        stopEvent_.post();
        wakeUp();
        if (stale_)
        {
            // Found not to end before: no second wait.
            if (!reap(0))
                rc = ETIMEDOUT;
        }
        else if (!reap(killTimeout_))
        {
            // Not cooperating: cancel at its next cancellation point.
            pthread_cancel(handle_);
            if (!reap(killTimeout_))
            {
                rc = ETIMEDOUT;
                stale_ = true;
            }
        }
    }
    if (id_ != 0 || rc)
    {
        id_ = 0;
        running_.reset();
        finished_.post();
    }
    return rc;
}

bool Thread::reap(uint32_t ms)
{
    if (!exited_.wait(ms))
        return false;
    pthread_join(handle_, nullptr); // past its last step: returns at once
    joinable_ = false;
    stale_ = false;
    return true;
}

int Thread::isRunning()
{
    return running_.wait(0) ? id_.load() : 0;
}

void Thread::wait(uint32_t ms)
{
    if (isRunning())
        finished_.wait(ms);
}

int Thread::setPriority(PRIORITY_CLASS cls, signed char delta)
{
    const int id = id_;
    return id ? set_priority(static_cast<uint32_t>(id), cls, delta) : ESRCH;
}
