// The remote serial service's messages as a peer sends them: the input is
// the byte stream of one connection to a ComsWorker (a socket pair), sent
// whole, then the peer ends its side.
//
// Oracle: no path is opened by the worker but a serial device of the
// allow-list (checked here on every open call, written independently of the
// worker's matching); one reply per whole request up to the first "term", an
// oversized length or a cut message, each naming the request's command, with
// a length that matches its data and the caps (a byte for "get", at most the
// count asked and the length cap for "read", nothing for the rest); a name
// outside the allow-list is refused; the worker ends (within 2 s) once the
// peer is gone.
//
// "com1" (/dev/ttyS0) leads to a pseudo-terminal of the harness, so the port
// operations run on a real terminal with a device that always has data.
#include "fuzz/FuzzCheck.hpp"

#include "fixtures/PtyPair.hpp"

#include <plinth/DirAdod.hpp>
#include <plinth/DirAdods.hpp>
#include <plinth/socketc.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// ---- Every open of the process, seen on its way to the C library -----------

std::mutex gOpenLock;
std::vector<std::string> gOpened; // paths opened while recording
std::atomic<bool> gRecording{false};
std::string gPtySlave; // where "/dev/ttyS0" leads
std::thread::id gHarnessThread;

const char* seen(const char* path)
{
    if (!gRecording.load() || path == nullptr || std::this_thread::get_id() == gHarnessThread)
        return path;
    std::lock_guard<std::mutex> lock(gOpenLock);
    // A device reopened through its descriptor is recorded as what it is.
    std::string recorded = path;
    if (recorded.starts_with("/proc/self/fd/"))
    {
        char target[4096];
        const ssize_t n = ::readlink(path, target, sizeof target);
        if (n > 0 && std::size_t(n) < sizeof target)
            recorded.assign(target, std::size_t(n));
        if (recorded == gPtySlave)
            recorded = "/dev/ttyS0";
    }
    gOpened.push_back(std::move(recorded));
    return std::strcmp(path, "/dev/ttyS0") == 0 && !gPtySlave.empty() ? gPtySlave.c_str() : path;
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
        return real(seen(path), flags, mode);
    }
    int open64(const char* path, int flags, ...)
    {
        static const auto real = next<int (*)(const char*, int, ...)>("open64");
        FUZZ_OPEN_MODE(flags)
        return real(seen(path), flags, mode);
    }
    int openat(int dir, const char* path, int flags, ...)
    {
        static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
        FUZZ_OPEN_MODE(flags)
        return real(dir, seen(path), flags, mode);
    }
}
#undef FUZZ_OPEN_MODE

namespace
{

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

// The device behind the terminal: it sends 'U' whenever the line has room
// and swallows what the worker writes, so no serial call waits for its
// time-out.
class Device
{
public:
    explicit Device(int fd) : fd_(fd)
    {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~Device()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void run()
    {
        const std::string bytes(256, 'U');
        char buffer[4096];
        while (!stop_)
        {
            pollfd p{fd_, POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            if (p.revents & POLLIN)
                (void)::read(fd_, buffer, sizeof buffer);
            if (p.revents & POLLOUT)
                (void)::write(fd_, bytes.data(), bytes.size());
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Harness
{
    Harness()
    {
        gHarnessThread = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(gOpenLock);
        gPtySlave = pty.slavePath();
        // A limit that short inputs can pass, so refusals are fuzzed too.
        ComsJob::setMaxLength(1024);
    }
    fixtures::PtyPair pty;
    Device device{pty.master()};
    ComsWorkerFactory factory;
};

Harness& harness()
{
    static Harness h;
    return h;
}

// Sends everything while reading the replies, ends the sending side, then
// reads up to the worker's end. False when the worker did not end in time.
bool converse(int fd, const uint8_t* data, std::size_t size, std::string& replies)
{
    using Clock = std::chrono::steady_clock;
    // Generous: the worker answers at once, the device always has data.
    const auto deadline = Clock::now() + std::chrono::milliseconds(2000);
    std::size_t sent = 0;
    bool shut = false;
    char buffer[65536];
    while (Clock::now() < deadline)
    {
        if (sent == size && !shut)
        {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        pollfd p{fd, short(POLLIN | (shut ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, 20) < 0)
            continue;
        if (p.revents & POLLOUT)
        {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += std::size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                sent = size; // the worker is gone
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR))
        {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return true;
            if (n > 0)
                replies.append(buffer, std::size_t(n));
        }
    }
    return false;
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
    Harness& h = harness();
    int fds[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
    {
        std::lock_guard<std::mutex> lock(gOpenLock);
        gOpened.clear();
    }
    gRecording = true;
    // As the factory makes it, but started without the start-up pause.
    auto* worker = new ComsWorker(fds[0], Socket::loopbackAddress, &h.factory);
    worker->start(nullptr, ComsWorker::stackSize, 0);
    std::string replies;
    const bool ended = converse(fds[1], data, size, replies);
    h.factory.destroyWorker(worker); // a worker still in a serial call is woken
    gRecording = false;
    ::close(fds[1]);

    std::lock_guard<std::mutex> lock(gOpenLock);
    for (const std::string& path : gOpened)
        FUZZ_CHECK(serialDevice(path), "opened " + path);
    FUZZ_CHECK(ended, "the worker did not end with its peer");
    checkReplies(requests(data, size, ComsJob::maxLength()), replies, ComsJob::maxLength());
    return 0;
}
