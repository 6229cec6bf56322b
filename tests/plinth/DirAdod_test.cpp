// The messages of the remote serial service, byte for byte, and their receipt.
#include "ComsWire.hpp"
#include "fixtures/TcpPeer.hpp"

#include <plinth/DirAdod.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using comswire::le32;
using fixtures::TcpListener;
using fixtures::TcpPeer;

namespace
{

std::string wire(const ComsJob::ComsMsg& m)
{
    IBuffer0 b = ComsJob::msg2Buffer(m);
    return std::string(b.contents(), b.dataSize());
}

std::string bytes(const IBuffer0& b)
{
    return std::string(b.contents(), b.dataSize());
}

// A Socket connected to a raw peer.
struct Link
{
    TcpListener listener;
    Socket socket;
    TcpPeer peer;
    Link()
    {
        socket.soConnect(Socket::loopbackAddress, listener.port());
        peer = listener.accept(5000ms);
    }
};

} // namespace

TEST(ComsJob, MessagesOnTheWire)
{
    using comswire::message;
    EXPECT_EQ(wire(ComsJob::comOpen("com1")), message(0, "com1"));
    EXPECT_EQ(wire(ComsJob::comOpen("com1")).size(), 20u);
    EXPECT_EQ(wire(ComsJob::comOpen(IString())), message(0));
    EXPECT_EQ(wire(ComsJob::comClose()), message(1));
    EXPECT_EQ(wire(ComsJob::comFlushIn()), message(2));
    EXPECT_EQ(wire(ComsJob::comFlushOut()), message(3));
    EXPECT_EQ(wire(ComsJob::comPut(0x41)), message(4, "A"));
    EXPECT_EQ(wire(ComsJob::comGet()), message(5));
    EXPECT_EQ(wire(ComsJob::comTerm()), message(9));
    EXPECT_EQ(wire(ComsJob::comTerm()).size(), 16u);
    EXPECT_EQ(wire(ComsJob::comWrite(IBuffer0("ab\0c", 4))), message(8, std::string("ab\0c", 4)));

    ComsJob::ComsMsg read = ComsJob::comRead(10, 500);
    EXPECT_EQ(read.hdr.len, 16u);
    EXPECT_EQ(bytes(read.data), std::string("\x0A\0\0\0\xF4\x01\0\0", 8) + std::string(8, '\0'));
    EXPECT_EQ(wire(read), message(7, comswire::readBlock(10, 500)));

    // A header whose length is 0 carries no data, whatever the message holds.
    ComsJob::ComsMsg odd;
    odd.hdr.cmd = 5;
    odd.hdr.rc = 0xFFE20003u;
    odd.hdr.reserved = 0x01020304u;
    odd.data = IBuffer0("left over");
    EXPECT_EQ(wire(odd), message(5, "", 0xFFE20003u, 0x01020304u));
}

TEST(ComsJob, ConfigRecordIsLittleEndianWithZeroReservedBytes)
{
    COM_CONFIG c;
    std::memset(&c, 0xEE, sizeof c); // junk in the reserved bytes
    c.read_timeout_mode = 2;
    c.read_timeout = 120;
    c.write_timeout_mode = 1;
    c.write_timeout = 0x01020304;
    c.baud_rate = 9600;
    c.parity = 1;
    c.data_bits = 4;
    c.stop_bits = 1;
    c.dtr_control = 1;
    c.rts_control = 2;
    c.cts_flow = 3;
    c.dsr_flow = 4;
    c.dsr_sensitivity = 5;
    c.xon_xoff_in = 6;
    c.xon_xoff_out = 7;
    c.error_char_on = 8;
    c.null_strip = 9;
    ComsJob::ComsMsg m = ComsJob::comConfig(c);
    EXPECT_EQ(m.hdr.cmd, ComsJob::cmdConfig);
    EXPECT_EQ(m.hdr.len, 40u);
    std::string expect = std::string("\x02\0\0\0", 4) + le32(120) + std::string("\x01\0\0\0", 4) +
                         le32(0x01020304) + le32(9600) +
                         std::string("\x01\x04\x01\x01\x02\x03\0\x04\x05\x06\x07\0\x08\x09", 14) +
                         std::string(6, '\0');
    EXPECT_EQ(bytes(m.data), expect);

    COM_CONFIG back =
        ComsJob::configFromBytes(reinterpret_cast<const unsigned char*>(m.data.contents()));
    unsigned char again[40];
    ComsJob::configToBytes(back, again);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(again), 40), expect);
    EXPECT_EQ(back.baud_rate, 9600u);
    EXPECT_EQ(back.write_timeout, 0x01020304u);
    EXPECT_EQ(back.null_strip, 9);
}

