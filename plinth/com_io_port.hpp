// The open port record and what the serial port sources share: the table of
// open ports, the argument checks, the one poll loop, and the steps that one
// concern lends another (the event thread reads and looks at the lines).
#pragma once
#include <plinth/com_io.hpp>
#include <plinth/semaphor.hpp>
#include <plinth/thread.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <linux/serial.h>
#include <memory>
#include <mutex>
#include <poll.h>

// A failed argument check of the function fn prints its line and returns EINVAL.
#define REQUIRE_OF(fn, ok, text)                                                                   \
    do                                                                                             \
    {                                                                                              \
        if (!(ok))                                                                                 \
        {                                                                                          \
            com_port::requireLine(fn, text, __LINE__);                                             \
            return EINVAL;                                                                         \
        }                                                                                          \
    } while (0)
#define REQUIRE(ok, text) REQUIRE_OF(__func__, ok, text)

#pragma GCC visibility push(hidden)
namespace com_port
{

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kAtOnce{};                         // a poll that only looks
constexpr Clock::time_point kNever = Clock::time_point::max(); // a poll without a limit
constexpr uint32_t kNoLimitMs = 4294967294u;

// Polls until something is reported or the deadline has passed; a signal
// resumes the wait with the time left. >0 ready, 0 at the deadline, -1 with errno.
int pollUntil(pollfd* fds, nfds_t count, Clock::time_point deadline);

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

    bool canRead = false, canWrite = false;
    bool kernelExclusive = false; // TIOCEXCL set by com_open
    int wakeFd = -1;              // wakes the event thread's waits
    int cancelFd = -1;            // wakes reads and writes once com_cancel_io ran
    std::atomic<bool> cancelled{false};
    std::atomic<int> connection{-1}; // a socket whose end cancels (watchConnection)

    struct Settings
    {
        uint8_t readMode = 3;
        uint32_t readTimeout = 0;
        uint8_t writeMode = 2;
        uint32_t writeConst = 0, writePerByte = 2;
        bool dsrSensitive = false, nullStrip = false;
        Clock::duration charTime{}; // one character at the speed in force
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
    bool rxDrained = false;          // the last read took all the device had
    Clock::time_point rxDrainedAt{}; // when it did
    uint64_t fromDriver = 0;         // bytes taken out of the driver: read or flushed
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
    // The input that had arrived (see inputArrived) when the last write began:
    // what comes after it answers that write.
    std::atomic<uint64_t> writeMark{0};

    ~Port();
};
using PortPtr = std::shared_ptr<Port>;

// Waits until the device is ready for `events` (POLLIN or POLLOUT) within
// the deadline. 0, COM_TIMEOUT, ECANCELED once com_cancel_io ran or the
// watched connection ended, EIO on a hang-up that leaves nothing to do, or errno.
int waitReady(Port& p, short events, Clock::time_point deadline);

// The open port of a handle; null for 0, an unknown or a closed handle.
PortPtr findPort(uint32_t handle);

// The line of a failed argument check, on standard output.
void requireLine(const char* fn, const char* cond, int line);

// ---- lent by one concern to another ----

// The modem inputs and the cached outputs. 0 or errno.
int readLines(const Port& p, COM_LINE_STATE& ls);

struct Transfer
{
    int32_t rc;
    uint32_t count;
};

// Reads up to `want` bytes within the read time-outs; immediate: only what
// is there now.
Transfer readCore(Port& p, uint8_t* buf, uint32_t want, bool immediate = false);

// All input that has arrived since the open (taken out of the driver or
// waiting in it), and what waits in the driver. 0, or EIO on hang-up, or errno.
int inputArrived(Port& p, uint64_t& arrived, uint32_t& driver);

// The far end answered what was written: it has heard it all, and the line
// carries nothing more of it from `now` on.
void lineHeard(Port& p, Clock::time_point now);

// Takes the modem counters as the base of the next event.
void startCounts(Port& p);

// A read's or a write's argument checks (said as fn's) and port; move(port,
// count) moves the bytes, and the count it moved is handed back.
template <class Move>
int32_t transferCall(const char* fn, uint32_t handle, const void* buffer, uint32_t* buffer_size,
                     Move move)
{
    REQUIRE_OF(fn, handle != 0, "handle != NULL");
    REQUIRE_OF(fn, buffer != nullptr, "buffer != NULL");
    REQUIRE_OF(fn, buffer_size != nullptr, "buffer_size != NULL");
    REQUIRE_OF(fn, *buffer_size != 0, "*buffer_size != NULL");
    const PortPtr p = findPort(handle);
    if (!p)
        return EBADF;
    const Transfer t = move(*p, *buffer_size);
    *buffer_size = t.count;
    return t.rc;
}

} // namespace com_port
#pragma GCC visibility pop
