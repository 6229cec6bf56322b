// The remote serial service's messages as a peer sends them: the input is
// the byte stream of one connection to a ComsWorker (a socket pair), sent
// whole, then the peer ends its side. The worker's loop runs on the
// harness's thread, its replies are taken as it sends them and the device
// answers at once, so what the worker does depends on the input alone,
// never on the timing of a thread.
//
// Oracle: no path is opened by the worker but a serial device of the
// allow-list (checked here on every open call, written independently of the
// worker's matching); one reply per whole request up to the first "term", an
// oversized length or a cut message, each naming the request's command, with
// a length that matches its data and the caps (a byte for "get", at most the
// count asked and the length cap for "read", nothing for the rest); a name
// outside the allow-list is refused; the worker ends once the peer is gone,
// within 2 s beyond what the machine took (a bound of time alone: see
// FUZZ_TIME_BOUND).
//
// Every serial device the allow-list lets through (comN, /dev/ttyS1,
// /dev/ttyUSB0, ...) leads to a stand-in of the harness, mostly its
// pseudo-terminal (see led), and no other path is opened while the worker
// serves: the machine's own devices are never touched, and what the worker
// does is the same whatever /dev holds. The port operations run on a real
// terminal; its device always has data and takes every byte: a read of the
// terminal gets all the bytes it asks for ('U'), a write is taken whole.
#include "fuzz/FuzzCheck.hpp"
#include "fuzz/MachineDelays.hpp"
#include "fuzz/ScratchDir.hpp"

#include "fixtures/PtyPair.hpp"

#include <plinth/DirAdod.hpp>
#include <plinth/DirAdods.hpp>
#include <plinth/socketc.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

// ---- Every open of the process, seen on its way to the C library -----------

std::mutex gOpenLock;
std::vector<std::string> gOpened; // paths opened while recording
std::atomic<bool> gRecording{false};
std::string gPtySlave;             // where most serial devices lead
std::atomic<dev_t> gPtyDevice{};   // its device number
std::string gAbsent, gNotTerminal; // in the harness's folder: no file, a file