TEST(ComsJob, ReceivesSplitMessagesAndKeepsNoStaleData)
{
    ComsJob::ComsMsg m;
    m.data = IBuffer0("stale");
    {
        // A header and data in pieces, each sent once the receiver has taken
        // the one before and waits for more.
        Link l;
        const pid_t reader = gettid();
        const int fd = l.socket.soHandle();
        const std::string msg = comswire::message(5, "Q", 0, 0x0A0B0C0D);
        std::chrono::steady_clock::duration took{};
        std::jthread split(
            [&]
            {
                const auto t0 = std::chrono::steady_clock::now();
                l.peer.send(msg.substr(0, 3));
                EXPECT_TRUE(fixtures::readerWaits(reader, fd, 3));
                l.peer.send(msg.substr(3, 10));
                EXPECT_TRUE(fixtures::readerWaits(reader, fd, 13));
                l.peer.send(msg.substr(13));
                took = std::chrono::steady_clock::now() - t0;
            });
        const bool whole = ComsJob::getMsg(l.socket, m);
        split.join();
        // All within 200 ms of the first byte it must be whole; later it may not.
        if (took < std::chrono::milliseconds(ComsJob::receiveTimeoutMs))
        {
            EXPECT_TRUE(whole);
        }
        if (whole)
        {
            EXPECT_EQ(m.hdr.reserved, 0x0A0B0C0Du);
            EXPECT_EQ(m.hdr.cmd, 5);
            EXPECT_EQ(m.hdr.len, 1u);
            EXPECT_EQ(bytes(m.data), "Q");
        }
    }

    Link l;
    // A message without data leaves no data of the one before.
    l.peer.send(comswire::message(7, "", 0xFFE20003u));
    EXPECT_TRUE(ComsJob::getMsg(l.socket, m));
    EXPECT_EQ(m.hdr.rc, 0xFFE20003u);
    EXPECT_EQ(m.data.dataSize(), 0u);

    // A header whose rest comes late: not received, the message unchanged.
    // (It stays short of 16 bytes however late the receiver reads.)
    std::string late = comswire::message(4, "Z");
    std::jthread slow(
        [&]
        {
            l.peer.send(late.substr(0, 8));
            std::this_thread::sleep_for(400ms);
            l.peer.send(late.substr(8, 4));
        });
    EXPECT_FALSE(ComsJob::getMsg(l.socket, m));
    slow.join();
    EXPECT_EQ(m.hdr.cmd, 7);

    // Sent whole in one piece.
    IBuffer0 out;
    EXPECT_TRUE(ComsJob::putMsg(l.socket, ComsJob::comOpen("com2")));
    EXPECT_EQ(l.peer.read(2000ms, 20), comswire::message(0, "com2"));
}

