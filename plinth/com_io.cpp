// Serial ports on termios: raw mode always, time-outs kept in the port record
// and done with poll against a monotonic deadline, modem lines cached where
// the device has none. This source opens, configures and closes ports and
// keeps their table; reading, writing and the events have sources of their own.
#include "com_io_port.hpp"
#include "com_io_watch.hpp"

#include <plinth/com_io_testing.hpp>

#include <posix/Descriptor.hpp>
#include <posix/Eintr.hpp>
#include <posix/PosixFile.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace com_port
{

int pollUntil(pollfd* fds, nfds_t count, Clock::time_point deadline)
{
    return kt_posix::retryEintr(
        [&]
        {
            if (deadline == kNever)
                return ::ppoll(fds, count, nullptr, nullptr);
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::max(deadline - Clock::now(), Clock::duration::zero()));
            const timespec ts{static_cast<time_t>(left.count() / 1000000000),
                              static_cast<long>(left.count() % 1000000000)};
            return ::ppoll(fds, count, &ts, nullptr);
        });
}

namespace
{
void cancel(Port& p)
{
    p.cancelled = true;
    const uint64_t one = 1;
    if (p.cancelFd >= 0 && ::write(p.cancelFd, &one, sizeof one) < 0)
    {
        // the flag alone ends the next wait
    }
}
} // namespace

int waitReady(Port& p, short events, Clock::time_point deadline)
{
    if (p.cancelled)
        return ECANCELED;
    // A socket reports its end whatever is asked; its data are not looked at.
    pollfd pfs[3] = {{p.fd, events, 0}, {p.cancelFd, POLLIN, 0}, {p.connection, POLLRDHUP, 0}};
    const int r = pollUntil(pfs, 3, deadline);
    if (r < 0)
        return errno;
    if (r == 0)
        return COM_TIMEOUT;
    if (pfs[2].revents)
        cancel(p);
    if (p.cancelled)
        return ECANCELED;
    if ((pfs[0].revents & (POLLHUP | POLLERR)) && !(pfs[0].revents & events))
        return EIO;
    return 0;
}

Port::~Port()
{
    if (wakeFd >= 0)
        ::close(wakeFd);
    if (cancelFd >= 0)
        ::close(cancelFd);
}

namespace
{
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
} // namespace

PortPtr findPort(uint32_t handle)
{
    if (handle == 0)
        return nullptr;
    std::lock_guard<std::mutex> g(tableLock());
    auto it = ports().find(handle);
    return it == ports().end() ? nullptr : it->second;
}

void requireLine(const char* fn, const char* cond, int line)
{
    std::printf("%10s[%12s] Q_REQUIRE_PARAM(%s) failed on line %d\n", "com_io", fn, cond, line);
    std::fflush(stdout);
}

// ---- modem lines ----

namespace
{
bool noModemLines(int err)
{
    return err == ENOTTY || err == EINVAL;
}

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
} // namespace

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

namespace
{

// ---- opening ----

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

// Whether a character device is a terminal, told without opening it: by its
// class in sysfs, and where sysfs has no entry for it (pseudo-terminal
// slaves, no /sys) by the majors of the terminal drivers.
bool terminalDevice(dev_t dev)
{
    const std::string link = "/sys/dev/char/" + std::to_string(major(dev)) + ":" +
                             std::to_string(minor(dev)) + "/subsystem";
    char target[256];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n > 0 && static_cast<size_t>(n) < sizeof target)
    {
        const std::string_view to(target, static_cast<size_t>(n));
        return to.substr(to.rfind('/') + 1) == "tty";
    }
    switch (major(dev))
    {
    case 2:   // pseudo-terminal masters (BSD)
    case 3:   // and slaves
    case 4:   // consoles, ttyS
    case 5:   // tty, console, ptmx
    case 166: // ttyACM
    case 188: // ttyUSB
    case 204: // ttyAMA and other low-density serial ports
    case 216: // rfcomm
    case 229: // hvc
        return true;
    default:
        return major(dev) >= 136 && major(dev) <= 143; // pseudo-terminal slaves
    }
}

