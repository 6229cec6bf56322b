// Serial ports on termios: raw mode always, time-outs kept in the port record
// and done with poll against a monotonic deadline, modem lines cached where
// the device has none, events from poll, TIOCOUTQ and TIOCGICOUNT.
#include <plinth/com_io.hpp>
#include <plinth/thread.hpp>

#include <posix/Descriptor.hpp>
#include <posix/Eintr.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace
{

// The kernel's termios2 (glibc's termios has another layout).
struct KTermios
{
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};
const unsigned long kGet = _IOR('T', 0x2A, KTermios);
const unsigned long kSet = _IOW('T', 0x2B, KTermios);
constexpr tcflag_t kBother = 0010000;
constexpr tcflag_t kCbaud = 0010017;

using Clock = std::chrono::steady_clock;
constexpr uint32_t kNoLimitMs = 4294967294u;

// Milliseconds left to a deadline, as a poll time-out.
int msLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return 0;
    return static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
}

bool noModemLines(int err)
{
    return err == ENOTTY || err == EINVAL;
}

struct Port;

class EventThread : public Thread
{
public:
    explicit EventThread(Port& port) : port_(port) {}
    ~EventThread() override { kill(); }

protected:
    void threadFct(void*) override;
    void wakeUp() override;

private:
    Port& port_;
};

struct Port
{
    uint32_t self = 0;
    int fd = -1;
    uint8_t rts = 0, dtr = 0; // cached outputs
    std::unique_ptr<EventThread> thread;
    std::unique_ptr<ESemaphore> sem;
    uint16_t eventBits = 0;
    uint8_t lastByte = 0;
    COM_LINE_STATE lineState{};
    RSemaphore lock; // guards sem and the three values above

    bool canRead = false, canWrite = false, exclusive = false;
    int wakeFd = -1;   // wakes the event thread's waits
    int cancelFd = -1; // wakes reads and writes once com_cancel_io ran
    std::atomic<bool> cancelled{false};

    struct Settings
    {
        uint8_t readMode = 3;
        uint32_t readTimeout = 0;
        uint8_t writeMode = 2;
        uint32_t writeConst = 0, writePerByte = 2;
        bool dsrSensitive = false, nullStrip = false;
        Clock::duration charTime{}; // one character on the line; zero until configured
    };
    // The event thread reads settings and counters while the owner changes them.
    mutable std::mutex settingsLock;
    Settings settings;
    Settings snapshot() const
    {
        std::lock_guard<std::mutex> g(settingsLock);
        return settings;
    }
    bool rtsHandshake = false;
    bool rtsToggle = false; // RS-485 mode switched on by us
    std::atomic<uint32_t> eventMask{0};
    std::atomic<bool> txPending{false};
    std::mutex countsLock;
    bool haveCounts = false;
    serial_icounter_struct counts{};

    // Input read from the device ahead of the caller: one read a burst.
    std::mutex rxLock;
    uint8_t rx[128];
    uint32_t rxPos = 0, rxEnd = 0;
    bool rxDrained = false; // the last read took all the device had
    uint32_t rxTake(uint8_t* to, uint32_t want)
    {
        const uint32_t n = std::min(want, rxEnd - rxPos);
        std::memcpy(to, rx + rxPos, n);
        rxPos += n;
        return n;
    }
    bool buffered()
    {
        std::lock_guard<std::mutex> g(rxLock);
        return rxPos < rxEnd;
    }
    // When what was written will have left the line at the set speed.
    std::atomic<Clock::time_point> lineFree{};

    ~Port()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
        if (cancelFd >= 0)
            ::close(cancelFd);
    }
};
using PortPtr = std::shared_ptr<Port>;

