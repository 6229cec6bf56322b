// Serial ports: port events from poll, TIOCOUTQ and TIOCGICOUNT, the event
// wait, and the event thread of a port.
#include "com_io_port.hpp"

#include <cerrno>
#include <cstdio>
#include <new>
#include <sys/ioctl.h>
#include <unistd.h>

namespace com_port
{
namespace
{

bool readCounts(const Port& p, serial_icounter_struct& c)
{
    return ioctl(p.fd, TIOCGICOUNT, &c) == 0;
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
    else if (pollUntil(&pf, 1, kAtOnce) > 0)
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

// Counters and the output queue are looked at this often.
constexpr Clock::duration kSample = std::chrono::milliseconds(10);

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
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return {COM_TIMEOUT};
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
        const int r = pollUntil(pf, 2, sampled ? std::min(deadline, now + kSample) : deadline);
        if (r < 0)
            return {errno, false, first};
        if (r > 0 && (pf[1].revents & POLLIN))
            return {COM_TIMEOUT}; // woken for stop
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
    // 40,960 bytes, as every thread of the library: the thread waits on one
    // port and keeps little on its stack (thread.cpp raises it to its floor).
    if (p.thread->start(nullptr, 40960, 1) != 0)
        return 0;
    p.thread.reset();
    return EAGAIN;
}

// Runs `use` on the event values under the port's lock, the event thread started.
template <class Use> int32_t withEventState(uint32_t handle, Use use)
{
    const PortPtr p = findPort(handle);
    if (!p)
        return EBADF;
    if (int32_t rc = ensureEventThread(*p))
        return rc;
    IResourceLock guard(p->lock);
    use(*p);
    return 0;
}

} // namespace

void startCounts(Port& p)
{
    std::lock_guard<std::mutex> g(p.countsLock);
    p.haveCounts = readCounts(p, p.counts);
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
    // The start tone tells a listener that a port's events are being watched,
    // which only a program using the com_ events does; the sink returns at
    // once, so the tone never delays the first event.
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

} // namespace com_port

using namespace com_port;

extern "C"
{

    int32_t com_get_transmit_status(uint32_t handle, uint8_t* status)
    {
        REQUIRE(handle != 0, "handle != NULL");
        REQUIRE(status != nullptr, "status != NULL");
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
        *status = (p->eventMask & COM_EV_TXEMPTY) ? 0 : 4;
        return 0;
    }

    int32_t com_set_event_mask(uint32_t handle, uint32_t mask)
    {
        REQUIRE(handle != 0, "handle != NULL");
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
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
        const PortPtr p = findPort(handle);
        if (!p)
            return EBADF;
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

} // extern "C"

uint32_t com_set_event_sem(uint32_t handle, ESemaphore& sem)
{
    REQUIRE(handle != 0, "handle != NULL");
    const PortPtr p = findPort(handle);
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