// A serial device of the shipped allow-list: comN is /dev/ttyS(N-1); the
// device families by name, one path component, no dot component.
bool serialDevice(const std::string& path)
{
    if (path.find("/./") != std::string::npos || path.find("/../") != std::string::npos ||
        path.ends_with("/.."))
        return false;
    for (const char* family :
         {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyAMA", "/dev/rfcomm"})
    {
        const std::string_view rest = std::string_view(path).substr(
            path.starts_with(family) ? std::strlen(family) : path.size());
        if (!rest.empty() && rest.front() >= '0' && rest.front() <= '9' &&
            rest.find('/') == std::string_view::npos)
            return true;
    }
    for (const char* folder : {"/dev/serial/by-id/"})
        if (path.starts_with(folder) && path.size() > std::strlen(folder) &&
            path.find('/', std::strlen(folder)) == std::string::npos &&
            path[std::strlen(folder)] != '.')
            return true;
    return false;
}

// What an open call of `path` opens while the worker serves: for a serial
// device the pseudo-terminal, or, so that failed opens are fuzzed too, for
// one whose name ends in 9 a name of the harness's folder that leads
// nowhere, in 8 a plain file there; the terminal again through a descriptor
// that holds it; nothing else (nullptr). Each path asked for is recorded.
const char* led(const char* path)
{
    if (!gRecording.load() || path == nullptr)
        return path;
    std::lock_guard<std::mutex> lock(gOpenLock);
    std::string recorded = path;
    if (recorded.starts_with("/proc/self/fd/"))
    {
        char target[4096];
        const ssize_t n = ::readlink(path, target, sizeof target);
        if (n > 0 && std::size_t(n) < sizeof target)
            recorded.assign(target, std::size_t(n));
        // Reached by a name already recorded.
        if (recorded == gPtySlave)
            return path;
    }
    gOpened.push_back(recorded);
    if (!serialDevice(recorded) || gPtySlave.empty())
        return nullptr;
    return recorded.back() == '9'   ? gAbsent.c_str()
           : recorded.back() == '8' ? gNotTerminal.c_str()
                                    : gPtySlave.c_str();
}

// The C library's function; under a sanitizer its interceptor, which then
// still sees every call.
template <class F> F next(const char* name)
{
    const std::string interceptor = std::string("__interceptor_") + name;
    if (void* f = ::dlsym(RTLD_DEFAULT, interceptor.c_str()))
        return reinterpret_cast<F>(f);
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The worker's clock while it serves: every reading of a monotonic clock is
// a microsecond after the one before, from the same start for every input,
// so that no branch of the code under test follows the speed of the machine
// (the worker never waits: the device and the peer have their bytes ready).
thread_local bool tServing = false;
thread_local int64_t tNowNs = 0;
// The worker's end of the connection while it serves, and its replies.
thread_local int tWorkerFd = -1;
thread_local std::string* tReplies = nullptr;

// Whether `fd` is the harness's pseudo-terminal.
bool device(int fd)
{
    struct stat st
    {
    };
    const dev_t pty = gPtyDevice.load();
    return pty != dev_t{} && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == pty;
}

int refused()
{
    errno = EACCES;
    return -1;
}

} // namespace

// The mode argument of an open call; there only with O_CREAT or O_TMPFILE.
#define FUZZ_OPEN_MODE(flags)                                                                      \
    mode_t mode = 0;                                                                               \
    if ((flags) & (O_CREAT | O_TMPFILE))                                                           \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        mode = va_arg(args, mode_t);                                                               \
        va_end(args);                                                                              \
    }

extern "C"
{
    int open(const char* path, int flags, ...)
    {
        static const auto real = next<int (*)(const char*, int, ...)>("open");
        FUZZ_OPEN_MODE(flags)
        const char* to = led(path);
        return to ? real(to, flags, mode) : refused();
    }
    int open64(const char* path, int flags, ...)
    {
        static const auto real = next<int (*)(const char*, int, ...)>("open64");
        FUZZ_OPEN_MODE(flags)
        const char* to = led(path);
        return to ? real(to, flags, mode) : refused();
    }
    int openat(int dir, const char* path, int flags, ...)
    {
        static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
        FUZZ_OPEN_MODE(flags)
        const char* to = led(path);
        return to ? real(dir, to, flags, mode) : refused();
    }
    int clock_gettime(clockid_t clock, timespec* time)
    {
        static const auto real = next<int (*)(clockid_t, timespec*)>("clock_gettime");
        if (!tServing || clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE ||
            clock == CLOCK_PROCESS_CPUTIME_ID || clock == CLOCK_THREAD_CPUTIME_ID)
            return real(clock, time);
        tNowNs += 1000;
        time->tv_sec = tNowNs / 1000000000;
        time->tv_nsec = tNowNs % 1000000000;
        return 0;
    }
    // The device behind the terminal.
    ssize_t read(int fd, void* buffer, size_t count)
    {
        static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
        if (count == 0 || !device(fd))
            return real(fd, buffer, count);
        std::memset(buffer, 'U', count);
        return ssize_t(count);
    }
    ssize_t write(int fd, const void* buffer, size_t count)
    {
        static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
        return device(fd) ? ssize_t(count) : real(fd, buffer, count);
    }
    // The worker's replies, taken whole as it sends them: no reader's pace
    // decides how a send goes.
    ssize_t send(int fd, const void* buffer, size_t count, int flags)
    {
        static const auto real = next<ssize_t (*)(int, const void*, size_t, int)>("send");
        if (!tServing || fd != tWorkerFd || tReplies == nullptr)
            return real(fd, buffer, count, flags);
        tReplies->append(static_cast<const char*>(buffer), count);
        return ssize_t(count);
    }
}
#undef FUZZ_OPEN_MODE

namespace
{

// The path a port name leads to, as com_open resolves it.
std::string devicePath(const std::string& name)
{
    if (name.size() >= 4 && name.size() <= 6 && (name[0] | 0x20) == 'c' &&
        (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'm' && name[3] >= '1' && name[3] <= '9' &&
        std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "/dev/ttyS" + std::to_string(std::stoi(name.substr(3)) - 1);
    return name;
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Request
{
    uint8_t cmd;
    std::string data;
    bool refused = false; // longer than the limit: answered EMSGSIZE, nothing done
};

// The requests the worker answers: whole messages up to the first term or a
// cut message; one longer than the limit is refused and the next one follows.
std::vector<Request> requests(const uint8_t* data, std::size_t size, uint32_t maxLength)
{
    std::vector<Request> out;
    std::size_t at = 0;
    while (size - at >= ComsJob::headerSize)
    {
        const uint32_t len = le32(data + at + 12);
        if (size - at - ComsJob::headerSize < len)
            break;
        const uint8_t cmd = data[at + 4];
        if (len > maxLength)
        {
            out.push_back({cmd, std::string(), true});
            at += ComsJob::headerSize + len;
            continue;
        }
        const auto* d = reinterpret_cast<const char*>(data + at + ComsJob::headerSize);
        out.push_back({cmd, std::string(d, len)});
        at += ComsJob::headerSize + len;
        if (cmd == ComsJob::cmdTerm)
            break;
    }
    return out;
}

// The worker's loop, run on the caller's thread.
class Worker : public ComsWorker
{
public:
    using ComsWorker::ComsWorker;
    void serve() { threadFct(nullptr); }
};

struct Harness
{
    Harness()
    {
        std::lock_guard<std::mutex> lock(gOpenLock);
        gPtySlave = pty.slavePath();
        struct stat st
        {
        };
        FUZZ_CHECK(::stat(gPtySlave.c_str(), &st) == 0, gPtySlave);
        gPtyDevice = st.st_rdev;
        gAbsent = (dir.path() / "absent").string();
        gNotTerminal = (dir.path() / "file").string();
        const int file = ::open(gNotTerminal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        FUZZ_CHECK(file >= 0, gNotTerminal);
        ::close(file);
        // A limit that short inputs can pass, so refusals are fuzzed too.
        ComsJob::setMaxLength(1024);
    }
    fixtures::PtyPair pty;
    fuzz::ScratchDir dir;
    ComsWorkerFactory factory;
    fuzz::MachineDelays machine;
};

Harness& harness()
{
    static Harness h;
    return h;
}

// What the worker did with one input: its replies, the paths it opened and
// the wall-clock time from the peer's end to its own, with what the machine
// took of it.
struct Served
{
    std::string replies;
    std::vector<std::string> opened;
    fuzz::Timed time;
};

// The whole input waits in the socket, its sending side ended, before the
// worker serves on this thread.
Served serve(const uint8_t* data, std::size_t size)
{
    Harness& h = harness();
    int fds[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
    {
        std::lock_guard<std::mutex> lock(gOpenLock);
        gOpened.clear();
    }
    Served out;
    for (std::size_t sent = 0; sent < size;)
    {
        const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        FUZZ_CHECK(n > 0, "an input longer than the socket holds");
        sent += std::size_t(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    using Clock = std::chrono::steady_clock;
    h.machine.begin();
    const auto start = Clock::now();
    gRecording = true;
    {
        Worker worker(fds[0], Socket::loopbackAddress, &h.factory);
        // libFuzzer's alarm waits until the worker is through: it interrupts
        // no call of the code under test.
        sigset_t alarm, before;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, &before);
        tWorkerFd = fds[0];
        tReplies = &out.replies;
        tServing = true;
        tNowNs = int64_t{1000000000} * 1000;
        worker.serve();
        tServing = false;
        tReplies = nullptr;
        tWorkerFd = -1;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    out.time.ms = long(duration_cast<milliseconds>(Clock::now() - start).count());
    out.time.machineMs = h.machine.end().ms();
    gRecording = false;
    ::close(fds[1]);
    std::lock_guard<std::mutex> lock(gOpenLock);
    out.opened = gOpened;
    return out;
}

void checkReplies(const std::vector<Request>& asked, const std::string& replies, uint32_t maxLength)
{
    std::size_t at = 0;
    bool portOpen = false;
    for (const Request& r : asked)
    {
        FUZZ_CHECK(replies.size() - at >= ComsJob::headerSize, "missing reply");
        const auto* h = reinterpret_cast<const uint8_t*>(replies.data() + at);
        const uint32_t len = le32(h + 12), rc = le32(h + 8);
        FUZZ_CHECK(h[4] == r.cmd, "reply names command " + std::to_string(h[4]));
        FUZZ_CHECK(replies.size() - at - ComsJob::headerSize >= len, "cut reply");
        if (r.refused)
        {
            FUZZ_CHECK(rc == EMSGSIZE && len == 0, "an over-long message was not refused");
            at += ComsJob::headerSize;
            continue;
        }
        uint32_t cap = 0;
        if (r.cmd == ComsJob::cmdGet)
            cap = 1;
        else if (r.cmd == ComsJob::cmdRead && r.data.size() >= 4)
            cap = std::min(le32(reinterpret_cast<const uint8_t*>(r.data.data())), maxLength);
        FUZZ_CHECK(len <= cap, "reply of " + std::to_string(len) + " bytes to command " +
                                   std::to_string(r.cmd));
        // An open while a port is open answers 0 and opens nothing.
        if (r.cmd == ComsJob::cmdOpen && !portOpen)
        {
            const bool allowed = !r.data.empty() && r.data.find('\0') == std::string::npos &&
                                 serialDevice(devicePath(r.data));
            FUZZ_CHECK(allowed || rc != 0, "opened " + r.data);
            portOpen = rc == 0;
        }
        else if (r.cmd == ComsJob::cmdClose)
            portOpen = false;
        at += ComsJob::headerSize + len;
    }
    FUZZ_CHECK(at == replies.size(), "replies beyond the requests");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The worker logs every request on standard output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Served served = serve(data, size);
    for (const std::string& path : served.opened)
        FUZZ_CHECK(serialDevice(path), "opened " + path);
    checkReplies(requests(data, size, ComsJob::maxLength()), served.replies, ComsJob::maxLength());
    FUZZ_TIME_BOUND("the worker did not end with its peer", served.time, 2000, data, size,
                    [&] { return serve(data, size).time; });
    return 0;
}