std::mutex& tableLock()
{
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<uint32_t, PortPtr>& ports()
{
    static auto* m = new std::map<uint32_t, PortPtr>;
    return *m;
}
uint32_t nextHandle = 1;

PortPtr findPort(uint32_t handle)
{
    std::lock_guard<std::mutex> g(tableLock());
    auto it = ports().find(handle);
    return it == ports().end() ? nullptr : it->second;
}

void requireLine(const char* fn, const char* cond, int line)
{
    std::printf("%10s[%12s] Q_REQUIRE_PARAM(%s) failed on line %d\n", "com_io", fn, cond, line);
    std::fflush(stdout);
}

#define REQUIRE(ok, text)                                                                          \
    do                                                                                             \
    {                                                                                              \
        if (!(ok))                                                                                 \
        {                                                                                          \
            requireLine(__func__, text, __LINE__);                                                 \
            return EINVAL;                                                                         \
        }                                                                                          \
    } while (0)

#define FIND_PORT(p, handle)                                                                       \
    PortPtr p = findPort(handle);                                                                  \
    if (!p)                                                                                        \
    return EBADF

std::string deviceName(const char* name)
{
    const size_t n = std::strlen(name);
    if (n > 3 && std::tolower(static_cast<unsigned char>(name[0])) == 'c' &&
        std::tolower(static_cast<unsigned char>(name[1])) == 'o' &&
        std::tolower(static_cast<unsigned char>(name[2])) == 'm' &&
        std::all_of(name + 3, name + n, [](char c) { return c >= '0' && c <= '9'; }) && n < 10)
    {
        const long number = std::strtol(name + 3, nullptr, 10);
        if (number >= 1)
            return "/dev/ttyS" + std::to_string(number - 1);
    }
    return name;
}

using kt_posix::Descriptor;

int openRetry(const char* path, int flags)
{
    return kt_posix::retryEintr([&] { return ::open(path, flags); });
}

// Opens a terminal with the access asked for. Nothing that is not a terminal
// is opened for reading or writing: the name is resolved with O_PATH (no open
// handler runs, no file is touched) and must be a character device; an open
// of that device with no access rights then shows whether it is a terminal.
// 0, ENOTTY or the errno value of the failed step.
int32_t openTerminal(const std::string& path, int access, Descriptor& out)
{
    const int common = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    Descriptor where(openRetry(path.c_str(), O_PATH | O_CLOEXEC));
    if (where.fd < 0)
        return errno;
    struct stat dev
    {
    };
    if (::fstat(where.fd, &dev) != 0)
        return errno;
    if (!S_ISCHR(dev.st_mode))
        return ENOTTY;
    // The resolved device itself, not the name again (which may change meanwhile).
    std::string self = "/proc/self/fd/" + std::to_string(where.fd);
    if (::access(self.c_str(), F_OK) != 0)
        self = path; // no /proc: the device numbers are compared below
    // Access mode 3 asks for no reading and no writing (it needs both
    // permissions); with fewer rights the probe takes the access asked for.
    Descriptor probe(openRetry(self.c_str(), 3 | common));
    if (probe.fd < 0 && errno == EACCES && access != O_RDWR)
        probe.fd = openRetry(self.c_str(), access | common);
    if (probe.fd < 0)
        return errno;
    struct stat opened
    {
    };
    if (::fstat(probe.fd, &opened) != 0)
        return errno;
    if (!S_ISCHR(opened.st_mode) || opened.st_rdev != dev.st_rdev || !isatty(probe.fd))
        return ENOTTY;
    Descriptor fd(
        openRetry(("/proc/self/fd/" + std::to_string(probe.fd)).c_str(), access | common));
    if (fd.fd < 0 && errno == ENOENT)
        fd.fd = openRetry(path.c_str(), access | common);
    if (fd.fd < 0)
        return errno;
    if (::fstat(fd.fd, &opened) != 0 || opened.st_rdev != dev.st_rdev || !isatty(fd.fd))
        return ENOTTY;
    out.fd = fd.release();
    return 0;
}

// ---- modem lines ----

int modemBits(const Port& p, int& bits)
{
    bits = 0;
    if (ioctl(p.fd, TIOCMGET, &bits) == 0)
        return 0;
    const int err = errno;
    bits = 0;
    return noModemLines(err) ? 0 : err;
}

int setModemLine(const Port& p, int line, bool on)
{
    if (ioctl(p.fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0)
        return 0;
    return noModemLines(errno) ? 0 : errno;
}

int readLines(const Port& p, COM_LINE_STATE& ls)
{
    int bits;
    if (int rc = modemBits(p, bits))
        return rc;
    ls.cts = (bits & TIOCM_CTS) ? 1 : 0;
    ls.dsr = (bits & TIOCM_DSR) ? 1 : 0;
    ls.ring = (bits & TIOCM_RNG) ? 1 : 0;
    ls.dcd = (bits & TIOCM_CAR) ? 1 : 0;
    ls.rts = p.rts;
    ls.dtr = p.dtr;
    return 0;
}

// ---- transfers ----

struct Transfer
{
    int32_t rc;
    uint32_t count;
};

// Drops NUL bytes in place; returns the new length.
size_t dropNuls(uint8_t* b, size_t n)
{
    return static_cast<size_t>(std::remove(b, b + n, uint8_t{0}) - b);
}

// Keeps what the settings let through of n fresh bytes; returns how many stay.
size_t keepReceived(const Port& p, const Port::Settings& set, uint8_t* b, size_t n)
{
    int bits = 0;
    if (set.dsrSensitive && ioctl(p.fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_DSR))
        return 0; // ignored while DSR is off (where the device has the line)
    return set.nullStrip ? dropNuls(b, n) : n;
}

// Moves up to `want` received bytes to buf: those read ahead first, then one
// read of what the device has; a small request reads ahead into the port's
// buffer. Unless `fresh` (input was signalled), a device that the last read
// emptied is left for poll to watch. 0, EAGAIN when the device had nothing,
// EIO on hang-up, or errno.
int takeInput(Port& p, const Port::Settings& set, uint8_t* buf, uint32_t want, bool fresh,
              uint32_t& got)
{
    std::lock_guard<std::mutex> g(p.rxLock);
    got = p.rxTake(buf, want);
    if (got == want)
        return 0;
    if (got == 0 && p.rxDrained && !fresh)
        return EAGAIN;
    const bool direct = want - got >= sizeof p.rx;
    uint8_t* to = direct ? buf + got : p.rx;
    const size_t room = direct ? want - got : sizeof p.rx;
    const ssize_t n = kt_posix::retryEintr([&] { return ::read(p.fd, to, room); });
    if (n == 0 || (n < 0 && errno == EIO))
        return EIO; // hang-up
    p.rxDrained = n < 0 ? errno == EAGAIN : static_cast<size_t>(n) < room;
    if (n < 0)
        return errno;
    const auto kept = static_cast<uint32_t>(keepReceived(p, set, to, static_cast<size_t>(n)));
    if (direct)
        got += kept;
    else
    {
        p.rxPos = 0;
        p.rxEnd = kept;
        got += p.rxTake(buf + got, want - got);
    }
    return 0;
}

// Reads up to `want` bytes. immediate: only what is there now.
Transfer readCore(Port& p, uint8_t* buf, uint32_t want, bool immediate = false)
{
    if (!p.canRead)
        return {EBADF, 0};
    const Port::Settings set = p.snapshot();
    const uint32_t limit = immediate ? 0 : set.readMode == 3 ? kNoLimitMs : set.readTimeout;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit);
    uint32_t got = 0;
    bool fresh = false; // poll has signalled input since the last read
    while (got < want)
    {
        uint32_t n = 0;
        const bool look = fresh || immediate || p.cancelled;
        const int err = takeInput(p, set, buf + got, want - got, look, n);
        got += n;
        fresh = false;
        if (err == 0)
        {
            if (set.readMode == 2 && got > 0)
                break;
            continue;
        }
        if (err == EIO)
        {
            if (got == 0)
                return {EIO, 0};
            break;
        }
        if (err != EAGAIN)
            return {got ? 0 : err, got};
        if (immediate || (set.readMode == 2 && got > 0))
            break;
        if (p.cancelled)
            return {got ? 0 : ECANCELED, got};
        pollfd pfs[2] = {{p.fd, POLLIN, 0}, {p.cancelFd, POLLIN, 0}};
        const int r = ::poll(pfs, 2, msLeft(deadline));
        const pollfd& pf = pfs[0];
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return {got ? 0 : errno, got};
        if (r == 0)
            break; // time-out
        if (p.cancelled)
            return {got ? 0 : ECANCELED, got};
        if ((pf.revents & (POLLHUP | POLLERR)) && !(pf.revents & POLLIN))
        {
            if (got == 0)
                return {EIO, 0};
            break;
        }
        fresh = pf.revents != 0;
    }
    return {got ? 0 : COM_NOTHING, got};
}

// n bytes went to the driver: they leave the line one after the other at its speed.
void noteSent(Port& p, Clock::duration charTime, uint32_t n)
{
    const Clock::time_point from = std::max(p.lineFree.load(), Clock::now());
    p.lineFree = from + charTime * n;
}

// Writes n bytes; `waited` tells whether the time-out was waited for.
Transfer writeCore(Port& p, const uint8_t* buf, uint32_t n, bool* waited = nullptr)
{
    if (!p.canWrite)
        return {EBADF, 0};
    const Port::Settings set = p.snapshot();
    const bool limited = set.writeMode == 1;
    const uint64_t limitMs =
        static_cast<uint64_t>(set.writeConst) + static_cast<uint64_t>(n) * set.writePerByte;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    uint32_t sent = 0;
    while (sent < n)
    {
        ssize_t w = ::write(p.fd, buf + sent, n - sent);
        if (w > 0)
        {
            sent += static_cast<uint32_t>(w);
            p.txPending = true;
            noteSent(p, set.charTime, static_cast<uint32_t>(w));
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN)
            return {sent ? 0 : errno, sent};
        if (p.cancelled)
            return {sent ? 0 : ECANCELED, sent};
        pollfd pfs[2] = {{p.fd, POLLOUT, 0}, {p.cancelFd, POLLIN, 0}};
        const int r = ::poll(pfs, 2, limited ? msLeft(deadline) : -1);
        const pollfd& pf = pfs[0];
        if (waited)
            *waited = true;
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return {sent ? 0 : errno, sent};
        if (r == 0)
            break; // time-out
        if (p.cancelled)
            return {sent ? 0 : ECANCELED, sent};
        if ((pf.revents & (POLLHUP | POLLERR)) && !(pf.revents & POLLOUT))
            return {sent ? 0 : EIO, sent};
    }
    return {sent ? 0 : COM_NOTHING, sent};
}

// Bytes in the driver's output queue; 0 where the device keeps none (a pty).
uint32_t outQueue(const Port& p)
{
    int queued = 0;
    return ioctl(p.fd, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<uint32_t>(queued) : 0;
}

// The transmitter has sent its last bit; true where the device cannot tell.
bool transmitterEmpty(const Port& p)
{
    unsigned int lsr = 0;
    return ioctl(p.fd, TIOCSERGETLSR, &lsr) != 0 || (lsr & TIOCSER_TEMT);
}

// Waits until what was written has left the line: the driver's queue and the
// transmitter empty, and the time passed that the line needs at the set speed
// (a pty drains at once), unless input came meanwhile: the far end heard it
// all. Write mode 1 bounds the wait as a write of the bytes still on their
// way. 0, COM_TIMEOUT, ECANCELED, EIO on hang-up, EBADF or errno.
int32_t drainCore(Port& p)
{
    if (!p.canWrite)
        return EBADF;
    const Port::Settings set = p.snapshot();
    const Clock::time_point wireEnd = p.lineFree;
    const Clock::duration step = set.charTime.count() ? set.charTime : std::chrono::milliseconds(1);
    Clock::time_point now = Clock::now();
    const auto onWire = static_cast<uint64_t>(wireEnd > now ? (wireEnd - now) / step + 1 : 0);
    const uint64_t pending = std::max<uint64_t>(outQueue(p), onWire);
    const Clock::time_point deadline =
        set.writeMode == 1
            ? now + std::chrono::milliseconds(set.writeConst + pending * set.writePerByte)
            : Clock::time_point::max();
    bool input = false;
    for (;;)
    {
        const uint32_t queued = outQueue(p);
        const bool empty = queued == 0 && transmitterEmpty(p);
        input = input || (p.canRead && p.buffered());
        if (empty && (now >= wireEnd || input))
            return 0;
        if (now >= deadline)
            return COM_TIMEOUT;
        if (p.cancelled)
            return ECANCELED;
        const Clock::time_point until =
            std::min(deadline, std::max(wireEnd, now + step * std::max<uint32_t>(queued, 1)));
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
        const timespec ts{static_cast<time_t>(wait.count() / 1000000000),
                          static_cast<long>(wait.count() % 1000000000)};
        pollfd pfs[2] = {{p.cancelFd, POLLIN, 0}, {empty && p.canRead ? p.fd : -1, POLLIN, 0}};
        const int r = ::ppoll(pfs, 2, &ts, nullptr);
        if (r < 0 && errno != EINTR)
            return errno;
        if (r > 0 && (pfs[1].revents & POLLIN))
            input = true;
        else if (r > 0 && (pfs[1].revents & (POLLHUP | POLLERR)))
            return EIO;
        now = Clock::now();
    }
}

// ---- configuration ----

struct Speed
{
    uint32_t baud;
    tcflag_t code;
};
const Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

void setBaud(KTermios& t, uint32_t baud)
{
    tcflag_t code = kBother;
    for (const auto& s : kSpeeds)
        if (s.baud == baud)
            code = s.code;
    t.c_cflag = (t.c_cflag & ~kCbaud & ~(kCbaud << 16)) | code | (code << 16);
    t.c_ispeed = t.c_ospeed = baud;
}

// A start bit, the data bits, parity and the stop bits at the output speed.
Clock::duration charTime(const KTermios& t)
{
    if (t.c_ospeed == 0)
        return {};
    const int bits = 1 + 5 + static_cast<int>((t.c_cflag & CSIZE) / CS6) +
                     ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
        static_cast<int64_t>(bits) * 1000000000 / static_cast<int64_t>(t.c_ospeed)));
}

