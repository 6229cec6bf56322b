// Serial ports: reading within the read time-outs, and the input read ahead
// of the caller.
#include "com_io_port.hpp"

#include <posix/Eintr.hpp>

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace com_port
{
namespace
{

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
// emptied less than a character ago is left for poll to watch. 0, EAGAIN
// when the device had nothing, EIO on hang-up, or errno.
int takeInput(Port& p, const Port::Settings& set, uint8_t* buf, uint32_t want, bool fresh,
              uint32_t& got)
{
    std::lock_guard<std::mutex> g(p.rxLock);
    got = p.rxTake(buf, want);
    if (got == want)
        return 0;
    if (got == 0 && p.rxDrained && !fresh && Clock::now() - p.rxDrainedAt < set.charTime)
        return EAGAIN;
    const bool direct = want - got >= sizeof p.rx;
    uint8_t* to = direct ? buf + got : p.rx;
    const size_t room = direct ? want - got : sizeof p.rx;
    const ssize_t n = kt_posix::retryEintr([&] { return ::read(p.fd, to, room); });
    if (n == 0 || (n < 0 && errno == EIO))
        return EIO; // hang-up
    p.rxDrained = n < 0 ? errno == EAGAIN : static_cast<size_t>(n) < room;
    if (p.rxDrained)
        p.rxDrainedAt = Clock::now();
    if (n < 0)
        return errno;
    p.fromDriver += static_cast<uint64_t>(n);
    if (p.fromDriver > p.writeMark)
        lineHeard(p, Clock::now()); // whatever reads the answer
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

} // namespace

Transfer readCore(Port& p, uint8_t* buf, uint32_t want, bool immediate)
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
        const int w = waitReady(p, POLLIN, deadline);
        if (w == COM_TIMEOUT)
            break;
        if (w != 0)
            return {got ? 0 : w, got};
        fresh = true;
    }
    return {got ? 0 : COM_NOTHING, got};
}

int inputArrived(Port& p, uint64_t& arrived, uint32_t& driver)
{
    std::lock_guard<std::mutex> g(p.rxLock);
    int n = 0;
    if (ioctl(p.fd, FIONREAD, &n) != 0)
        return errno;
    driver = n > 0 ? static_cast<uint32_t>(n) : 0;
    arrived = p.fromDriver + driver;
    return 0;
}

void lineHeard(Port& p, Clock::time_point now)
{
    Clock::time_point free = p.lineFree.load();
    while (free > now && !p.lineFree.compare_exchange_weak(free, now))
    {
    }
}

} // namespace com_port

using namespace com_port;

extern "C"
{

    int32_t com_read(uint32_t handle, void* buffer, uint32_t* buffer_size)
    {
        return transferCall(__func__, handle, buffer, buffer_size,
                            [buffer](Port& p, uint32_t count)
                            { return readCore(p, static_cast<uint8_t*>(buffer), count); });
    }

    int32_t com_get_byte(uint32_t handle, uint8_t* byte)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(byte != nullptr, "byte != NULL");
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
        return readCore(*p, byte, 1).rc;
    }

    int32_t com_flush_in_buffer(uint32_t handle)
    {
        REQUIRE(handle != 0, "handle != NULL");
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
        std::lock_guard<std::mutex> g(p->rxLock);
        p->rxPos = p->rxEnd = 0;
        int waiting = 0;
        if (ioctl(p->fd, FIONREAD, &waiting) == 0 && waiting > 0)
            p->fromDriver += static_cast<uint64_t>(waiting); // arrived, though never read
        return tcflush(p->fd, TCIFLUSH) == 0 ? 0 : errno;
    }

} // extern "C"