bool pseudoTerminal(dev_t dev)
{
    const unsigned int m = major(dev);
    return m == 2 || m == 3 || (m >= 136 && m <= 143) || (m == 5 && minor(dev) == 2);
}

// Opens a terminal with the access asked for. The name is resolved once,
// with O_PATH (no open routine runs, no file is touched); only a character
// device of a terminal driver is opened, and only through that resolved
// descriptor, never by the name again, which may lead elsewhere by now.
// Without /proc that way is closed and the open refused: ENOSYS, with a line
// on standard error. 0, ENOTTY or the errno value of the failed step.
int32_t openTerminal(const std::string& path, int access, Descriptor& out, bool& pty)
{
    Descriptor where(openRetry(path.c_str(), O_PATH | O_CLOEXEC));
    if (!where.ok())
        return errno;
    struct stat dev
    {
    };
    if (::fstat(where.fd, &dev) != 0)
        return errno;
    if (!S_ISCHR(dev.st_mode) || !terminalDevice(dev.st_rdev))
        return ENOTTY;
    pty = pseudoTerminal(dev.st_rdev);
    if (!kt_posix::ownFdsReach(where.fd, "com_open", path))
        return errno;
    Descriptor fd(kt_posix::reopenHeld(where.fd, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok())
        return errno;
    struct stat opened
    {
    };
    if (::fstat(fd.fd, &opened) != 0)
        return errno;
    if (opened.st_dev != dev.st_dev || opened.st_ino != dev.st_ino ||
        opened.st_rdev != dev.st_rdev || !isatty(fd.fd))
        return ENOTTY;
    out.fd = fd.release();
    return 0;
}

// ---- configuration ----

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

// The character time of what the device has in force; `fallback` where it
// does not say.
Clock::duration charTimeInForce(int fd, const KTermios& fallback)
{
    KTermios now{};
    return charTime(ioctl(fd, kGet, &now) == 0 ? now : fallback);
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

// The way to the exclusive mode, which tests may redirect.
struct Seam
{
    com_testing::ExclusiveCall call = [](int fd, unsigned long request)
    { return ::ioctl(fd, request); };
    bool ptyAsPort = false;
};
Seam& seam()
{
    static Seam* s = new Seam;
    return *s;
}

void storeSettings(Port& p, const Port::Settings& set)
{
    std::lock_guard<std::mutex> g(p.settingsLock);
    p.settings = set;
}

// Raw always: no line editing, translation, echo or signals.
void makeRaw(KTermios& t)
{
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXANY |
                                        IUCLC | IMAXBEL | IGNPAR);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// The read and write time-outs; a write's time a byte at the speed in `t`.
void setTimeouts(Port::Settings& set, const COM_CONFIG& c, const KTermios& t)
{
    if (c.read_timeout_mode >= 1 && c.read_timeout_mode <= 3)
    {
        set.readMode = c.read_timeout_mode;
        set.readTimeout = c.read_timeout;
    }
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
}

// Parity, data bits and stop bits.
void setFraming(KTermios& t, const COM_CONFIG& c)
{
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
}

// Flow control and what becomes of odd input bytes.
void setFlow(KTermios& t, Port::Settings& set, const COM_CONFIG& c, bool rtsHandshake)
{
    setFlag(t.c_cflag, CRTSCTS, c.cts_flow || rtsHandshake);
    // dsr_flow has no counterpart in the terminal driver.
    set.dsrSensitive = c.dsr_sensitivity;
    setFlag(t.c_iflag, IXON, c.xon_xoff_out);
    setFlag(t.c_iflag, IXOFF, c.xon_xoff_in);
    setFlag(t.c_iflag, INPCK, c.error_char_on); // bytes with parity errors read as 0
    set.nullStrip = c.null_strip;
}

// The DTR and RTS outputs that the control codes set; 4, RTS toggled by the
// driver, leaves RTS alone.
int setOutputLines(const Port& p, const COM_CONFIG& c)
{
    if (c.dtr_control >= 1 && c.dtr_control <= 2)
        if (int rc = setModemLine(p, TIOCM_DTR, c.dtr_control != 1))
            return rc;
    if (c.rts_control >= 1 && c.rts_control <= 3)
        if (int rc = setModemLine(p, TIOCM_RTS, c.rts_control != 1))
            return rc;
    return 0;
}

} // namespace
} // namespace com_port

