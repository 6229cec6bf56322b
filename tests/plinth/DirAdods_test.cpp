// The remote serial worker behind a server on loopback, driven by a raw test
// client, with a pseudo-terminal as the serial port.
#include "ComsWire.hpp"
#include "fixtures/Eventually.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/TcpPeer.hpp"
#include "fixtures/TempDir.hpp"

#include <plinth/DirAdods.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using comswire::ask;
using comswire::le32;
using comswire::message;
using comswire::Reply;
using fixtures::eventually;
using fixtures::TcpPeer;

namespace
{

std::string configBytes(uint8_t readMode, uint32_t readMs)
{
    const COM_CONFIG c = com_config_9600(readMode, readMs, 300);
    unsigned char b[40];
    ComsJob::configToBytes(c, b);
    return std::string(reinterpret_cast<char*>(b), 40);
}

std::string seq(uint8_t from, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += static_cast<char>(from + i);
    return s;
}

// True when nobody holds the device: an exclusive open succeeds.
bool portIsFree(const std::string& path)
{
    uint32_t h = 0;
    if (com_open(path.c_str(), &h, COM_OPEN_READWRITE | COM_DENY_ALL) != 0)
        return false;
    com_close(h);
    return true;
}

class ComsWorkerTest : public testing::Test
{
protected:
    void SetUp() override { serve(settingsForPty()); }

    ComsWorkerFactory::Settings settingsForPty()
    {
        ComsWorkerFactory::Settings s;
        s.devicePatterns.push_back(pty.slavePath());
        s.devicePatterns.push_back(dir.path().string() + "/*");
        return s;
    }

    void serve(ComsWorkerFactory::Settings s)
    {
        server.reset();
        factory = std::make_unique<ComsWorkerFactory>(std::move(s));
        server = std::make_unique<SocketServer>("0", "tcp", factory.get(), 0);
        server->start();
        ASSERT_TRUE(server->waitListening(10000));
    }

    TcpPeer client() { return TcpPeer::connect(static_cast<uint16_t>(server->listeningPort())); }

    void TearDown() override
    {
        server.reset();
        factory.reset();
    }

    fixtures::PtyPair pty;
    fixtures::TempDir dir;
    std::unique_ptr<ComsWorkerFactory> factory;
    std::unique_ptr<SocketServer> server;
};

} // namespace

TEST_F(ComsWorkerTest, ServesAPortRequestByRequest)
{
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    const std::string dev = pty.slavePath();

    Reply r = ask(c, ComsJob::cmdOpen, dev);
    EXPECT_EQ(r.cmd, ComsJob::cmdOpen);
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(ask(c, ComsJob::cmdConfig, configBytes(1, 300)).rc, 0u);

    EXPECT_EQ(ask(c, ComsJob::cmdPut, "A").rc, 0u);
    EXPECT_EQ(pty.read(2000ms, 1), "A");

    pty.write(std::string("Z"));
    c.send(message(ComsJob::cmdGet, "", 0, 0x11223344));
    r = comswire::readReply(c);
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.reserved, 0x11223344u); // goes back as it came
    EXPECT_EQ(r.cmd, ComsJob::cmdGet);
    EXPECT_EQ(r.data, "Z");

    r = ask(c, ComsJob::cmdWrite, "hello");
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(pty.read(2000ms, 5), "hello");

    pty.write(std::string("12345"));
    r = ask(c, ComsJob::cmdRead, comswire::readBlock(5, 999));
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.data, "12345");

    EXPECT_EQ(ask(c, ComsJob::cmdFlushIn).rc, 0u);
    EXPECT_EQ(ask(c, ComsJob::cmdFlushOut).rc, 0u);
    EXPECT_EQ(ask(c, ComsJob::cmdClose).rc, 0u);
    EXPECT_TRUE(portIsFree(dev));
    r = ask(c, ComsJob::cmdTerm);
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.cmd, ComsJob::cmdTerm);
    EXPECT_TRUE(c.seesClose(5000ms));

    std::string out = comswire::endCapture(capture);
    EXPECT_EQ(out, "-- New DirAdod Worker\n"
                   "[000001] open port " +
                       dev +
                       "\n"
                       "[000002] config port\n"
                       "[000003] -->  byte 0x41\n"
                       "[000004]  <-- byte 0x5A\n"
                       "[000005] -->  data (5) 68 65 6C 6C 6F \n"
                       "[000006]  <-- data (5) 31 32 33 34 35 \n"
                       "[000007] flush input\n"
                       "[000008] flush output\n"
                       "[000009] close port\n"
                       "[000010] terminate\n"
                       "-- Terminate DirAdod Worker\n");
}

