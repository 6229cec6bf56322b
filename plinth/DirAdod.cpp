/*
 * Frames requests and replies between client and worker as a fixed header of little-endian fields,
 * followed by data of the length that header states. The com* builders fill a ComsMsg, msg2Buffer
 * lays it out and putMsg sends it. getMsg reads the header, checks the length against a limit and
 * receives the data in place. The default limit is one value read and set atomically, so client
 * and worker threads in a process share it. configToBytes and configFromBytes map COM_CONFIG to
 * fixed byte offsets and must stay mirrors of each other.
 */
#include <plinth/DirAdod.hpp>

#include <plinth/thread.hpp>

#include "whole_buffer.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace
{

// Read through maxLength by getMsg without a limit, by the worker's read and by the client's read
// and write, so one setMaxLength changes them all.
std::atomic<uint32_t> sharedMaxLength{ComsJob::defaultMaxLength};

constexpr uint32_t noLimit = 0xFFFFFFFFu;

// Receives up to count bytes of one part of a message: the first chunk waits
// up to firstWaitMs (noLimit: as long as it takes), the rest must follow
// within the receive time-out of it. The number received.
uint32_t receivePart(Socket& socket, unsigned char* to, uint32_t count, uint32_t firstWaitMs)
{
    // With noLimit no readability check is made first, and the first call waits as soReceive
    // itself does.
    if (firstWaitMs != noLimit && !socket.soReadable(firstWaitMs))
        return 0;
    // got goes in as the room left and comes back as the number of bytes received.
    uint32_t got = count;
    socket.soReceive(to, &got);
    // The clock starts after the first chunk, so the rest as a whole gets receiveTimeoutMs: with a
    // 1000 ms time-out and 600 ms spent, the next wait is 400 ms.
    const uint32_t began = time_ms();
    while (got < count)
    {
        const uint32_t spent = time_ms() - began;
        // spent is checked first so that the subtraction in the wait cannot wrap around to a huge
        // value.
        if (spent > ComsJob::receiveTimeoutMs ||
            !socket.soReadable(ComsJob::receiveTimeoutMs - spent))
            break;
        uint32_t n = count - got;
        socket.soReceive(to + got, &n);
        got += n;
    }
    // Fewer than count means the peer stalled; callers compare the result with count.
    return got;
}

// Reads and drops count bytes, each chunk within the receive time-out of the
// one before and all within the drop time-out; a peer that stalls among them
// or is not through them by then leaves the connection out of step.
void dropData(Socket& socket, uint32_t count)
{
    // The data are read in chunks of at most 4096 bytes into a buffer that is then thrown away.
    unsigned char scratch[4096];
    const uint32_t began = time_ms();
    while (count > 0)
    {
        const uint32_t spent = time_ms() - began;
        // Each wait is the receive time-out or what is left of the whole drop time-out, whichever
        // is less; running out of either throws ETIMEDOUT.
        if (spent >= ComsJob::overlongDropMs ||
            !socket.soReadable(
                std::min(ComsJob::receiveTimeoutMs, ComsJob::overlongDropMs - spent)))
            throw SocketError(ETIMEDOUT, fctReceive);
        uint32_t n = std::min<uint32_t>(count, sizeof scratch);
        socket.soReceive(scratch, &n);
        count -= n;
    }
}

// Little-endian: 0x12345678 is written as 78 56 34 12, and le32 reads it back the same way.
void put32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

uint32_t ComsJob::le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

ComsJob::ComsMsg ComsJob::comCmd(ComsCmd command)
{
    ComsMsg m;
    m.hdr.cmd = command;
    m.hdr.len = 0;
    return m;
}

// hdr.len is set even when no data buffer is made, so a zero count leaves len zero and data empty,
// as msg2Buffer expects.
ComsJob::ComsMsg ComsJob::comData(ComsCmd command, const void* data, uint32_t count)
{
    ComsMsg m;
    m.hdr.cmd = command;
    m.hdr.len = count;
    if (count != 0)
        m.data = plinth_detail::whole_buffer(data, count);
    return m;
}

ComsJob::ComsMsg ComsJob::comOpen(const IString& port)
{
    return comData(cmdOpen, port.text(), port.length());
}

ComsJob::ComsMsg ComsJob::comClose()
{
    return comCmd(cmdClose);
}
ComsJob::ComsMsg ComsJob::comFlushIn()
{
    return comCmd(cmdFlushIn);
}
ComsJob::ComsMsg ComsJob::comFlushOut()
{
    return comCmd(cmdFlushOut);
}
ComsJob::ComsMsg ComsJob::comGet()
{
    return comCmd(cmdGet);
}
ComsJob::ComsMsg ComsJob::comTerm()
{
    return comCmd(cmdTerm);
}

ComsJob::ComsMsg ComsJob::comPut(unsigned char byte)
{
    return comData(cmdPut, &byte, 1);
}

ComsJob::ComsMsg ComsJob::comConfig(const COM_CONFIG& config)
{
    unsigned char bytes[configSize];
    configToBytes(config, bytes);
    return comData(cmdConfig, bytes, configSize);
}

ComsJob::ComsMsg ComsJob::comRead(uint32_t count, uint32_t timeout)
{
    // count lands at bytes 0..3 and timeout at 4..7, both little-endian; any further bytes of the
    // block stay zero.
    unsigned char block[readBlockSize] = {};
    put32(block, count);
    put32(block + 4, timeout);
    return comData(cmdRead, block, readBlockSize);
}

ComsJob::ComsMsg ComsJob::comWrite(const IBuffer0& data)
{
    return comData(cmdWrite, data.contents(), data.dataSize());
}

IBuffer0 ComsJob::msg2Buffer(const ComsMsg& message)
{
    // The length written is the data's real size, not hdr.len, so the header never announces more
    // than follows; with hdr.len zero no data are sent even if some are attached.
    const uint32_t count = message.hdr.len != 0 ? message.data.dataSize() : 0;
    // Bytes 5..7, between the command and rc, stay zero.
    unsigned char head[headerSize] = {};
    put32(head, message.hdr.reserved);
    head[4] = message.hdr.cmd;
    put32(head + 8, message.hdr.rc);
    put32(head + 12, count);
    IBuffer0 out = plinth_detail::whole_buffer(head, headerSize);
    if (count != 0)
        out += message.data;
    // A short result means the append did not fit; it is reported as out of memory rather than
    // sending a header that does not match its data.
    if (out.dataSize() != headerSize + count)
        throw std::bad_alloc(); // no room to join them
    return out;
}

bool ComsJob::putMsg(Socket& socket, const ComsMsg& message)
{
    // Only a zero result from soSend counts as sent.
    return socket.soSend(msg2Buffer(message)) == 0;
}

uint32_t ComsJob::maxLength()
{
    return sharedMaxLength.load();
}

void ComsJob::setMaxLength(uint32_t bytes)
{
    sharedMaxLength = bytes;
}

bool ComsJob::getMsg(Socket& socket, ComsMsg& message)
{
    return getMsg(socket, message, maxLength());
}

bool ComsJob::getMsg(Socket& socket, ComsMsg& message, uint32_t limit, Overlong overlong)
{
    unsigned char h[headerSize];
    // The header wait has no limit, so an idle connection is waited on until the peer sends or the
    // socket fails.
    if (receivePart(socket, h, headerSize, noLimit) < headerSize)
        return false;
    // All header fields are stored before the length is judged, so a caller that catches EMSGSIZE
    // still finds hdr.len and hdr.cmd.
    const uint32_t len = le32(h + 12);
    message.hdr.reserved = le32(h);
    message.hdr.cmd = h[4];
    message.hdr.rc = le32(h + 8);
    message.hdr.len = len;
    if (len == 0 || len > limit)
    {
        // Never leave the data of an earlier message in place.
        message.data.clear();
        if (len == 0)
            return true;
        // With overlongDropped the announced bytes are read off first so the next header can be
        // found; otherwise they stay in the stream.
        if (overlong == overlongDropped)
            dropData(socket, len);
        throw SocketError(EMSGSIZE, fctReceive);
    }
    // Received in place: the data are held once.
    IBuffer0 data(len, '\0');
    // A buffer that came out shorter than asked for is taken as a failed allocation.
    if (data.dataSize() != len)
        throw std::bad_alloc();
    const uint32_t got = receivePart(socket, reinterpret_cast<unsigned char*>(data.contents()), len,
                                     receiveTimeoutMs);
    // On a short receive the data keep only what arrived, and false is returned.
    data.setDataSize(got);
    message.data = std::move(data);
    return got == len;
}

void ComsJob::configToBytes(const COM_CONFIG& c, unsigned char b[configSize])
{
    // Zeroing first keeps the gap bytes, such as 1..3, 26 and 31, defined; every offset here must
    // match configFromBytes.
    std::memset(b, 0, configSize);
    b[0] = c.read_timeout_mode;
    put32(b + 4, c.read_timeout);
    b[8] = c.write_timeout_mode;
    put32(b + 12, c.write_timeout);
    put32(b + 16, c.baud_rate);
    b[20] = c.parity;
    b[21] = c.data_bits;
    b[22] = c.stop_bits;
    b[23] = c.dtr_control;
    b[24] = c.rts_control;
    b[25] = c.cts_flow;
    b[27] = c.dsr_flow;
    b[28] = c.dsr_sensitivity;
    b[29] = c.xon_xoff_in;
    b[30] = c.xon_xoff_out;
    b[32] = c.error_char_on;
    b[33] = c.null_strip;
}

COM_CONFIG ComsJob::configFromBytes(const unsigned char b[configSize])
{
    // Value-initialised, so any field not read from an offset here is zero.
    COM_CONFIG c{};
    c.read_timeout_mode = b[0];
    c.read_timeout = le32(b + 4);
    c.write_timeout_mode = b[8];
    c.write_timeout = le32(b + 12);
    c.baud_rate = le32(b + 16);
    c.parity = b[20];
    c.data_bits = b[21];
    c.stop_bits = b[22];
    c.dtr_control = b[23];
    c.rts_control = b[24];
    c.cts_flow = b[25];
    c.dsr_flow = b[27];
    c.dsr_sensitivity = b[28];
    c.xon_xoff_in = b[29];
    c.xon_xoff_out = b[30];
    c.error_char_on = b[32];
    c.null_strip = b[33];
    return c;
}
