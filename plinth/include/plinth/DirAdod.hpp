// Messages of the remote serial service: a 16-byte little-endian header
// {reserved u32, cmd u8, 3 padding bytes, rc u32, len u32} followed by len
// data bytes; and ComsJob, whose static functions build messages and move
// them over a Socket.
#pragma once
#include <plinth/com_io.hpp>
#include <plinth/ibuffer0.hpp>
#include <plinth/istring.hpp>
#include <plinth/socketc.hpp>

#include <cstdint>

// Result of a remote operation: 0, a com_ result passed through, or one of these.
enum ComsRc : uint32_t
{
    comsOk = 0,
    comsXchgFailed = 0xFFE20001u,
    comsNotConnected = 0xFFE20002u,
    comsNotOpen = 0xFFE20003u,
    comsAlreadyConnected = 0xFFE20004u,
    comsAlreadyOpen = 0xFFE20005u,
    comsUnimplemented = 0xFFFFFFFDu,
};

class ComsJob
{
public:
    enum ComsCmd : uint8_t
    {
        cmdOpen = 0,
        cmdClose = 1,
        cmdFlushIn = 2,
        cmdFlushOut = 3,
        cmdPut = 4,
        cmdGet = 5,
        cmdConfig = 6,
        cmdRead = 7,
        cmdWrite = 8,
        cmdTerm = 9,
    };

    struct ComsHdr
    {
        uint32_t reserved = 0;
        uint8_t cmd = 0;
        uint8_t padding[3] = {0, 0, 0};
        uint32_t rc = 0;
        uint32_t len = 0;
    };

    struct ComsMsg
    {
        ComsHdr hdr;
        IBuffer0 data;
    };

    static constexpr uint32_t headerSize = 16;
    static constexpr uint32_t configSize = 40;
    static constexpr uint32_t readBlockSize = 16;
    // Time allowed for the rest of a message after its first bytes.
    static constexpr uint32_t receiveTimeoutMs = 200;
    // Time allowed, as a whole, for the data of a message above the length
    // limit to be read and dropped after its header: a fixed total, whatever
    // length it announces.
    static constexpr uint32_t overlongDropMs = 3000;
    // Cap of a message's data length at start (see maxLength).
    static constexpr uint32_t defaultMaxLength = 64 * 1024;

    // The cap of a message's data length and of a read count, one for the
    // worker and the client in this process; a write above it is refused.
    static uint32_t maxLength();
    static void setMaxLength(uint32_t bytes);

    static ComsMsg comOpen(const IString& port);
    static ComsMsg comClose();
    static ComsMsg comFlushIn();
    static ComsMsg comFlushOut();
    static ComsMsg comPut(unsigned char byte);
    static ComsMsg comGet();
    static ComsMsg comConfig(const COM_CONFIG& config);
    static ComsMsg comRead(uint32_t count, uint32_t timeout);
    static ComsMsg comWrite(const IBuffer0& data);
    static ComsMsg comTerm();

    // The 16 header bytes, then the data bytes when len is not 0 (the length
    // field then tells their number).
    static IBuffer0 msg2Buffer(const ComsMsg& message);
    // One send of the whole message; true when it went out. SocketError passes on.
    static bool putMsg(Socket& socket, const ComsMsg& message);

    // What getMsg does with a length above its limit.
    enum Overlong : uint8_t
    {
        // Reads and drops all the announced data bytes, each chunk within
        // receiveTimeoutMs of the one before and all of them within
        // overlongDropMs of the header (nothing of that size is allocated);
        // the next message can be read after it. A peer that stalls inside
        // them, or is not through them by then, gives SocketError(ETIMEDOUT,
        // fctReceive): the connection is out of step and must be closed.
        overlongDropped,
        // Leaves the data unread: the connection must be closed.
        overlongLeft,
    };

    // Receives one message; true when it arrived whole. The wait for its
    // first byte has no limit; the rest of the header must follow within
    // receiveTimeoutMs of it, the first data bytes within receiveTimeoutMs of
    // the header, and the rest of the data within receiveTimeoutMs of those.
    // A message that is not whole by then gives false (its later bytes are
    // read as the next message). A length of 0 empties the data. A length
    // above the limit (maxLength() when not given) keeps the header with
    // empty data, is handled as `overlong` says and then throws
    // SocketError(EMSGSIZE, fctReceive). SocketError passes on; out of memory
    // throws std::bad_alloc, and the connection is then out of step.
    static bool getMsg(Socket& socket, ComsMsg& message);
    static bool getMsg(Socket& socket, ComsMsg& message, uint32_t limit,
                       Overlong overlong = overlongDropped);

    // A little-endian u32 of the wire.
    static uint32_t le32(const unsigned char* bytes);

    // COM_CONFIG as its 40 little-endian wire bytes, reserved bytes zero; and back.
    static void configToBytes(const COM_CONFIG& config, unsigned char bytes[configSize]);
    static COM_CONFIG configFromBytes(const unsigned char bytes[configSize]);

    ComsJob& operator=(const ComsJob&) { return *this; }

protected:
    static ComsMsg comCmd(ComsCmd command);
    static ComsMsg comData(ComsCmd command, const void* data, uint32_t count);
};