TEST_F(ComsWorkerTest, CommandsBeforeOpenAndUnknownCommands)
{
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    const uint32_t notOpen = 0xFFE20003u;
    struct Case
    {
        uint8_t cmd;
        std::string data;
        uint32_t rc;
    } cases[] = {
        {ComsJob::cmdFlushIn, "", notOpen},
        {ComsJob::cmdFlushOut, "", notOpen},
        {ComsJob::cmdPut, "A", notOpen},
        {ComsJob::cmdGet, "", notOpen},
        {ComsJob::cmdConfig, configBytes(1, 100), notOpen},
        {ComsJob::cmdRead, comswire::readBlock(4), notOpen},
        {ComsJob::cmdWrite, "abc", notOpen},
        {ComsJob::cmdClose, "", 0},
        {10, "", 0xFFFFFFFDu},
        {255, "xyz", 0xFFFFFFFDu},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(int(k.cmd));
        Reply r = ask(c, k.cmd, k.data);
        EXPECT_TRUE(r.whole);
        EXPECT_EQ(r.cmd, k.cmd);
        EXPECT_EQ(r.rc, k.rc);
        EXPECT_EQ(r.data, "");
    }
    EXPECT_EQ(pty.read(100ms), "");
    c.close();
    server->stop();
    std::string out = comswire::endCapture(capture);
    EXPECT_EQ(out, "-- New DirAdod Worker\n"
                   "[000001] flush input\n"
                   "[000002] flush output\n"
                   "[000003] -->  byte FAILED\n"
                   "[000004]  <-- byte FAILED\n"
                   "[000005] config port\n"
                   "[000006]  <-- data FAILED\n"
                   "[000007] -->  data FAILED\n"
                   "[000008] close port\n"
                   "[000009] unimplemented 10\n"
                   "[000010] unimplemented 255\n"
                   "-- Exit DirAdod Worker\n");
}