TEST(ComsJob, OversizeLengthThrowsAfterItsDataAndPeerCloseThrows)
{
    Link l;
    ComsJob::ComsMsg m;
    m.data = IBuffer0("old", 3);
    ASSERT_EQ(ComsJob::maxLength(), ComsJob::defaultMaxLength);
    const std::string big(ComsJob::defaultMaxLength + 1, 'x');
    l.peer.send(comswire::message(8, big, 0, 0x55) + comswire::message(3));
    try
    {
        ComsJob::getMsg(l.socket, m);
        FAIL() << "no SocketError";
    }
    catch (const SocketError& e)
    {
        EXPECT_EQ(e.code(), EMSGSIZE);
        EXPECT_EQ(e.function(), fctReceive);
    }
    // The header is kept for a reply; the data were dropped, not kept.
    EXPECT_EQ(m.hdr.reserved, 0x55u);
    EXPECT_EQ(m.hdr.cmd, 8);
    EXPECT_EQ(m.hdr.len, big.size());
    EXPECT_EQ(m.data.dataSize(), 0u);
    EXPECT_TRUE(ComsJob::getMsg(l.socket, m)); // the next message, in step
    EXPECT_EQ(m.hdr.cmd, 3);

    // Exactly the cap is taken; a smaller cap can be given, or set for all.
    l.peer.send(comswire::message(8, std::string(ComsJob::defaultMaxLength, 'x')));
    EXPECT_TRUE(ComsJob::getMsg(l.socket, m));
    EXPECT_EQ(m.data.dataSize(), ComsJob::defaultMaxLength);
    l.peer.send(comswire::message(8, "12345") + comswire::message(8, "1234"));
    EXPECT_THROW(ComsJob::getMsg(l.socket, m, 4), SocketError);
    EXPECT_TRUE(ComsJob::getMsg(l.socket, m, 4));
    ComsJob::setMaxLength(2);
    l.peer.send(comswire::message(8, "123"));
    EXPECT_THROW(ComsJob::getMsg(l.socket, m), SocketError);
    ComsJob::setMaxLength(ComsJob::defaultMaxLength);

    Link c;
    c.peer.close();
    try
    {
        ComsJob::getMsg(c.socket, m);
        FAIL() << "no SocketError";
    }
    catch (const SocketError& e)
    {
        EXPECT_EQ(e.function(), fctPeerClosed);
    }
}

TEST(ComsJob, OverlongDataAreDroppedWholeInSlowChunks)
{
    Link l;
    ComsJob::ComsMsg m;
    // 1,000 bytes in ten chunks about 60 ms apart, far past the 200 ms of a message.
    comswire::ChunkedSend chunks(l.peer, comswire::message(8, std::string(1000, 'x')));
    std::jthread slow(
        [&]
        {
            chunks.next(16);
            while (!chunks.done() && chunks.next(100, 60ms))
            {
            }
            l.peer.send(comswire::message(3));
        });
    int error = 0;
    try
    {
        ComsJob::getMsg(l.socket, m, 100);
    }
    catch (const SocketError& e)
    {
        error = e.code();
    }
    slow.join();
    SCOPED_TRACE(chunks.gaps());
    // Chunks that really came later than the limits allow may be given up on.
    if (chunks.inTime(std::chrono::milliseconds(ComsJob::receiveTimeoutMs),
                      std::chrono::milliseconds(ComsJob::overlongDropMs)))
    {
        EXPECT_EQ(error, EMSGSIZE);
    }
    else
    {
        EXPECT_TRUE(error == EMSGSIZE || error == ETIMEDOUT) << error;
    }
    if (error == EMSGSIZE)
    {
        // The next message comes next: none of the dropped bytes is read as one.
        EXPECT_TRUE(ComsJob::getMsg(l.socket, m, 100));
        EXPECT_EQ(m.hdr.cmd, 3);
    }
}

TEST(ComsJob, MessageThatStopsComingIsGivenUpOnInTime)
{
    const std::string overlong = comswire::message(8, std::string(1000, 'x'));
    struct Case
    {
        const char* what;
        std::string sent; // then nothing, the connection kept open
        uint32_t limit;
        ComsJob::Overlong overlong;
        int error; // 0: getMsg gives false
    } cases[] = {
        {"a header cut short", comswire::message(5).substr(0, 8), 100, ComsJob::overlongDropped, 0},
        {"data that never come", comswire::message(8, "0123456789").substr(0, 16), 100,
         ComsJob::overlongDropped, 0},
        {"data cut short", comswire::message(8, "0123456789").substr(0, 21), 100,
         ComsJob::overlongDropped, 0},
        {"an overlong message that stalls", overlong.substr(0, 16 + 500), 100,
         ComsJob::overlongDropped, ETIMEDOUT},
        {"an overlong header, its data left", overlong.substr(0, 16), 100, ComsJob::overlongLeft,
         EMSGSIZE},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        Link l;
        l.peer.send(k.sent);
        ComsJob::ComsMsg m;
        const auto t0 = std::chrono::steady_clock::now();
        int error = 0;
        bool whole = false;
        try
        {
            whole = ComsJob::getMsg(l.socket, m, k.limit, k.overlong);
        }
        catch (const SocketError& e)
        {
            error = e.code();
            EXPECT_EQ(e.function(), fctReceive);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5000ms); // no hang
        EXPECT_EQ(error, k.error);
        EXPECT_FALSE(whole);
    }
}
