// Sockets on loopback against a plain POSIX peer; the address conversions.
#include "fixtures/TcpPeer.hpp"

#include <plinth/ibuffer0.hpp>
#include <plinth/istring.hpp>
#include <plinth/socketc.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using fixtures::TcpListener;
using fixtures::TcpPeer;

namespace
{

// The received bytes, from contents up to dataSize; NULs are kept.
std::string bytes(const IBuffer0& b)
{
    return std::string(b.contents(), b.dataSize());
}

// Puts the first group in the lowest byte: addr(127, 0, 0, 1) is 0x0100007F.
uint32_t addr(int g1, int g2, int g3, int g4)
{
    return static_cast<uint32_t>(g1) | static_cast<uint32_t>(g2) << 8 |
           static_cast<uint32_t>(g3) << 16 | static_cast<uint32_t>(g4) << 24;
}

// Runs f and returns the SocketError it throws; if none is thrown, it records a failure and
// returns an error built from zeros so the caller's checks still run.
template <class F> SocketError caught(F f)
{
    try
    {
        f();
    }
    catch (const SocketError& e)
    {
        return e;
    }
    ADD_FAILURE() << "no SocketError";
    return SocketError(0, SocketFct(0));
}

// A client Socket connected to a raw peer.
struct Connected
{
    TcpListener listener;
    Socket client;
    TcpPeer peer;
    // Connects before accepting: the listening socket's backlog takes the connection, so both
    // steps work on one thread.
    Connected()
    {
        client.soConnect(Socket::loopbackAddress, listener.port());
        peer = listener.accept(5000ms);
    }
};

} // namespace

TEST(Socket, AddressTexts)
{
    struct Case
    {
        const char* text;
        int isAddr;
        uint32_t value;
    } cases[] = {
        {"127.0.0.1", 1, addr(127, 0, 0, 1)},
        {"0.0.0.0", 1, 0},
        {"255.255.255.255", 1, 0xFFFFFFFFu},
        {"10.1.2.3", 1, addr(10, 1, 2, 3)},
        {"10..1.2.3", 1, addr(10, 1, 2, 3)}, // runs of '.' are one separator
        {"010.001.2.3", 1, addr(10, 1, 2, 3)},
        {"1.2.3", 0, 0xFFFFFFFFu},
        {"1.2.3.4.5", 0, 0xFFFFFFFFu},
        {"1.2.x.4", 0, 0xFFFFFFFFu},
        {"1.2.-3.4", 0, 0xFFFFFFFFu},
        {"256.0.0.1", 0, 0xFFFFFFFFu}, // a group above 255 is no address
        {"1.2.3.99999999999999999999", 0, 0xFFFFFFFFu},
        {"", 0, 0xFFFFFFFFu},
        {"localhost", 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Socket::soIsIpAddr(c.text), c.isAddr);
        EXPECT_EQ(Socket::soTextToIpAddr(c.text), c.value);
    }
    // A null text is no address.
    EXPECT_EQ(Socket::soIsIpAddr(nullptr), 0);
    EXPECT_STREQ(Socket::soIpAddrToText(addr(127, 0, 0, 1)).text(), "127.0.0.1");
    EXPECT_STREQ(Socket::soIpAddrToText(0xFFFFFFFFu).text(), "255.255.255.255");
    EXPECT_STREQ(Socket::soIpAddrToText(addr(192, 168, 0, 200)).text(), "192.168.0.200");
    // Converting to text and back gives the same value.
    EXPECT_EQ(Socket::soTextToIpAddr(Socket::soIpAddrToText(addr(1, 22, 133, 244)).text()),
              addr(1, 22, 133, 244));
}

