// The remote serial client against the worker (end to end over a pty) and
// against misbehaving peers.
#include "ComsWire.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/TcpPeer.hpp"

#include <plinth/DirAdodc.hpp>
#include <plinth/DirAdods.hpp>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using comswire::le32;
using comswire::message;
using fixtures::TcpListener;
using fixtures::TcpPeer;

namespace
{

std::string bytes(const IBuffer0& b)
{
    return std::string(b.contents(), b.dataSize());
}

COM_CONFIG config()
{
    return com_config_9600(1, 300, 300);
}

class ComsClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ComsWorkerFactory::Settings s;
        s.devicePatterns.push_back(pty.slavePath());
        factory = std::make_unique<ComsWorkerFactory>(s);
        server = std::make_unique<SocketServer>("0", "tcp", factory.get(), 0);
        server->start();
        ASSERT_TRUE(server->waitListening(10000));
        port = std::to_string(server->listeningPort());
        address = IString(("127.0.0.1:" + port + ":" + pty.slavePath()).c_str());
    }
    void TearDown() override
    {
        server.reset();
        factory.reset();
    }

    fixtures::PtyPair pty;
    std::unique_ptr<ComsWorkerFactory> factory;
    std::unique_ptr<SocketServer> server;
    std::string port;
    IString address;
};

// A scripted peer in place of the service: for each request it runs the next step.
class FakeService
{
public:
    using Step = std::function<void(const TcpPeer&, const comswire::Reply& request)>;
    explicit FakeService(std::vector<Step> steps) : steps_(std::move(steps))
    {
        thread_ = std::thread(
            [this]
            {
                peer_ = listener_.accept(10000ms);
                for (const Step& s : steps_)
                {
                    comswire::Reply req = comswire::readReply(peer_);
                    if (!req.whole)
                        return;
                    s(peer_, req);
                }
                peer_.close();
            });
    }
    ~FakeService() { thread_.join(); }
    IString address() const
    {
        return IString(("127.0.0.1:" + std::to_string(listener_.port()) + ":com1").c_str());
    }

private:
    TcpListener listener_;
    TcpPeer peer_;
    std::vector<Step> steps_;
    std::thread thread_;
};

FakeService::Step replyWith(uint32_t rc, const std::string& data = "")
{
    return [rc, data](const TcpPeer& p, const comswire::Reply& req)
    { p.send(message(req.cmd, data, rc)); };
}

} // namespace

TEST_F(ComsClientTest, DrivesARemotePortEndToEnd)
{
    fixtures::StdoutCapture capture;
    {
        ComsClient client;
        EXPECT_EQ(client.comOpen(address), comsOk);
        EXPECT_EQ(client.comOpen(address), comsAlreadyOpen);
        EXPECT_EQ(client.comConfig(config()), comsOk);

        EXPECT_EQ(client.comWrite(IBuffer0("through", 7)), comsOk);
        EXPECT_EQ(pty.read(2000ms, 7), "through");
        EXPECT_EQ(client.comPut('!'), comsOk);
        EXPECT_EQ(pty.read(2000ms, 1), "!");

        pty.write(std::string("back"));
        IBuffer0 got;
        EXPECT_EQ(client.comRead(got, 4, 500), comsOk);
        EXPECT_EQ(bytes(got), "back");
        pty.write(std::string("G"));
        unsigned char b = 0;
        EXPECT_EQ(client.comGet(b), comsOk);
        EXPECT_EQ(b, 'G');

        // Nothing comes: the remote code passes through, outputs untouched.
        b = 'x';
        EXPECT_EQ(client.comGet(b), static_cast<ComsRc>(COM_NOTHING));
        EXPECT_EQ(b, 'x');
        got = IBuffer0("keep", 4);
        EXPECT_EQ(client.comRead(got, 4, 500), static_cast<ComsRc>(COM_NOTHING));
        EXPECT_EQ(bytes(got), "keep");

        EXPECT_EQ(client.comFlushIn(), comsOk);
        EXPECT_EQ(client.comFlushOut(), comsOk);
        EXPECT_EQ(client.comClose(), comsOk);
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(client.comPut('x'), comsNotOpen);

        // A new open makes a new connection.
        EXPECT_EQ(client.comOpen(address), comsOk);
        EXPECT_EQ(client.comPut('2'), comsOk);
        EXPECT_EQ(pty.read(2000ms, 1), "2");
    } // the destructor closes the port and ends the worker
    uint32_t h = 0;
    ASSERT_EQ(com_open(pty.slavePath().c_str(), &h, COM_OPEN_READWRITE | COM_DENY_ALL), 0);
    com_close(h);
    server->stop();
    std::string out = comswire::endCapture(capture);
    size_t terms = 0;
    for (size_t at = out.find("-- Terminate DirAdod Worker\n"); at != std::string::npos;
         at = out.find("-- Terminate DirAdod Worker\n", at + 1))
        ++terms;
    EXPECT_EQ(terms, 2u) << out;
}