void setFlag(tcflag_t& field, tcflag_t bit, bool on)
{
    field = on ? (field | bit) : (field & ~bit);
}

// RTS toggle (on while sending) through the driver's RS-485 mode. EOPNOTSUPP
// where the device has none; off leaves a mode that was not ours alone.
int setRtsToggle(Port& p, bool on)
{
    if (!on && !p.rtsToggle)
        return 0;
    serial_rs485 rs{};
    if (ioctl(p.fd, TIOCGRS485, &rs) != 0)
        return on ? EOPNOTSUPP : errno;
    if (on)
        rs.flags = (rs.flags | SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND) &
                   ~static_cast<uint32_t>(SER_RS485_RTS_AFTER_SEND);
    else
        rs.flags &= ~static_cast<uint32_t>(SER_RS485_ENABLED);
    if (ioctl(p.fd, TIOCSRS485, &rs) != 0)
        return on ? EOPNOTSUPP : errno;
    // A driver may drop what it cannot do: look again, and leave no half mode.
    if (on && (ioctl(p.fd, TIOCGRS485, &rs) != 0 || !(rs.flags & SER_RS485_ENABLED) ||
               !(rs.flags & SER_RS485_RTS_ON_SEND)))
    {
        rs.flags &= ~static_cast<uint32_t>(SER_RS485_ENABLED);
        ioctl(p.fd, TIOCSRS485, &rs);
        return EOPNOTSUPP;
    }
    p.rtsToggle = on;
    return 0;
}