TEST_F(ComsWorkerTest, OpensOnlyAllowedTerminals)
{
    dir.write("plain", "not a tty");
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    struct Case
    {
        std::string name;
        uint32_t rc;
    } cases[] = {
        {"", EINVAL},
        {std::string("com1\0x", 6), EINVAL},
        {"/etc/passwd", EACCES},
        {"/dev/pts/../../etc/passwd", EACCES},
        {dir.file("plain"), ENOTTY},
        {dir.file("missing"), ENOENT},
        {dir.file("a\nb"), ENOENT},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ask(c, ComsJob::cmdOpen, k.name).rc, k.rc);
        // Still not open: a failed open changes nothing.
        EXPECT_EQ(ask(c, ComsJob::cmdFlushIn).rc, 0xFFE20003u);
    }
    EXPECT_EQ(ask(c, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
    // Open again with any name: 0, the first port stays.
    EXPECT_EQ(ask(c, ComsJob::cmdOpen, "/etc/passwd").rc, 0u);
    EXPECT_EQ(ask(c, ComsJob::cmdPut, "k").rc, 0u);
    EXPECT_EQ(pty.read(2000ms, 1), "k");

    // A second client of the same port is refused while the first holds it.
    TcpPeer other = client();
    EXPECT_EQ(ask(other, ComsJob::cmdOpen, pty.slavePath()).rc, uint32_t(EBUSY));
    EXPECT_EQ(ask(c, ComsJob::cmdClose).rc, 0u);
    EXPECT_EQ(ask(other, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
    ask(other, ComsJob::cmdTerm);
    ask(c, ComsJob::cmdTerm);
    EXPECT_TRUE(c.seesClose(5000ms));
    EXPECT_TRUE(other.seesClose(5000ms));
    std::string out = comswire::endCapture(capture);
    // The peer's bytes are logged escaped.
    EXPECT_NE(out.find("[000003] open port com1\\x00x\n"), std::string::npos) << out;
    EXPECT_NE(out.find("open port " + dir.file("a") + "\\x0Ab\n"), std::string::npos) << out;
}

TEST_F(ComsWorkerTest, DefaultDeviceNames)
{
    ComsWorkerFactory f;
    for (const char* ok :
         {"com1", "COM2", "Com12", "com999", "/dev/ttyS0", "/dev/ttyUSB3", "/dev/ttyACM0",
          "/dev/ttyAMA1", "/dev/rfcomm0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"})
    {
        EXPECT_TRUE(f.deviceAllowed(ok)) << ok;
        // A client can name it: its address carries the name whole.
        EXPECT_STREQ(IString(("127.0.0.1:5000:"s + ok).c_str()).word(3, ":").text(), ok);
    }
    for (const char* no :
         {"com0", "com1000", "com1x", "/dev/tty", "/dev/pts/3", "/etc/passwd",
          "/dev/ttyS0/../../etc/passwd", "/dev/serial/by-id/../x", "/dev/serial/by-id/.hidden",
          "ttyS0", "", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"})
        EXPECT_FALSE(f.deviceAllowed(no)) << no;
}

TEST_F(ComsWorkerTest, RequestsWithoutTheirDataFail)
{
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    ASSERT_EQ(ask(c, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
    ASSERT_EQ(ask(c, ComsJob::cmdConfig, configBytes(1, 100)).rc, 0u);
    EXPECT_EQ(ask(c, ComsJob::cmdPut, "P").rc, 0u);
    EXPECT_EQ(ask(c, ComsJob::cmdPut).rc, uint32_t(EINVAL)); // never the byte before
    EXPECT_EQ(pty.read(300ms), "P");
    pty.write(std::string("r"));
    EXPECT_EQ(ask(c, ComsJob::cmdRead, "\x05\0"s).rc, uint32_t(EINVAL));
    EXPECT_EQ(ask(c, ComsJob::cmdConfig, std::string(39, '\0')).rc, uint32_t(EINVAL));
    EXPECT_EQ(ask(c, ComsJob::cmdConfig).rc, uint32_t(EINVAL));
    Reply r = ask(c, ComsJob::cmdRead, comswire::readBlock(0));
    EXPECT_EQ(r.rc, uint32_t(EINVAL)); // com_read's check of the count
    EXPECT_EQ(r.data, "");
    // A count far beyond the cap is cut; what is there comes back.
    pty.write(std::string("abc"));
    r = ask(c, ComsJob::cmdRead, comswire::readBlock(0xFFFFFFFFu));
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.data, "rabc");
    ask(c, ComsJob::cmdTerm);
    EXPECT_TRUE(c.seesClose(5000ms));
    std::string out = comswire::endCapture(capture);
    EXPECT_NE(out.find("[000004] -->  byte FAILED\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[000009]  <-- data (4) 72 61 62 63 \n"), std::string::npos) << out;
}

TEST_F(ComsWorkerTest, DataDumpsBreakTheirLines)
{
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    ASSERT_EQ(ask(c, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
    ASSERT_EQ(ask(c, ComsJob::cmdConfig, configBytes(1, 300)).rc, 0u);
    EXPECT_EQ(ask(c, ComsJob::cmdWrite, seq(0, 19)).rc, 0u);
    EXPECT_EQ(ask(c, ComsJob::cmdWrite, seq(0, 20)).rc, 0u);
    EXPECT_EQ(ask(c, ComsJob::cmdWrite, seq(0, 26)).rc, 0u);
    EXPECT_EQ(pty.read(3000ms, 65), seq(0, 19) + seq(0, 20) + seq(0, 26));
    pty.write(seq(0x40, 31));
    Reply r = ask(c, ComsJob::cmdRead, comswire::readBlock(31));
    EXPECT_EQ(r.data, seq(0x40, 31));
    ask(c, ComsJob::cmdTerm);
    EXPECT_TRUE(c.seesClose(5000ms));
    std::string out = comswire::endCapture(capture);

    auto dump = [](uint8_t from, int n, int perLine, int indent)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
        {
            if (i && i % perLine == 0)
                s += "\n" + std::string(indent, ' ');
            char b[16];
            std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned>((from + i) & 0xFF));
            s += b;
        }
        return s;
    };
    EXPECT_NE(out.find("[000003] -->  data (19) " + dump(0, 19, 25, 14) + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[000004] -->  data (20)\n              " + dump(0, 20, 25, 14) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[000005] -->  data (26)\n              " + dump(0, 26, 25, 14) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[000006]  <-- data (31) " + dump(0x40, 31, 30, 20) + "\n"),
              std::string::npos)
        << out;
}

TEST_F(ComsWorkerTest, ClientThatLeavesWithoutTermClosesThePort)
{
    fixtures::StdoutCapture capture;
    {
        TcpPeer c = client();
        ASSERT_EQ(ask(c, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
        EXPECT_FALSE(portIsFree(pty.slavePath()));
    }
    EXPECT_TRUE(eventually([&] { return portIsFree(pty.slavePath()); }));
    std::string out = comswire::endCapture(capture);
    EXPECT_EQ(out, "-- New DirAdod Worker\n[000001] open port " + pty.slavePath() +
                       "\n-- Exit DirAdod Worker\n");
    // The ended worker is removed by the next clean-up pass.
    EXPECT_TRUE(eventually([&] { return server->workerCount() == 0; }, 15000ms));
}

TEST_F(ComsWorkerTest, WorkerHeldInASerialReadEndsPromptlyAndClosesItsPort)
{
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    ASSERT_EQ(ask(c, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
    ASSERT_EQ(ask(c, ComsJob::cmdConfig, configBytes(3, 0)).rc, 0u); // reads wait without end
    c.send(message(ComsJob::cmdRead, comswire::readBlock(10)));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(portIsFree(pty.slavePath()));
    auto t0 = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5000ms);
    EXPECT_TRUE(portIsFree(pty.slavePath()));
    EXPECT_TRUE(c.seesClose(2000ms));
    std::string out = comswire::endCapture(capture);
    EXPECT_EQ(out.substr(out.size() - 23), "-- Exit DirAdod Worker\n") << out;
}

// A client that goes while its worker waits on the port, in a read without
// a time-out or in a write that the line holds, frees the port at once for
// the next client, whether it closes or resets its connection.
TEST_F(ComsWorkerTest, ClientLeavingWhileTheWorkerWaitsOnThePortFreesIt)
{
    const std::string dev = pty.slavePath();
    const std::string fill(ComsJob::maxLength(), 'f');
    struct Case
    {
        const char* wait;
        std::function<void(const TcpPeer&)> start;
    };
    const Case cases[] = {
        {"get in the read mode of the open",
         [](const TcpPeer& c) { c.send(message(ComsJob::cmdGet)); }},
        {"read in mode 3",
         [](const TcpPeer& c)
         {
             ASSERT_EQ(ask(c, ComsJob::cmdConfig, configBytes(3, 0)).rc, 0u);
             c.send(message(ComsJob::cmdRead, comswire::readBlock(10)));
         }},
        {"write in mode 2 that nobody takes off the line",
         [&](const TcpPeer& c)
         {
             std::string config = configBytes(3, 0);
             config[8] = 2; // no write time-out
             ASSERT_EQ(ask(c, ComsJob::cmdConfig, config).rc, 0u);
             // Until one write stays in the full output queue.
             for (int i = 0; i < 8; ++i)
             {
                 c.send(message(ComsJob::cmdWrite, fill));
                 if (c.read(200ms, 16).size() < 16)
                     break;
             }
         }},
    };
    for (const Case& k : cases)
        for (const bool reset : {false, true})
        {
            SCOPED_TRACE(std::string(k.wait) + (reset ? ", reset" : ", closed"));
            fixtures::StdoutCapture capture;
            TcpPeer c = client();
            ASSERT_EQ(ask(c, ComsJob::cmdOpen, dev).rc, 0u);
            k.start(c);
            EXPECT_EQ(c.read(100ms), ""); // no reply: the worker waits
            if (reset)
            {
                const linger abort{1, 0};
                ASSERT_EQ(setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
            }
            c.close();
            TcpPeer next = client();
            EXPECT_TRUE(eventually([&] { return ask(next, ComsJob::cmdOpen, dev).rc == 0; }));
            EXPECT_EQ(ask(next, ComsJob::cmdTerm).rc, 0u);
            EXPECT_TRUE(next.seesClose(5000ms));
            pty.drain();
            std::string out = comswire::endCapture(capture);
            EXPECT_NE(out.find("-- Exit DirAdod Worker\n"), std::string::npos) << out;
        }
}

TEST_F(ComsWorkerTest, OverlongWriteIsRefusedAndTheConnectionGoesOn)
{
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    ASSERT_EQ(ask(c, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
    const std::string big(ComsJob::maxLength() + 1, 'x');
    Reply r = ask(c, ComsJob::cmdWrite, big);
    EXPECT_TRUE(r.whole);
    EXPECT_EQ(r.cmd, ComsJob::cmdWrite);
    EXPECT_EQ(r.rc, uint32_t{EMSGSIZE});
    EXPECT_EQ(r.data, "");
    r = ask(c, ComsJob::cmdWrite, "hello");
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(pty.read(2000ms, 5), "hello");
    EXPECT_EQ(pty.read(100ms), ""); // nothing of the long one
    EXPECT_EQ(ask(c, ComsJob::cmdTerm).rc, 0u);
    EXPECT_TRUE(c.seesClose(5000ms));
    std::string out = comswire::endCapture(capture);
    EXPECT_NE(out.find("[000002] refused: 65537 data bytes\n[000003] -->  data (5) "),
              std::string::npos)
        << out;
}

TEST_F(ComsWorkerTest, OverlongWriteInSlowChunksGetsOneReply)
{
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    ASSERT_EQ(ask(c, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
    // 70,000 bytes in chunks 60 ms apart: the drop outlasts a message's 200 ms.
    const std::string big = message(ComsJob::cmdWrite, std::string(70000, 'x'));
    comswire::ChunkedSend chunks(c, big);
    chunks.next(16);
    while (!chunks.done() && chunks.next(7000, 60ms))
    {
    }
    // Once the worker has closed, nothing more goes out.
    const bool sent = !chunks.gone() && c.trySend(message(ComsJob::cmdFlushIn));
    Reply r = sent ? comswire::readReply(c) : Reply{};
    SCOPED_TRACE(chunks.gaps());
    if (!r.whole && !chunks.inTime(std::chrono::milliseconds(ComsJob::receiveTimeoutMs),
                                   std::chrono::milliseconds(ComsJob::overlongDropMs)))
    {
        // Chunks that really came too late (as this thread measured its
        // sends): the worker gave up and closed.
        EXPECT_TRUE(c.seesClose(5000ms));
        EXPECT_EQ(pty.read(100ms), "");
        std::string out = comswire::endCapture(capture);
        EXPECT_EQ(out.substr(out.size() - 23), "-- Exit DirAdod Worker\n") << out;
        return;
    }
    EXPECT_EQ(r.cmd, ComsJob::cmdWrite);
    EXPECT_EQ(r.rc, uint32_t{EMSGSIZE});
    r = comswire::readReply(c);
    EXPECT_EQ(r.cmd, ComsJob::cmdFlushIn);
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(c.read(300ms), ""); // one reply each, nothing more
    EXPECT_EQ(pty.read(100ms), "");

    // A peer that stalls inside an overlong message is closed; none of its
    // bytes reaches the port.
    c.send(big.substr(0, 16 + 1000) + message(ComsJob::cmdWrite, "late"));
    EXPECT_TRUE(c.seesClose(5000ms));
    EXPECT_EQ(pty.read(100ms), "");
    std::string out = comswire::endCapture(capture);
    EXPECT_NE(out.find("[000002] refused: 70000 data bytes\n[000003] flush input\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.substr(out.size() - 23), "-- Exit DirAdod Worker\n") << out;
}

TEST_F(ComsWorkerTest, DrippedOverlongWriteIsClosedWithinItsBound)
{
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    ASSERT_EQ(ask(c, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
    // 70,000 announced bytes, one every 50 ms: each well within a message's
    // 200 ms of the one before, but far too slow as a whole (an hour).
    const auto t0 = std::chrono::steady_clock::now();
    c.send(message(ComsJob::cmdWrite, std::string(70000, 'x')).substr(0, 16));
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - t0 < 20s)
    {
        closed = c.seesClose(50ms);
        if (!closed)
            ::send(c.fd(), "x", 1, MSG_NOSIGNAL);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - t0,
              std::chrono::milliseconds(ComsJob::overlongDropMs) + 5000ms);
    EXPECT_EQ(pty.read(100ms), "");
    EXPECT_TRUE(portIsFree(pty.slavePath()));
    std::string out = comswire::endCapture(capture);
    EXPECT_EQ(out.find("refused"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 23), "-- Exit DirAdod Worker\n") << out;
}

TEST_F(ComsWorkerTest, PeersOffTheAllowListAreRefused)
{
    ComsWorkerFactory::Settings s = settingsForPty();
    s.allowedPeers = {{0x0000000Au, 8}}; // 10.0.0.0/8 only
    serve(s);
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    EXPECT_TRUE(c.seesClose(5000ms));
    EXPECT_EQ(server->workerCount(), 0);
    EXPECT_EQ(comswire::endCapture(capture), "");

    ComsWorkerFactory f(s);
    EXPECT_TRUE(f.acceptConnection(0x0302010Au));                    // 10.1.2.3
    EXPECT_FALSE(f.acceptConnection(0x0100007Fu));                   // 127.0.0.1
    EXPECT_TRUE(ComsWorkerFactory().acceptConnection(0x0200007Fu));  // 127.0.0.2
    EXPECT_FALSE(ComsWorkerFactory().acceptConnection(0x0100A8C0u)); // 192.168.0.1
    s.allowedPeers = {{0, 0}};
    EXPECT_TRUE(ComsWorkerFactory(s).acceptConnection(0x0100A8C0u)); // any
}

TEST_F(ComsWorkerTest, BurstOfConnectionsIsServed)
{
    fixtures::StdoutCapture capture;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<TcpPeer> peers;
    for (int i = 0; i < 200; ++i)
        peers.push_back(client());
    const auto connected = std::chrono::steady_clock::now() - t0;
    for (const TcpPeer& p : peers)
        p.send(message(ComsJob::cmdTerm));
    int answered = 0;
    for (const TcpPeer& p : peers)
        answered += comswire::readReply(p, 30000ms).whole ? 1 : 0;
    comswire::endCapture(capture);
    EXPECT_EQ(answered, 200);
    // A connect that a full queue drops is tried again a second later.
    EXPECT_LT(connected, 10000ms);
}

namespace
{

// Waits to be stopped.
class Sleeper : public Thread
{
public:
    ~Sleeper() override { kill(); }

protected:
    void threadFct(void*) override { waitStop(60000); }
};

// The service as a test's child runs it: `before` runs before the server is
// made, `after` once it listens; each gives 0, or the code that the child
// then ends with. It says "listening on port N" and serves until stopped.
int serveInChild(const std::function<int()>& before, const std::function<int()>& after)
{
    if (int rc = before())
        return rc;
    ComsWorkerFactory factory;
    SocketServer server("0", "tcp", &factory, 0);
    server.start();
    if (!server.waitListening(10000))
        return 10;
    if (int rc = after())
        return rc;
    std::printf("listening on port %d\n", server.listeningPort());
    std::fflush(stdout);
    comswire::TestChild::waitForStop();
    return 0;
}

// The port that a child's service says it listens on; 0 when it does not
// within 10 s.
uint16_t listeningPort(const fixtures::TempDir& dir, const std::string& log)
{
    const std::string said = "listening on port ";
    for (int i = 0; i < 1000; ++i)
    {
        const std::string out = dir.read(log);
        const size_t at = out.find(said);
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
            return static_cast<uint16_t>(std::atoi(out.c_str() + at + said.size()));
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

// Once listening, the service runs under an address-space limit 4 MiB above
// what it uses then, with messages of up to 1 MiB.
int limitAddressSpace()
{
    ComsJob::setMaxLength(1u << 20);
    {
        // Thread stacks made and ended now are kept for the workers' threads:
        // memory then runs out in the heap, not only in new stacks.
        std::vector<std::unique_ptr<Sleeper>> warm(80);
        for (auto& t : warm)
            (t = std::make_unique<Sleeper>())->start(nullptr, ComsWorker::stackSize, 1);
    }
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1)
        return 20;
    std::fclose(statm);
    const rlim_t room = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (4u << 20);
    const rlimit limit{room, room};
    return ::setrlimit(RLIMIT_AS, &limit) == 0 ? 0 : 21;
}

} // namespace

TEST(ComsService, SurvivesRunningOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory leaves no room for an address-space limit";
#endif
    if (comswire::TestChild::role())
        ::_exit(serveInChild(
            []
            {
                // One heap for all threads, and large blocks mapped each on their
                // own: what the service takes then counts against the limit at once.
                ::mallopt(M_ARENA_MAX, 1);
                ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
                return 0;
            },
            limitAddressSpace));
    fixtures::TempDir dir;
    comswire::TestChild service("service", dir.file("service.log"));
    const uint16_t port = listeningPort(dir, "service.log");
    const bool up = port != 0;

    // Clients that stay connected, each holding the start of a long message
    // (its worker holds the room for all of it), until no more can be served.
    // A client whose room cannot be had is closed; the next one asks for half.
    std::vector<TcpPeer> held;
    int served = 0, refused = 0, stuck = 0;
    uint32_t room = 1u << 20;
    for (int i = 0; up && i < 2000 && refused < 5 && stuck == 0; ++i)
    {
        TcpPeer c = TcpPeer::connect(port);
        c.send(message(ComsJob::cmdFlushIn));
        Reply r = comswire::readReply(c, 3000ms);
        if (r.whole && r.rc == comsNotOpen)
        {
            ++served;
            c.send(message(ComsJob::cmdWrite).substr(0, 12) + le32(room) + "w");
            if (c.seesClose(50ms))
                room = std::max(room / 2, 256u);
            else
                held.push_back(std::move(c));
        }
        else if (c.seesClose(0ms))
            ++refused; // closed at once, not held
        else
            ++stuck;
    }
    held.clear();

    // Once those have gone, the service serves again.
    bool again = false;
    for (int i = 0; up && i < 100 && !again; ++i)
    {
        TcpPeer c = TcpPeer::connect(port);
        c.send(message(ComsJob::cmdFlushIn));
        again = comswire::readReply(c, 3000ms).whole;
        if (!again)
            std::this_thread::sleep_for(200ms);
    }
    const int status = service.stop();
    const std::string out = dir.read("service.log");
    ASSERT_TRUE(up) << out;
    EXPECT_GT(served, 0);
    EXPECT_EQ(refused, 5) << "served " << served;
    EXPECT_EQ(stuck, 0);
    EXPECT_TRUE(again);
    EXPECT_TRUE(comswire::exitedCleanly(status)) << "status " << status;
    EXPECT_TRUE(out.find("no worker (rc=") != std::string::npos ||
                out.find("-- Exit DirAdod Worker: out of memory\n") != std::string::npos)
        << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
}

TEST(ComsService, ServesAgainOnceDescriptorsAreFree)
{
    // Few descriptors, and a soft limit below the hard one, which the service
    // raises when it starts.
    constexpr rlim_t soft = 48, hard = 96;
    if (comswire::TestChild::role())
        ::_exit(serveInChild(
            []
            {
                const rlimit r{soft, hard};
                return ::setrlimit(RLIMIT_NOFILE, &r) == 0 ? 0 : 20;
            },
            []
            {
                rlimit r{};
                ::getrlimit(RLIMIT_NOFILE, &r);
                std::printf("descriptors %lu of %lu\n", static_cast<unsigned long>(r.rlim_cur),
                            static_cast<unsigned long>(r.rlim_max));
                return 0;
            }));
    fixtures::TempDir dir;
    comswire::TestChild service("service", dir.file("service.log"));
    const uint16_t port = listeningPort(dir, "service.log");
    ASSERT_NE(port, 0) << dir.read("service.log");

    // Idle peers, until one is no longer served: it waits to be accepted.
    std::vector<TcpPeer> served;
    TcpPeer waiting;
    for (int i = 0; i < 200 && !waiting.isOpen(); ++i)
    {
        TcpPeer c = TcpPeer::connect(port);
        c.send(message(ComsJob::cmdFlushIn));
        if (comswire::readReply(c, 1000ms).whole)
            served.push_back(std::move(c));
        else
            waiting = std::move(c);
    }
    ASSERT_TRUE(waiting.isOpen()) << served.size() << " served";
    EXPECT_GT(served.size(), soft);
    std::this_thread::sleep_for(500ms); // accept fails again meanwhile
    // Idle peers stay served: there is no idle time-out.
    EXPECT_EQ(ask(served.front(), ComsJob::cmdFlushIn).rc, comsNotOpen);

    // Two peers leave: the waiting one is served, and a new one.
    served.pop_back();
    served.pop_back();
    EXPECT_TRUE(comswire::readReply(waiting, 5000ms).whole);
    TcpPeer next = TcpPeer::connect(port);
    next.send(message(ComsJob::cmdFlushIn));
    EXPECT_TRUE(comswire::readReply(next, 5000ms).whole);

    // All leave: the shortage is over, and the next peer is served.
    served.clear();
    waiting.close();
    next.close();
    const std::string again = "SocketServer::socketServer:: accepting again\n";
    EXPECT_TRUE(
        eventually([&] { return dir.read("service.log").find(again) != std::string::npos; }));
    TcpPeer last = TcpPeer::connect(port);
    last.send(message(ComsJob::cmdFlushIn));
    EXPECT_TRUE(comswire::readReply(last, 5000ms).whole);
    last.close();

    const int status = service.stop();
    const std::string out = dir.read("service.log");
    EXPECT_TRUE(comswire::exitedCleanly(status)) << "status " << status;
    EXPECT_NE(out.find("descriptors 96 of 96\n"), std::string::npos) << out;
    // Said once when the shortage starts and once when it ends, though peers
    // were served in between while no descriptor was to spare.
    const std::string shortage = "SocketServer::socketServer:: no descriptor to accept (rc=24)\n";
    auto count = [&](const std::string& line)
    {
        size_t n = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(shortage), 1u) << out;
    EXPECT_EQ(count(again), 1u) << out;
    EXPECT_LT(out.find(shortage), out.find(again)) << out;
}

namespace
{

// Brings the loopback interface of the calling thread's network namespace up
// or down; false when that is refused.
bool setLoopback(bool up)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq r{};
    std::strcpy(r.ifr_name, "lo");
    bool ok = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &r) == 0;
    if (ok)
    {
        r.ifr_flags = static_cast<short>(up ? r.ifr_flags | IFF_UP : r.ifr_flags & ~IFF_UP);
        ok = ::ioctl(s, SIOCSIFFLAGS, &r) == 0;
    }
    if (s >= 0)
        ::close(s);
    return ok;
}

// Connections whose peer has vanished fail within about two seconds, not
// the server's two minutes.
class QuickKeepAliveFactory : public ComsWorkerFactory
{
public:
    using ComsWorkerFactory::ComsWorkerFactory;
    void* createWorker(int socket, uint32_t ip) override
    {
        const int second = 1;
        const unsigned int userTimeoutMs = 1500;
        ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &second, sizeof second);
        ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &second, sizeof second);
        ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &second, sizeof second);
        ::setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
        return ComsWorkerFactory::createWorker(socket, ip);
    }
};

} // namespace

// A client that vanishes (no end of the connection reaches the worker) while
// its worker waits in a read without a time-out: the keepalive fails the
// connection, and the worker ends and frees the port.
TEST(ComsService, ClientVanishingDuringAReadFreesThePortByTheKeepalive)
{
    fixtures::PtyPair pty;
    const std::string dev = pty.slavePath();
    bool isolated = false;
    std::jthread inside(
        [&]
        {
            // This thread, and the threads and sockets it makes, have a network
            // of their own, whose loopback the test takes down.
            if (::unshare(CLONE_NEWNET) != 0 || !setLoopback(true))
                return;
            isolated = true;
            fixtures::StdoutCapture capture;
            ComsWorkerFactory::Settings settings;
            settings.devicePatterns = {dev};
            QuickKeepAliveFactory factory(settings);
            SocketServer server("0", "tcp", &factory, 0);
            server.start();
            ASSERT_TRUE(server.waitListening(10000));
            TcpPeer c = TcpPeer::connect(static_cast<uint16_t>(server.listeningPort()));
            ASSERT_EQ(ask(c, ComsJob::cmdOpen, dev).rc, 0u);
            c.send(message(ComsJob::cmdGet));
            EXPECT_EQ(c.read(100ms), ""); // the worker waits for a byte
            ASSERT_TRUE(setLoopback(false));
            EXPECT_TRUE(eventually([&] { return portIsFree(dev); }, 30000ms));
            std::string out = comswire::endCapture(capture);
            EXPECT_NE(out.find("-- Exit DirAdod Worker\n"), std::string::npos) << out;
        });
    inside.join();
    if (!isolated)
        GTEST_SKIP() << "no network namespace of its own";
}