TEST(Socket, NameLookups)
{
    uint32_t a = 0;
    EXPECT_EQ(Socket::soIpAddr("127.0.0.1", &a), 0);
    EXPECT_EQ(a, addr(127, 0, 0, 1));
    a = 0;
    EXPECT_EQ(Socket::soIpAddr("localhost", &a), 0);
    // Only the first group, the lowest byte, is checked.
    EXPECT_EQ(a & 0xFFu, 127u);
    EXPECT_EQ(caught(
                  []
                  {
                      uint32_t x;
                      Socket::soIpAddr("no-such-host.invalid", &x);
                  })
                  .function(),
              fctIpAddr);

    int port = 0;
    EXPECT_EQ(Socket::soPortNr("http", "tcp", &port), 0);
    EXPECT_EQ(port, 80);
    // soPortNr looks up service names only: a number or an empty text fails just like an unknown
    // name.
    for (const char* name : {"no-such-service", "80", ""})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(caught(
                      [name]
                      {
                          int p;
                          Socket::soPortNr(name, "tcp", &p);
                      })
                      .function(),
                  fctPortNr);
    }
    // soServicePort takes a port number in text as well as a service name.
    EXPECT_EQ(Socket::soServicePort("8080", "tcp", &port), 0);
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(Socket::soServicePort("https", "tcp", &port), 0);
    EXPECT_EQ(port, 443);
    EXPECT_EQ(caught(
                  []
                  {
                      int p;
                      // 65536 is above the largest port number, so it fails as a port lookup.
                      Socket::soServicePort("65536", "tcp", &p);
                  })
                  .function(),
              fctPortNr);

    char host[256];
    EXPECT_EQ(Socket::soHostName(host, sizeof host), 0);
    EXPECT_GT(std::strlen(host), 0u);
}

TEST(Socket, ConnectSendReceive)
{
    Connected c;
    ASSERT_TRUE(c.peer.isOpen());
    EXPECT_EQ(c.client.soRemoteIp(), Socket::loopbackAddress);
    uint32_t local = 0;
    c.client.soHostAddr(&local);
    EXPECT_EQ(local, Socket::loopbackAddress);

    // soSend returns 0 once all bytes are sent.
    EXPECT_EQ(c.client.soSend("hello", 5), 0u);
    EXPECT_EQ(c.peer.read(2000ms, 5), "hello");

    c.peer.send("abc");
    IBuffer0 buf("old contents");
    // The receive replaces the old contents rather than appending to them.
    EXPECT_EQ(c.client.soReceive(buf), 0u);
    EXPECT_EQ(bytes(buf), "abc");

    c.peer.send(std::string(150, 'x'));
    std::string got;
    while (got.size() < 150)
    {
        c.client.soReceive(buf);
        // A plain receive takes at most 100 bytes, so 150 bytes need at least two calls.
        EXPECT_LE(buf.dataSize(), 100u);
        got += bytes(buf);
    }
    EXPECT_EQ(got, std::string(150, 'x'));

    char raw[8];
    uint32_t len = sizeof raw;
    c.peer.send("12");
    // len carries the buffer size in and the number of bytes received out.
    EXPECT_EQ(c.client.soReceive(raw, &len), 0u);
    EXPECT_EQ(std::string(raw, len), "12");
}

TEST(Socket, ServerSideAcceptAndPorts)
{
    Socket server;
    // Port 0 lets the system choose a free port, which soPortNr then reads back.
    server.soBind(0, Socket::loopbackAddress);
    server.soListen();
    int port = 0;
    server.soPortNr(&port);
    ASSERT_GT(port, 0);
    TcpPeer peer = TcpPeer::connect(static_cast<uint16_t>(port));
    int s = -1;
    // Before any accept there is no client address.
    EXPECT_EQ(server.soClientIp(), 0u);
    EXPECT_EQ(server.soAccept(&s), 0);
    EXPECT_EQ(server.soClientIp(), Socket::loopbackAddress);
    // Wraps the accepted handle together with the client address.
    Socket conn(s, server.soClientIp());
    peer.send("ping");
    IBuffer0 buf;
    // Waits for the requested 4 bytes, up to the time-out.
    conn.soReceive(buf, 4, 1000);
    EXPECT_EQ(bytes(buf), "ping");
    conn.soSend(IBuffer0("pong", 4));
    EXPECT_EQ(peer.read(2000ms, 4), "pong");
}

