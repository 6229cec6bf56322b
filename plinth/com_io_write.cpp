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
        const int r = pollUntil(pfs, 2, limited ? deadline : kNever);
        const pollfd& pf = pfs[0];
        if (waited)
            *waited = true;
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
    const Clock::duration step = set.charTime.count() ? set.charTime : 1ms;
    Clock::time_point now = Clock::now();
    const auto onWire = static_cast<uint64_t>(wireEnd > now ? (wireEnd - now) / step + 1 : 0);
    const uint64_t pending = std::max<uint64_t>(outQueue(p), onWire);
    const Clock::time_point deadline =
        set.writeMode == 1
            ? now + std::chrono::milliseconds(set.writeConst + pending * set.writePerByte)
            : kNever;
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
        pollfd pfs[2] = {{p.cancelFd, POLLIN, 0}, {empty && p.canRead ? p.fd : -1, POLLIN, 0}};
        const int r = pollUntil(pfs, 2, until);
        if (r < 0)
            return errno;
        if (r > 0 && (pfs[1].revents & POLLIN))
            input = true;
        else if (r > 0 && (pfs[1].revents & (POLLHUP | POLLERR)))
            return EIO;
        now = Clock::now();
    }
}

} // namespace
} // namespace com_port

using namespace com_port;

extern "C"
{

    int32_t com_write(uint32_t handle, const void* buffer, uint32_t* buffer_size)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(buffer != nullptr, "buffer != NULL");
        REQUIRE(buffer_size != nullptr, "buffer_size != NULL");
        REQUIRE(*buffer_size != 0, "*buffer_size != NULL");
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
        Transfer t = writeCore(*p, static_cast<const uint8_t*>(buffer), *buffer_size);
        *buffer_size = t.count;
        return t.rc;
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
        if (!p)
            return EBADF;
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
