// Serial ports on termios. A port handle is an id in a table of open ports
// (0 is never valid). Results: 0 success, an errno value, COM_NOTHING (-1)
// when nothing was transferred, COM_TIMEOUT (-2) when an event wait timed out.
// A failed argument check prints a Q_REQUIRE_PARAM line on standard output
// and returns EINVAL; an unknown or closed handle gives EBADF.
#pragma once
#include <plinth/semaphor.hpp>

#include <cstddef>
#include <cstdint>

constexpr int32_t COM_NOTHING = -1;
constexpr int32_t COM_TIMEOUT = -2;

// com_open flags
constexpr uint32_t COM_OPEN_READ = 0x0001;
constexpr uint32_t COM_OPEN_WRITE = 0x0002;
constexpr uint32_t COM_OPEN_READWRITE = 0x0004;
constexpr uint32_t COM_DENY_READ = 0x0100;  // no shared reading
constexpr uint32_t COM_DENY_WRITE = 0x0200; // no shared writing
constexpr uint32_t COM_DENY_ALL = 0x0800;   // no sharing at all

// Event bits
constexpr uint16_t COM_EV_RXCHAR = 0x0001;  // a byte was received
constexpr uint16_t COM_EV_TXEMPTY = 0x0004; // the output buffer ran empty
constexpr uint16_t COM_EV_CTS = 0x0008;
constexpr uint16_t COM_EV_DSR = 0x0010;
constexpr uint16_t COM_EV_RLSD = 0x0020; // DCD
constexpr uint16_t COM_EV_BREAK = 0x0040;
constexpr uint16_t COM_EV_ERR = 0x0080; // framing, overrun, parity
constexpr uint16_t COM_EV_RING = 0x0100;
constexpr uint16_t COM_EV_ALL = 0x01FD;

// 40 bytes, as carried by the remote serial service. A zero selector leaves
// its setting alone; the seven flags are applied on every call.
struct COM_CONFIG
{
    uint8_t read_timeout_mode; // 1 total, 2 what is there or the first byte, 3 none
    uint8_t reserved1[3];
    uint32_t read_timeout;      // ms
    uint8_t write_timeout_mode; // 1 write_timeout + n * per-byte time, 2 none
    uint8_t reserved2[3];
    uint32_t write_timeout; // ms
    uint32_t baud_rate;
    uint8_t parity;      // 1 none, 2 odd, 3 even, 4 mark, 5 space
    uint8_t data_bits;   // 1..4 for 5..8 bits
    uint8_t stop_bits;   // 1 one, 2 one and a half (as two), 3 two
    uint8_t dtr_control; // 1 off, 2 on, 3 handshake
    uint8_t rts_control; // 1 off, 2 on, 3 handshake, 4 toggle
    uint8_t cts_flow;
    uint8_t reserved3;
    uint8_t dsr_flow;
    uint8_t dsr_sensitivity;
    uint8_t xon_xoff_in;
    uint8_t xon_xoff_out;
    uint8_t reserved4;
    uint8_t error_char_on;
    uint8_t null_strip;
    uint8_t reserved5[6];
};
static_assert(sizeof(COM_CONFIG) == 40);
static_assert(offsetof(COM_CONFIG, read_timeout) == 4);
static_assert(offsetof(COM_CONFIG, write_timeout_mode) == 8);
static_assert(offsetof(COM_CONFIG, write_timeout) == 12);
static_assert(offsetof(COM_CONFIG, baud_rate) == 16);
static_assert(offsetof(COM_CONFIG, parity) == 20);
static_assert(offsetof(COM_CONFIG, rts_control) == 24);
static_assert(offsetof(COM_CONFIG, cts_flow) == 25);
static_assert(offsetof(COM_CONFIG, dsr_flow) == 27);
static_assert(offsetof(COM_CONFIG, xon_xoff_out) == 30);
static_assert(offsetof(COM_CONFIG, error_char_on) == 32);
static_assert(offsetof(COM_CONFIG, null_strip) == 33);

// A line of 9600 baud, 8 data bits, no parity, one stop bit, DTR off, RTS on,
// every flag off; writes limited (write_timeout_mode 1). Times in ms.
inline COM_CONFIG com_config_9600(uint8_t readTimeoutMode, uint32_t readTimeout,
                                  uint32_t writeTimeout)
{
    COM_CONFIG c{};
    c.read_timeout_mode = readTimeoutMode;
    c.read_timeout = readTimeout;
    c.write_timeout_mode = 1;
    c.write_timeout = writeTimeout;
    c.baud_rate = 9600;
    c.parity = 1;      // none
    c.data_bits = 4;   // 8 bits
    c.stop_bits = 1;   // one
    c.dtr_control = 1; // off
    c.rts_control = 2; // on
    return c;
}

