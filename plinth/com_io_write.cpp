// Serial ports: writing within the write time-outs, and the drain that waits
// until what was written has left the line.
#include "com_io_port.hpp"

#include <posix/Eintr.hpp>

#include <cerrno>
#include <cstdio>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace com_port
{
namespace
{

// n bytes went to the driver: they leave the line one after the other at its speed.
void noteSent(Port& p, Clock::duration charTime, uint32_t n)
{
    const Clock::time_point from = std::max(p.lineFree.load(), Clock::now());
    p.lineFree = from + charTime * n;
}

// A write begins: input that arrives from now on answers it. Input that came
// since the last write began, read or not, answered that one: what it wrote
// is off the line, and this write waits only for its own bytes.
void markWrite(Port& p)
{
    uint64_t arrived = 0;
    uint32_t driver = 0;
    if (!p.canRead || inputArrived(p, arrived, driver) != 0)
        return;
    if (arrived > p.writeMark)
        lineHeard(p, Clock::now());
    p.writeMark = arrived;
}

// Writes n bytes; `waited` tells whether the time-out was waited for.
Transfer writeCore(Port& p, const uint8_t* buf, uint32_t n, bool* waited = nullptr)
{
    if (!p.canWrite)
        return {EBADF, 0};
    markWrite(p);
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
        const int rc = waitReady(p, POLLOUT, limited ? deadline : kNever);
        if (waited)
            *waited = true;
        if (rc == COM_TIMEOUT)
            break;
        if (rc != 0)
            return {sent ? 0 : rc, sent};
    }
    return {sent ? 0 : COM_NOTHING, sent};
}

// What is still to send: the bytes in the driver's output queue and whether
// the transmitter still sends (where the device cannot tell, as a pty, it
// keeps nothing). 0, or EIO once the line is hung up.
int outputLeft(const Port& p, uint32_t& queued, bool& sending)
{
    int n = 0;
    if (ioctl(p.fd, TIOCOUTQ, &n) != 0 && errno == EIO)
        return EIO;
    queued = n > 0 ? static_cast<uint32_t>(n) : 0;
    unsigned int lsr = 0;
    if (ioctl(p.fd, TIOCSERGETLSR, &lsr) == 0)
        sending = !(lsr & TIOCSER_TEMT);
    else if (errno == EIO)
        return EIO;
    else
        sending = false;
    return 0;
}

// Where input waits in the driver, poll cannot tell new input: it is looked for this often.
constexpr Clock::duration kLookAgain = 5ms;

// Waits until what was written has left the line: the driver's queue and the
// transmitter empty, and the time passed that the line needs at the set speed
// (a pty passes the bytes on at once), unless an answer arrives: input that
// came after the last write began, read meanwhile or still waiting. The far
// end heard it all, and no more time is counted for the line. Write mode 1
// bounds the wait as a write of the bytes still on their way. 0, COM_TIMEOUT,
// ECANCELED, EIO on hang-up, EBADF or errno.
int32_t drainCore(Port& p)
{
    if (!p.canWrite)
        return EBADF;
    const Port::Settings set = p.snapshot();
    const Clock::time_point wireEnd = p.lineFree;
    const Clock::duration step = set.charTime.count() ? set.charTime : 1ms;
    Clock::time_point now = Clock::now();
    uint32_t queued = 0;
    bool sending = false;
    if (int rc = outputLeft(p, queued, sending))
        return rc;
    const auto onWire = static_cast<uint64_t>(wireEnd > now ? (wireEnd - now) / step + 1 : 0);
    const uint64_t pending = std::max<uint64_t>(queued, onWire);
    const Clock::time_point deadline =
        set.writeMode == 1
            ? now + std::chrono::milliseconds(set.writeConst + pending * set.writePerByte)
            : kNever;
    for (;;)
    {
        const bool empty = queued == 0 && !sending;
        uint32_t driver = 0; // input waiting in the driver, which poll cannot tell from new
        if (empty && p.canRead)
        {
            uint64_t arrived = 0;
            if (int rc = inputArrived(p, arrived, driver))
                return rc;
            if (arrived > p.writeMark)
            {
                lineHeard(p, now);
                return 0;
            }
        }
        if (empty && now >= wireEnd)
            return 0;
        if (now >= deadline)
            return COM_TIMEOUT;
        if (p.cancelled)
            return ECANCELED;
        Clock::time_point until =
            std::min(deadline, std::max(wireEnd, now + step * std::max<uint32_t>(queued, 1)));
        const bool hears = empty && p.canRead;
        if (hears && driver > 0)
            until = std::min(until, now + kLookAgain);
        // The port is always watched: a hang-up ends the drain.
        pollfd pfs[2] = {{p.cancelFd, POLLIN, 0},
                         {p.fd, static_cast<short>(hears && driver == 0 ? POLLIN : 0), 0}};
        if (pollUntil(pfs, 2, until) < 0)
            return errno;
        if (pfs[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            return EIO;
        now = Clock::now();
        if (int rc = outputLeft(p, queued, sending))
            return rc;
    }
}

} // namespace
} // namespace com_port

using namespace com_port;

extern "C"
{

    int32_t com_write(uint32_t handle, const void* buffer, uint32_t* buffer_size)
    {
        return transferCall(__func__, handle, buffer, buffer_size,
                            [buffer](Port& p, uint32_t count)
                            { return writeCore(p, static_cast<const uint8_t*>(buffer), count); });
    }

    int32_t com_put_byte(uint32_t handle, uint8_t byte)
    {
        REQUIRE(handle != 0, "handle != NULL");
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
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
        const PortPtr p = findPort(handle);
        if (!p || !p->canWrite)
            return EBADF;
        // No transmit-ahead in the terminal driver: the byte goes straight to it.
        markWrite(*p);
        const ssize_t w = kt_posix::retryEintr([&] { return ::write(p->fd, &byte, 1); });
        if (w == 1)
        {
            p->txPending = true;
            noteSent(*p, p->snapshot().charTime, 1);
            return 0;
        }
        return w < 0 ? errno : COM_NOTHING;
    }

    int32_t com_flush_out_buffer(uint32_t handle)
    {
        REQUIRE(handle != 0, "handle != NULL");
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
        p->lineFree = Clock::time_point{}; // nothing more on its way
        return tcflush(p->fd, TCOFLUSH) == 0 ? 0 : errno;
    }

    int32_t com_drain_out_buffer(uint32_t handle)
    {
        REQUIRE(handle != 0, "handle != NULL");
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
        return drainCore(*p);
    }

} // extern "C"
