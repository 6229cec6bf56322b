// The remote serial worker behind a server on loopback, driven by a raw test
// client, with a pseudo-terminal as the serial port.
#include "ComsWire.hpp"
#include "fixtures/Eventually.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/TcpPeer.hpp"
#include "fixtures/TempDir.hpp"

#include <plinth/DirAdods.hpp>

#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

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
    for (const char* ok : {"com1", "COM2", "Com12", "com999", "/dev/ttyS0", "/dev/ttyUSB3",
                           "/dev/ttyACM0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"})
        EXPECT_TRUE(f.deviceAllowed(ok)) << ok;
    for (const char* no : {"com0", "com1000", "com1x", "/dev/tty", "/dev/pts/3", "/etc/passwd",
                           "/dev/ttyS0/../../etc/passwd", "/dev/serial/by-id/../x",
                           "/dev/serial/by-id/.hidden", "ttyS0", ""})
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

TEST_F(ComsWorkerTest, OversizeLengthClosesTheConnectionAndTheNextClientIsServed)
{
    fixtures::StdoutCapture capture;
    TcpPeer c = client();
    c.send(message(ComsJob::cmdWrite).substr(0, 12) + le32(0x7FFFFFFFu));
    EXPECT_TRUE(c.seesClose(5000ms));
    TcpPeer next = client();
    EXPECT_EQ(ask(next, ComsJob::cmdOpen, pty.slavePath()).rc, 0u);
    EXPECT_EQ(ask(next, ComsJob::cmdTerm).rc, 0u);
    std::string out = comswire::endCapture(capture);
    EXPECT_EQ(out.find("-- New DirAdod Worker\n-- Exit DirAdod Worker\n"), 0u) << out;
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