// Six bytes, each 0 or 1. Inputs read 0 where the device has no modem lines.
struct COM_LINE_STATE
{
    uint8_t cts;
    uint8_t dsr;
    uint8_t ring;
    uint8_t dcd;
    uint8_t rts; // as last set by com_set_line_state
    uint8_t dtr;
};
static_assert(sizeof(COM_LINE_STATE) == 6);

extern "C"
{
    // "comN" (any case) is /dev/ttyS(N-1); any other name is a path. The name
    // is resolved once: what is not the device of a terminal driver gives
    // ENOTTY and is never opened; a terminal is opened through the resolved
    // descriptor (/proc/self/fd); without /proc/self/fd the open is refused
    // with ENOSYS and a line on standard error that names it.
    // The sharing flags (COM_DENY_*) make the open exclusive. Against this
    // library's opens in any process (a lock on the device, which ends with
    // its holder): EBUSY while any other holds the device, and EBUSY for every
    // later one until com_close. Against every other program: on a real port
    // the kernel's exclusive mode (TIOCEXCL, cleared by com_close before the
    // device closes) refuses their opens with EBUSY, unless they have
    // CAP_SYS_ADMIN; on a pseudo-terminal the lock alone, as the mode would
    // outlive a holder that ended without closing, so a program that takes no
    // lock opens it.
    // EMFILE (or the errno of the step) when a descriptor that the port needs
    // cannot be made; COM_NOTHING when there is no memory for the port.
    int32_t com_open(const char* device, uint32_t* handle, uint32_t flags);
    int32_t com_close(uint32_t handle);
    // DTR handshake (dtr_control 3), and an RTS toggle (rts_control 4) on a
    // device without the RS-485 mode, give EOPNOTSUPP before the line settings
    // are written (the time-outs are taken).
    int32_t com_set_config(uint32_t handle, const COM_CONFIG* config);
    int32_t com_get_config(uint32_t handle, COM_CONFIG* config); // reads nothing back
    int32_t com_read(uint32_t handle, void* buffer, uint32_t* buffer_size);
    int32_t com_write(uint32_t handle, const void* buffer, uint32_t* buffer_size);
    int32_t com_get_byte(uint32_t handle, uint8_t* byte);
    int32_t com_put_byte(uint32_t handle, uint8_t byte);
    int32_t com_put_byte_immediate(uint32_t handle, uint8_t byte);
    int32_t com_flush_in_buffer(uint32_t handle);
    int32_t com_flush_out_buffer(uint32_t handle);
    // Waits until the bytes written have left the line: never before the line
    // could carry them at the set speed, unless input came after the last
    // write began, read meanwhile or not (the far end heard them), and within the write time-out of
    // the mode in use for the bytes still on their way. 0, COM_TIMEOUT when the time ran out,
    // ECANCELED after com_cancel_io, EIO on hang-up, or the system code.
    int32_t com_drain_out_buffer(uint32_t handle);
    int32_t com_get_line_state(uint32_t handle, COM_LINE_STATE* lines);
    int32_t com_set_line_state(uint32_t handle, const COM_LINE_STATE* lines);
    // Line-status marks in the data; Linux marks with 0xFF, so on needs escape 0xFF.
    int32_t com_set_ls_in_data(uint32_t handle, bool on, uint8_t escape);
    int32_t com_get_transmit_status(uint32_t handle, uint8_t* status);
    int32_t com_set_event_mask(uint32_t handle, uint32_t mask);
    // On a hung-up port EIO; the event is set only on success.
    int32_t com_wait_event(uint32_t handle, uint16_t* event, COM_LINE_STATE* lines,
                           uint32_t timeout);
    // These three start the event thread: ENOMEM or EAGAIN when it cannot be.
    int32_t com_get_event(uint32_t handle, uint16_t* event);
    int32_t com_get_event_rx_char(uint32_t handle, uint8_t* byte);
    int32_t com_get_event_line_state(uint32_t handle, COM_LINE_STATE* lines);
    bool com_assertvalid(uint32_t handle);
    // From any thread: a read or write of the port that waits ends at once,
    // now and until the port is closed, with what it moved (ECANCELED when
    // nothing). 0, or EBADF for an unknown handle.
    int32_t com_cancel_io(uint32_t handle);
}

// Posts sem after every port event seen by the port's event thread (started
// when needed; ENOMEM or EAGAIN when it cannot be). A hang-up is posted once,
// as the carrier lost (COM_EV_RLSD, whatever the mask); then nothing until an
// event comes again. The port keeps its own reference; sem stays usable after close.
uint32_t com_set_event_sem(uint32_t handle, ESemaphore& sem);