// ---- events ----

bool readCounts(const Port& p, serial_icounter_struct& c)
{
    return ioctl(p.fd, TIOCGICOUNT, &c) == 0;
}

void startCounts(Port& p)
{
    std::lock_guard<std::mutex> g(p.countsLock);
    p.haveCounts = readCounts(p, p.counts);
}

// Bytes waiting in the driver's input buffer.
bool bytesWaiting(const Port& p)
{
    int n = 0;
    return ioctl(p.fd, FIONREAD, &n) == 0 && n > 0;
}

// Events that happened since the last look; 0 when none. A hang-up (the far
// end gone, the device unplugged) is never a received byte: once the bytes
// before it are read, it sets hangup.
uint16_t pendingEvents(Port& p, bool& hangup)
{
    uint16_t ev = 0;
    hangup = false;
    const uint32_t mask = p.eventMask;
    pollfd pf{p.fd, static_cast<short>((mask & COM_EV_RXCHAR) ? POLLIN : 0), 0};
    if ((mask & COM_EV_RXCHAR) && p.buffered())
        ev |= COM_EV_RXCHAR; // read ahead of the caller, not yet taken
    else if (::poll(&pf, 1, 0) > 0)
    {
        if (pf.revents & (POLLHUP | POLLERR | POLLNVAL))
        {
            if ((mask & COM_EV_RXCHAR) && bytesWaiting(p))
                ev |= COM_EV_RXCHAR;
            else
                return hangup = true, 0;
        }
        else if (pf.revents & POLLIN)
            ev |= COM_EV_RXCHAR;
    }
    if ((mask & COM_EV_TXEMPTY) && p.txPending)
    {
        int queued = 0;
        if (ioctl(p.fd, TIOCOUTQ, &queued) != 0 || queued == 0)
        {
            p.txPending = false;
            ev |= COM_EV_TXEMPTY;
        }
    }
    serial_icounter_struct c{};
    std::lock_guard<std::mutex> g(p.countsLock);
    if (p.haveCounts && readCounts(p, c))
    {
        const serial_icounter_struct& o = p.counts;
        if (c.cts != o.cts)
            ev |= COM_EV_CTS;
        if (c.dsr != o.dsr)
            ev |= COM_EV_DSR;
        if (c.dcd != o.dcd)
            ev |= COM_EV_RLSD;
        if (c.rng != o.rng)
            ev |= COM_EV_RING;
        if (c.brk != o.brk)
            ev |= COM_EV_BREAK;
        if (c.frame != o.frame || c.overrun != o.overrun || c.parity != o.parity ||
            c.buf_overrun != o.buf_overrun)
            ev |= COM_EV_ERR;
        p.counts = c;
    }
    return static_cast<uint16_t>(ev & mask);
}