TEST_F(ComsClientTest, StatesAndConnectionFailures)
{
    fixtures::StdoutCapture capture;
    ComsClient client;
    // Idle: nothing is sent.
    unsigned char b = 'u';
    IBuffer0 buf("same", 4);
    EXPECT_EQ(client.comClose(), comsNotOpen);
    EXPECT_EQ(client.comPut(1), comsNotOpen);
    EXPECT_EQ(client.comGet(b), comsNotOpen);
    EXPECT_EQ(client.comRead(buf, 1, 1), comsNotOpen);
    EXPECT_EQ(client.comWrite(buf), comsNotOpen);
    EXPECT_EQ(client.comConfig(config()), comsNotOpen);
    EXPECT_EQ(client.comFlushIn(), comsNotOpen);
    EXPECT_EQ(client.comFlushOut(), comsNotOpen);
    EXPECT_EQ(b, 'u');
    EXPECT_EQ(bytes(buf), "same");

    EXPECT_EQ(client.comOpen("127.0.0.1:no-such-service:com1"), comsNotConnected);
    std::string refused = std::to_string(fixtures::freeTcpPort());
    EXPECT_EQ(client.comOpen(IString(("127.0.0.1:" + refused + ":com1").c_str())),
              comsNotConnected);
    EXPECT_EQ(client.comOpen("no-such-host.invalid:" + IString(port.c_str()) + ":com1"),
              comsNotConnected);
    EXPECT_FALSE(client.isConnected());

    // Two words: an open request without data; connected, not open.
    EXPECT_EQ(client.comOpen(IString(("127.0.0.1:" + port).c_str())), static_cast<ComsRc>(EINVAL));
    EXPECT_TRUE(client.isConnected());
    EXPECT_FALSE(client.isPortOpen());
    EXPECT_EQ(client.comOpen(address), comsOk); // reuses the connection
    EXPECT_EQ(client.comClose(), comsOk);

    EXPECT_EQ(client.comOpen(IString(("127.0.0.1::" + port + ":/etc/passwd").c_str())),
              static_cast<ComsRc>(EACCES));
    EXPECT_EQ(client.comClose(), comsNotOpen); // still ends the connection
    EXPECT_FALSE(client.isConnected());
    std::this_thread::sleep_for(200ms);
    std::string out = comswire::endCapture(capture);
    EXPECT_NE(out.find("ComsClient::Socket Error :"), std::string::npos);
    EXPECT_NE(out.find("ComsClient::Socket Error :Connection refused\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[000001] open port \n"), std::string::npos) << out;
    EXPECT_NE(out.find("-- Terminate DirAdod Worker\n"), std::string::npos) << out;
}

TEST(ComsClient, SplitAndLateReplies)
{
    fixtures::StdoutCapture capture;
    FakeService fake({
        replyWith(0),
        // A reply in pieces within 200 ms.
        [](const TcpPeer& p, const comswire::Reply& req)
        {
            std::string m = message(req.cmd, "q", 0);
            p.send(m.substr(0, 5));
            std::this_thread::sleep_for(30ms);
            p.send(m.substr(5, 9));
            std::this_thread::sleep_for(30ms);
            p.send(m.substr(14));
        },
        // A header whose rest comes too late: the exchange fails.
        [](const TcpPeer& p, const comswire::Reply& req)
        {
            std::string m = message(req.cmd, "L", 0);
            p.send(m.substr(0, 6));
            std::this_thread::sleep_for(400ms);
            p.send(m.substr(6, 4));
        },
    });
    ComsClient client;
    ASSERT_EQ(client.comOpen(fake.address()), comsOk);
    unsigned char b = 0;
    EXPECT_EQ(client.comGet(b), comsOk);
    EXPECT_EQ(b, 'q');
    b = 'u';
    EXPECT_EQ(client.comGet(b), comsXchgFailed);
    EXPECT_EQ(b, 'u');
    comswire::endCapture(capture);
}

TEST(ComsClient, ReadReplyWithoutDataGivesAnEmptyBuffer)
{
    fixtures::StdoutCapture capture;
    FakeService fake({replyWith(0), replyWith(0), replyWith(0, "")});
    ComsClient client;
    ASSERT_EQ(client.comOpen(fake.address()), comsOk);
    IBuffer0 buf("not a read block");
    EXPECT_EQ(client.comRead(buf, 8, 100), comsOk);
    EXPECT_EQ(buf.dataSize(), 0u);
    unsigned char b = 'u';
    EXPECT_EQ(client.comGet(b), comsXchgFailed); // result 0 but no byte
    EXPECT_EQ(b, 'u');
    comswire::endCapture(capture);
}

TEST(ComsClient, PeerThatClosesMidReplyKillsNothing)
{
    fixtures::StdoutCapture capture;
    FakeService fake({
        replyWith(0),
        [](const TcpPeer& p, const comswire::Reply& req)
        {
            p.send(message(req.cmd, "12345678").substr(0, 18)); // part of the data, then gone
        },
    });
    ComsClient client;
    ASSERT_EQ(client.comOpen(fake.address()), comsOk);
    IBuffer0 buf("kept", 4);
    EXPECT_EQ(client.comRead(buf, 8, 100), comsXchgFailed);
    EXPECT_EQ(bytes(buf), "kept");
    std::this_thread::sleep_for(100ms);
    // Sending into the closed connection fails; no signal ends the process.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client.comPut('x'), comsXchgFailed);
    EXPECT_EQ(client.comClose(), comsXchgFailed);
    EXPECT_FALSE(client.isConnected());
    std::string out = comswire::endCapture(capture);
    EXPECT_NE(out.find("ComsClient::Socket Error :"), std::string::npos);
}