TEST(Socket, LargeSendGoesOutWhole)
{
    Connected c;
    // 4 MiB of i*7 cut to a byte, so bytes out of place show as a mismatch.
    std::string big(4 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    std::string got;
    // The peer reads at the same time; otherwise the send would fill both socket buffers and never
    // finish.
    std::jthread reader([&] { got = c.peer.read(20000ms, big.size()); });
    // One call hands over all 4 MiB before returning.
    EXPECT_EQ(c.client.soSend(big.data(), static_cast<uint32_t>(big.size())), 0u);
    reader.join();
    EXPECT_TRUE(got == big);
}

TEST(Socket, TimedReceiveCountsFromTheFirstChunk)
{
    Connected c;
    IBuffer0 buf;
    // All at once.
    c.peer.send("0123456789abcdef");
    // All 16 bytes are there already, so the time-out plays no part.
    EXPECT_EQ(c.client.soReceive(buf, 16, 200), 0u);
    EXPECT_EQ(bytes(buf), "0123456789abcdef");

    // The wait for the first bytes has no limit: taken before the sender
    // starts, t0 comes before its 500 ms.
    const auto t0 = std::chrono::steady_clock::now();
    std::jthread late(
        [&]
        {
            std::this_thread::sleep_for(500ms);
            c.peer.send("0123456789");
            std::this_thread::sleep_for(20ms);
            c.peer.send("abcdef");
        });
    c.client.soReceive(buf, 16, 200);
    late.join();
    // The receive waited past its 200 ms time-out for the first chunk, then got the second 20 ms
    // later.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 500ms);
    EXPECT_EQ(bytes(buf), "0123456789abcdef");

    // Each chunk below goes once the receiver has taken all before it and
    // waits again (its 200 ms then count from before the sender's sleep).
    const pid_t reader = gettid();
    // readerWaits uses this handle and the bytes taken from it so far to tell when the receiver
    // has consumed a chunk and blocks again.
    const int fd = c.client.soHandle();
    uint64_t read = fixtures::bytesReadFrom(fd);

    // A chunk after the time-out that completes the count completes it.
    std::jthread slow(
        [&]
        {
            c.peer.send("0123456789");
            EXPECT_TRUE(fixtures::readerWaits(reader, fd, read + 10));
            std::this_thread::sleep_for(400ms);
            c.peer.send("abcdef");
        });
    c.client.soReceive(buf, 16, 200);
    slow.join();
    EXPECT_EQ(bytes(buf), "0123456789abcdef");
    // Keeps the running count of bytes read from the handle for the thresholds of the next
    // readerWaits.
    read += 16;

    // A late chunk that leaves it short ends the receive short; the rest stays.
    std::jthread shortOne(
        [&]
        {
            c.peer.send("0123456789");
            EXPECT_TRUE(fixtures::readerWaits(reader, fd, read + 10));
            std::this_thread::sleep_for(400ms);
            c.peer.send("abc");
            EXPECT_TRUE(fixtures::readerWaits(reader, fd, read + 13));
            c.peer.send("def");
        });
    c.client.soReceive(buf, 16, 200);
    // The receive ended after its time-out with 13 of 16 bytes; "def" was sent only after that, so
    // it waits for the next receive.
    EXPECT_EQ(bytes(buf), "0123456789abc");
    c.client.soReceive(buf, 3, 200);
    shortOne.join();
    EXPECT_EQ(bytes(buf), "def");
}

TEST(Socket, PeerCloseAndZeroCount)
{
    // A stale error on this thread (as the failed send at the end leaves)
    // is not the close's.
    errno = EPIPE;
    Connected c;
    IBuffer0 buf;
    // A count of 0 is reported as a closed peer.
    SocketError zero = caught([&] { c.client.soReceive(buf, 0, 100); });
    EXPECT_EQ(zero.function(), fctPeerClosed);

    c.peer.send("ab");
    c.peer.close();
    // Gives the close time to arrive.
    std::this_thread::sleep_for(50ms);
    c.client.soReceive(buf); // what came before the close
    EXPECT_EQ(bytes(buf), "ab");
    SocketError e = caught([&] { c.client.soReceive(buf); });
    EXPECT_EQ(e.function(), fctPeerClosed);
    // A close is reported with code -1, not an errno value.
    EXPECT_EQ(e.code(), -1);
    // A timed receive reports the close as well.
    EXPECT_EQ(caught([&] { c.client.soReceive(buf, 4, 100); }).function(), fctPeerClosed);

    // Sending into the closed connection fails without a signal.
    SocketError s = caught(
        [&]
        {
            for (int i = 0; i < 2000; ++i) // 10 s at most
            {
                // The first sends may still succeed; a later one fails once the peer's reset has
                // come back.
                c.client.soSend("x", 1);
                std::this_thread::sleep_for(5ms);
            }
        });
    EXPECT_EQ(s.function(), fctSend);
    // Depending on timing, the failure is a broken pipe or a reset.
    EXPECT_TRUE(s.code() == EPIPE || s.code() == ECONNRESET) << s.code();
}

TEST(Socket, CloseOpenAndFailures)
{
    Socket s;
    // A new Socket is already open.
    EXPECT_NE(s.soHandle(), Socket::noSocket);
    EXPECT_EQ(s.soClose(), 0);
    EXPECT_EQ(s.soHandle(), Socket::noSocket);
    EXPECT_EQ(s.soClose(), 0); // nothing open: nothing happens
    EXPECT_EQ(s.soOpen(), 0);
    int h = s.soHandle();
    EXPECT_EQ(s.soOpen(), 0); // already open
    EXPECT_EQ(s.soHandle(), h);

    // Nothing listens on this port, so the connect is refused.
    uint16_t port = fixtures::freeTcpPort();
    SocketError refused = caught([&] { s.soConnect(Socket::loopbackAddress, port); });
    EXPECT_EQ(refused.function(), fctConnect);
    EXPECT_EQ(refused.code(), ECONNREFUSED);

    TcpListener taken;
    Socket other;
    // The listener holds the port, so binding it again fails with EADDRINUSE.
    SocketError bind = caught([&] { other.soBind(taken.port(), Socket::loopbackAddress); });
    EXPECT_EQ(bind.function(), fctBind);
    EXPECT_EQ(bind.code(), EADDRINUSE);
    // An unknown service name fails in the port lookup before any bind.
    EXPECT_EQ(caught([&] { other.soBind("no-such-service", "tcp"); }).function(), fctPortNr);

    Socket closed;
    closed.soClose();
    IBuffer0 buf;
    // Each operation on a closed socket throws with its own function code; asking for the remote
    // address reports fctIpAddr.
    EXPECT_EQ(caught([&] { closed.soReceive(buf); }).function(), fctReceive);
    EXPECT_EQ(caught([&] { closed.soListen(); }).function(), fctListen);
    EXPECT_EQ(caught([&] { closed.soRemoteIp(); }).function(), fctIpAddr);
}

TEST(Socket, ConnectByNames)
{
    TcpListener listener;
    Socket client;
    std::string port = std::to_string(listener.port());
    // soConnect takes the port as a number in text, which soPortNr alone rejects.
    EXPECT_EQ(client.soConnect("127.0.0.1", port.c_str(), "tcp"), 0);
    EXPECT_TRUE(listener.accept(5000ms).isOpen());

    Socket second;
    // A host name is resolved as well as an address text.
    EXPECT_EQ(second.soConnect("localhost", port.c_str(), "tcp"), 0);
    EXPECT_TRUE(listener.accept(5000ms).isOpen());

    Socket bad;
    // An unknown service fails in the port lookup and an unknown host in the address lookup.
    EXPECT_EQ(caught([&] { bad.soConnect("127.0.0.1", "no-such-service", "tcp"); }).function(),
              fctPortNr);
    EXPECT_EQ(
        caught([&] { bad.soConnect("no-such-host.invalid", port.c_str(), "tcp"); }).function(),
        fctIpAddr);
}