struct Wait
{
    int32_t rc;           // 0, COM_TIMEOUT or an errno value (EIO on hang-up)
    bool hangup = false;  // the port is hung up
    bool atStart = false; // the failure was there before the wait began
};

// Waits for one event; the event is set only on success.
Wait waitEvent(Port& p, uint16_t& event, uint32_t timeout)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    for (bool first = true;; first = false)
    {
        bool hangup;
        if (uint16_t ev = pendingEvents(p, hangup))
        {
            event = ev;
            return {0};
        }
        if (hangup)
            return {EIO, true, first};
        const int left = msLeft(deadline);
        if (left == 0)
            return {COM_TIMEOUT};
        // Counters and the output queue are looked at every 10 ms.
        const uint32_t mask = p.eventMask;
        bool sampled = (mask & COM_EV_TXEMPTY) != 0;
        {
            std::lock_guard<std::mutex> g(p.countsLock);
            sampled =
                sampled || (p.haveCounts && (mask & ~uint32_t{COM_EV_RXCHAR | COM_EV_TXEMPTY}));
        }
        // The port is always watched: a hang-up ends the wait whatever the mask.
        pollfd pf[2] = {{p.fd, static_cast<short>((mask & COM_EV_RXCHAR) ? POLLIN : 0), 0},
                        {p.wakeFd, POLLIN, 0}};
        const int r = ::poll(pf, 2, sampled ? std::min(left, 10) : left);
        if (r < 0 && errno != EINTR)
            return {errno, false, first};
        if (r > 0 && (pf[1].revents & POLLIN))
            return {COM_TIMEOUT}; // woken for stop
    }
}

void EventThread::wakeUp()
{
    const uint64_t one = 1;
    if (::write(port_.wakeFd, &one, sizeof one) < 0)
    {
        // the stop flag is still seen within one wait slice
    }
}

void EventThread::threadFct(void*)
{
    beep(1000, 1000);
    setPriority(PRIORITY_HIGH);
    bool hungUp = false; // the hang-up is reported once
    while (!stopRequested())
    {
        uint16_t ev = 0;
        const Wait w = waitEvent(port_, ev, 100);
        if (stopRequested())
            break;
        if (w.rc != 0)
        {
            if (w.hangup && !hungUp)
            {
                // Reported as the carrier lost, whatever the mask.
                hungUp = true;
                IResourceLock guard(port_.lock);
                port_.eventBits = COM_EV_RLSD;
                port_.lineState.dcd = 0;
                if (port_.sem)
                    port_.sem->post();
            }
            waitStop(10);
            continue;
        }
        hungUp = false;
        uint8_t byte = 0;
        bool gotByte = false;
        if (ev & COM_EV_RXCHAR)
        {
            Transfer t = readCore(port_, &byte, 1, true);
            gotByte = t.rc == 0;
        }
        COM_LINE_STATE ls{};
        readLines(port_, ls);
        IResourceLock guard(port_.lock);
        port_.eventBits = ev;
        if (gotByte)
            port_.lastByte = byte;
        port_.lineState = ls;
        if (port_.sem)
            port_.sem->post();
    }
}