using namespace com_port;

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
        const bool exclusive = flags & (COM_DENY_READ | COM_DENY_WRITE | COM_DENY_ALL);

        Descriptor fd;
        bool pty = false;
        if (int32_t rc = openTerminal(deviceName(device), access, fd, pty))
            return rc;
        // Every open takes the device's lock, so an exclusive one is refused
        // while any other of this library holds the device, in this process or
        // another, and refuses every later one; the lock ends with its holder.
        if (flock(fd.fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? EBUSY : errno;
        p->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (p->wakeFd < 0)
            return errno;
        p->cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (p->cancelFd < 0)
            return errno;
        KTermios t{};
        p->settings.charTime = charTimeInForce(fd.fd, t);

        std::lock_guard<std::mutex> g(tableLock());
        while (nextHandle == 0 || ports().count(nextHandle))
            ++nextHandle;
        ports()[nextHandle] = p; // may throw: the descriptor is still ours
        // A real port is kept from every other opener by the kernel as well
        // (programs that take no lock). Not a pseudo-terminal: there the mode
        // would outlive a holder that ended without closing.
        if (exclusive && (!pty || seam().ptyAsPort))
        {
            if (seam().call(fd.fd, TIOCEXCL) != 0)
            {
                const int err = errno;
                ports().erase(nextHandle);
                return err;
            }
            p->kernelExclusive = true;
        }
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
        if (p->kernelExclusive)
            seam().call(p->fd, TIOCNXCL); // the port is free again as it closes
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
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
        KTermios t{};
        if (ioctl(p->fd, kGet, &t) != 0)
            return errno;
        const COM_CONFIG& c = *config;

        makeRaw(t);
        if (c.baud_rate)
            setBaud(t, c.baud_rate);
        Port::Settings set = p->snapshot();
        setTimeouts(set, c, t);
        setFraming(t, c);
        if (c.rts_control >= 1 && c.rts_control <= 4)
            p->rtsHandshake = c.rts_control == 3;
        setFlow(t, set, c, p->rtsHandshake);
        storeSettings(*p, set); // time-outs first, as the device settings may still fail

        // No DTR flow control in the terminal driver: refused before the line
        // settings are written, as is an RTS toggle where the device has no RS-485 mode.
        if (c.dtr_control == 3)
            return EOPNOTSUPP;
        if (c.rts_control >= 1 && c.rts_control <= 4)
            if (int rc = setRtsToggle(*p, c.rts_control == 4))
                return rc;

        if (ioctl(p->fd, kSet, &t) != 0)
            return errno;
        // The speed is in force only now.
        set.charTime = charTimeInForce(p->fd, t);
        storeSettings(*p, set);

        // Output lines after the settings, as the control codes say.
        return setOutputLines(*p, c);
    }

    int32_t com_get_config(uint32_t handle, COM_CONFIG* config)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(config != nullptr, "config != NULL");
        return findPort(handle) ? 0 : EBADF;
    }

    int32_t com_get_line_state(uint32_t handle, COM_LINE_STATE* lines)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(lines != nullptr, "lines != NULL");
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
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
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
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
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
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

    bool com_assertvalid(uint32_t handle)
    {
        return findPort(handle) != nullptr;
    }

    int32_t com_cancel_io(uint32_t handle)
    {
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
        cancel(*p);
        return 0;
    }

} // extern "C"

int32_t com_port::watchConnection(uint32_t handle, int socket)
{
    const PortPtr p = findPort(handle);
    if (!p)
        return EBADF;
    p->connection = socket;
    return 0;
}

void com_testing::setExclusiveSeam(ExclusiveCall call, bool ptyAsPort)
{
    Seam& s = seam();
    s.call = call ? call : Seam{}.call;
    s.ptyAsPort = ptyAsPort;
}