// 0, or ENOMEM / EAGAIN when the thread cannot be made or started.
int32_t ensureEventThread(Port& p)
{
    if (p.thread)
        return 0;
    try
    {
        p.thread = std::make_unique<EventThread>(p);
    }
    catch (const std::bad_alloc&)
    {
        return ENOMEM;
    }
    if (p.thread->start(nullptr, 40960, 1) != 0)
        return 0;
    p.thread.reset();
    return EAGAIN;
}

// Runs `use` on the event values under the port's lock, the event thread started.
template <class Use> int32_t withEventState(uint32_t handle, Use use)
{
    FIND_PORT(p, handle);
    if (int32_t rc = ensureEventThread(*p))
        return rc;
    IResourceLock guard(p->lock);
    use(*p);
    return 0;
}

} // namespace

extern "C"
{

    int32_t com_open(const char* device, uint32_t* handle, uint32_t flags)
    try
    {
        REQUIRE(device != nullptr, "device != NULL");
        REQUIRE(handle != nullptr, "handle != NULL");
        *handle = 0;
        auto p = std::make_shared<Port>();
        p->canRead = flags & (COM_OPEN_READ | COM_OPEN_READWRITE);
        p->canWrite = flags & (COM_OPEN_WRITE | COM_OPEN_READWRITE);
        const int access = p->canRead && p->canWrite ? O_RDWR : p->canWrite ? O_WRONLY : O_RDONLY;
        p->exclusive = flags & (COM_DENY_READ | COM_DENY_WRITE | COM_DENY_ALL);

        Descriptor fd;
        if (int32_t rc = openTerminal(deviceName(device), access, fd))
            return rc;
        if (flock(fd.fd, (p->exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? EBUSY : errno;
        if (p->exclusive)
            ioctl(fd.fd, TIOCEXCL);
        p->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        p->cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

        std::lock_guard<std::mutex> g(tableLock());
        while (nextHandle == 0 || ports().count(nextHandle))
            ++nextHandle;
        ports()[nextHandle] = p; // may throw: the descriptor is still ours
        p->self = nextHandle++;
        p->fd = fd.release();
        startCounts(*p);
        *handle = p->self;
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return COM_NOTHING; // no memory for the port record
    }

    int32_t com_close(uint32_t handle)
    {
        REQUIRE(handle != 0, "handle != NULL");
        PortPtr p;
        {
            std::lock_guard<std::mutex> g(tableLock());
            auto it = ports().find(handle);
            if (it == ports().end())
                return EBADF;
            p = it->second;
            ports().erase(it);
        }
        p->thread.reset(); // stops and joins the event thread
        if (p->exclusive)
            ioctl(p->fd, TIOCNXCL);
        const int rc = ::close(p->fd) == 0 ? 0 : errno;
        p->fd = -1;
        {
            IResourceLock guard(p->lock);
            p->sem.reset();
        }
        return rc;
    }

    int32_t com_set_config(uint32_t handle, const COM_CONFIG* config)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(config != nullptr, "config != NULL");
        FIND_PORT(p, handle);
        KTermios t{};
        if (ioctl(p->fd, kGet, &t) != 0)
            return errno;
        const COM_CONFIG& c = *config;

        // Raw always.
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | ISTRIP | INLCR | IGNCR | ICRNL |
                                            IXANY | IUCLC | IMAXBEL | IGNPAR);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;

        Port::Settings set = p->snapshot();
        if (c.read_timeout_mode >= 1 && c.read_timeout_mode <= 3)
        {
            set.readMode = c.read_timeout_mode;
            set.readTimeout = c.read_timeout;
        }
        if (c.baud_rate)
            setBaud(t, c.baud_rate);
        if (c.write_timeout_mode == 1)
        {
            // No division by zero at baud 0: the per-byte time stays at 2 ms.
            const uint32_t baud = t.c_ospeed;
            set.writeMode = 1;
            set.writeConst = c.write_timeout;
            set.writePerByte = baud ? std::max<uint32_t>(2, 10000 / baud) : 2;
        }
        else if (c.write_timeout_mode == 2)
        {
            set.writeMode = 2;
            set.writeConst = 0;
            set.writePerByte = 0;
        }

        switch (c.parity)
        {
        case 1:
            t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
            break;
        case 2:
            t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CMSPAR)) | PARENB | PARODD;
            break;
        case 3:
            t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CMSPAR | PARODD)) | PARENB;
            break;
        case 4:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 5:
            t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(PARODD)) | PARENB | CMSPAR;
            break;
        default:
            break;
        }
        if (c.data_bits >= 1 && c.data_bits <= 4)
        {
            static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
            t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | sizes[c.data_bits - 1];
        }
        if (c.stop_bits == 1)
            t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        else if (c.stop_bits == 2 || c.stop_bits == 3)
            t.c_cflag |= CSTOPB;
        if (c.rts_control >= 1 && c.rts_control <= 4)
            p->rtsHandshake = c.rts_control == 3;

        setFlag(t.c_cflag, CRTSCTS, c.cts_flow || p->rtsHandshake);
        // dsr_flow has no counterpart in the terminal driver.
        set.dsrSensitive = c.dsr_sensitivity;
        setFlag(t.c_iflag, IXON, c.xon_xoff_out);
        setFlag(t.c_iflag, IXOFF, c.xon_xoff_in);
        setFlag(t.c_iflag, INPCK, c.error_char_on); // bytes with parity errors read as 0
        set.nullStrip = c.null_strip;
        set.charTime = charTime(t);
        {
            std::lock_guard<std::mutex> g(p->settingsLock);
            p->settings = set; // time-outs first, as the device settings may still fail
        }

        // No DTR flow control in the terminal driver: refused before the line
        // settings are written, as is an RTS toggle where the device has no RS-485 mode.
        if (c.dtr_control == 3)
            return EOPNOTSUPP;
        if (c.rts_control >= 1 && c.rts_control <= 4)
            if (int rc = setRtsToggle(*p, c.rts_control == 4))
                return rc;

        if (ioctl(p->fd, kSet, &t) != 0)
            return errno;

        // Output lines after the settings, as the control codes say.
        if (c.dtr_control >= 1 && c.dtr_control <= 2)
            if (int rc = setModemLine(*p, TIOCM_DTR, c.dtr_control != 1))
                return rc;
        if (c.rts_control >= 1 && c.rts_control <= 3) // toggled by the driver: 4
            if (int rc = setModemLine(*p, TIOCM_RTS, c.rts_control != 1))
                return rc;
        return 0;
    }

    int32_t com_get_config(uint32_t handle, COM_CONFIG* config)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(config != nullptr, "config != NULL");
        FIND_PORT(p, handle);
        return 0;
    }

    int32_t com_read(uint32_t handle, void* buffer, uint32_t* buffer_size)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(buffer != nullptr, "buffer != NULL");
        REQUIRE(buffer_size != nullptr, "buffer_size != NULL");
        REQUIRE(*buffer_size != 0, "*buffer_size != NULL");
        FIND_PORT(p, handle);
        Transfer t = readCore(*p, static_cast<uint8_t*>(buffer), *buffer_size);
        *buffer_size = t.count;
        return t.rc;
    }

    int32_t com_write(uint32_t handle, const void* buffer, uint32_t* buffer_size)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(buffer != nullptr, "buffer != NULL");
        REQUIRE(buffer_size != nullptr, "buffer_size != NULL");
        REQUIRE(*buffer_size != 0, "*buffer_size != NULL");
        FIND_PORT(p, handle);
        Transfer t = writeCore(*p, static_cast<const uint8_t*>(buffer), *buffer_size);
        *buffer_size = t.count;
        return t.rc;
    }

    int32_t com_get_byte(uint32_t handle, uint8_t* byte)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(byte != nullptr, "byte != NULL");
        FIND_PORT(p, handle);
        return readCore(*p, byte, 1).rc;
    }

    int32_t com_put_byte(uint32_t handle, uint8_t byte)
    {
        REQUIRE(handle != 0, "handle != NULL");
        FIND_PORT(p, handle);
        bool waited = false;
        Transfer t = writeCore(*p, &byte, 1, &waited);
        if (t.rc == COM_NOTHING)
        {
            std::printf(waited ? "Error in GetOverlappedResult rc=%d\n"
                               : "Error in WriteFile rc=%d\n",
                        ETIMEDOUT);
            std::fflush(stdout);
        }
        else if (t.rc != 0)
        {
            std::printf("Hard Error rc=%d\n", t.rc);
            std::fflush(stdout);
        }
        return t.rc;
    }

    int32_t com_put_byte_immediate(uint32_t handle, uint8_t byte)
    {
        REQUIRE(handle != 0, "handle != NULL");
        FIND_PORT(p, handle);
        if (!p->canWrite)
            return EBADF;
        // No transmit-ahead in the terminal driver: the byte goes straight to it.
        const ssize_t w = kt_posix::retryEintr([&] { return ::write(p->fd, &byte, 1); });
        if (w == 1)
        {
            p->txPending = true;
            noteSent(*p, p->snapshot().charTime, 1);
            return 0;
        }
        return w < 0 ? errno : COM_NOTHING;
    }

    int32_t com_flush_in_buffer(uint32_t handle)
    {
        REQUIRE(handle != 0, "handle != NULL");
        FIND_PORT(p, handle);
        std::lock_guard<std::mutex> g(p->rxLock);
        p->rxPos = p->rxEnd = 0;
        return tcflush(p->fd, TCIFLUSH) == 0 ? 0 : errno;
    }

    int32_t com_flush_out_buffer(uint32_t handle)
    {
        REQUIRE(handle != 0, "handle != NULL");
        FIND_PORT(p, handle);
        p->lineFree = Clock::time_point{}; // nothing more on its way
        return tcflush(p->fd, TCOFLUSH) == 0 ? 0 : errno;
    }

    int32_t com_drain_out_buffer(uint32_t handle)
    {
        REQUIRE(handle != 0, "handle != NULL");
        FIND_PORT(p, handle);
        return drainCore(*p);
    }

    int32_t com_get_line_state(uint32_t handle, COM_LINE_STATE* lines)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(lines != nullptr, "lines != NULL");
        FIND_PORT(p, handle);
        COM_LINE_STATE ls{};
        if (int rc = readLines(*p, ls))
            return rc;
        *lines = ls;
        return 0;
    }

    int32_t com_set_line_state(uint32_t handle, const COM_LINE_STATE* lines)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(lines != nullptr, "lines != NULL");
        FIND_PORT(p, handle);
        const int a = setModemLine(*p, TIOCM_RTS, lines->rts);
        const int b = setModemLine(*p, TIOCM_DTR, lines->dtr);
        if (a || b)
            return a ? a : b;
        p->rts = lines->rts ? 1 : 0;
        p->dtr = lines->dtr ? 1 : 0;
        return 0;
    }

    int32_t com_set_ls_in_data(uint32_t handle, bool on, uint8_t escape)
    {
        REQUIRE(handle != 0, "handle != NULL");
        FIND_PORT(p, handle);
        if (on && escape != 0xFF)
            return EINVAL;
        KTermios t{};
        if (ioctl(p->fd, kGet, &t) != 0)
            return errno;
        setFlag(t.c_iflag, PARMRK, on);
        if (on)
            t.c_iflag |= INPCK;
        return ioctl(p->fd, kSet, &t) == 0 ? 0 : errno;
    }

    int32_t com_get_transmit_status(uint32_t handle, uint8_t* status)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(status != nullptr, "status != NULL");
        FIND_PORT(p, handle);
        *status = (p->eventMask & COM_EV_TXEMPTY) ? 0 : 4;
        return 0;
    }

    int32_t com_set_event_mask(uint32_t handle, uint32_t mask)
    {
        REQUIRE(handle != 0, "handle != NULL");
        FIND_PORT(p, handle);
        p->eventMask = mask & COM_EV_ALL;
        startCounts(*p);
        return 0;
    }

    int32_t com_wait_event(uint32_t handle, uint16_t* event, COM_LINE_STATE* lines,
                           uint32_t timeout)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(event != nullptr, "event != NULL");
        REQUIRE(lines != nullptr, "lines != NULL");
        FIND_PORT(p, handle);
        uint16_t ev = 0;
        const Wait w = waitEvent(*p, ev, timeout);
        if (w.rc == 0)
        {
            *event = ev;
            return com_get_line_state(handle, lines);
        }
        if (w.rc != COM_TIMEOUT)
        {
            char text[101];
            error_text(w.rc, text, 100);
            std::printf(w.atStart ? "com_wait_event::wce -> %s\n" : "com_wait_event::gor -> %s\n",
                        text);
            std::fflush(stdout);
        }
        com_get_line_state(handle, lines);
        return w.rc;
    }

    int32_t com_get_event(uint32_t handle, uint16_t* event)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(event != nullptr, "event != NULL");
        return withEventState(handle,
                              [&](Port& p)
                              {
                                  *event = p.eventBits;
                                  p.eventBits = 0;
                              });
    }

    int32_t com_get_event_rx_char(uint32_t handle, uint8_t* byte)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(byte != nullptr, "byte != NULL");
        return withEventState(handle, [&](Port& p) { *byte = p.lastByte; });
    }

    int32_t com_get_event_line_state(uint32_t handle, COM_LINE_STATE* lines)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(lines != nullptr, "lines != NULL");
        return withEventState(handle, [&](Port& p) { *lines = p.lineState; });
    }

    bool com_assertvalid(uint32_t handle)
    {
        return handle != 0 && findPort(handle) != nullptr;
    }

    int32_t com_cancel_io(uint32_t handle)
    {
        PortPtr p = handle != 0 ? findPort(handle) : nullptr;
        if (!p)
            return EBADF;
        p->cancelled = true;
        const uint64_t one = 1;
        if (p->cancelFd >= 0 && ::write(p->cancelFd, &one, sizeof one) < 0)
        {
            // the flag alone ends the next wait
        }
        return 0;
    }

} // extern "C"

uint32_t com_set_event_sem(uint32_t handle, ESemaphore& sem)
{
    REQUIRE(handle != 0, "handle != NULL");
    PortPtr p = findPort(handle);
    if (!p)
        return EBADF;
    try
    {
        auto own = std::make_unique<ESemaphore>(sem);
        IResourceLock guard(p->lock);
        p->sem = std::move(own);
    }
    catch (const std::bad_alloc&)
    {
        return ENOMEM;
    }
    return static_cast<uint32_t>(ensureEventThread(*p));
}
