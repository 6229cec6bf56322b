// The remote serial client against the worker (end to end over a pty) and
// against misbehaving peers.
#include "ComsWire.hpp"
#include "fixtures/Eventually.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/TcpPeer.hpp"
#include "fixtures/TempDir.hpp"

#include <plinth/DirAdodc.hpp>
#include <plinth/DirAdods.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using comswire::le32;
using comswire::message;
using fixtures::TcpListener;
using fixtures::TcpPeer;

namespace
{

// Copies exactly dataSize() bytes from the buffer into a std::string, so comparisons also see
// embedded zero bytes and ignore anything past the data.
std::string bytes(const IBuffer0& b)
{
    return std::string(b.contents(), b.dataSize());
}

COM_CONFIG config()
{
    // Read mode 1 with a 300 ms read time, built the same way as configBytes in the worker tests;
    // every test here that configures the port uses this one setting.
    return com_config_9600(1, 300, 300);
}

// Runs a real SocketServer on loopback whose worker factory allows only the pty's slave path, so
// ComsClient talks to actual workers that drive the pty.
class ComsClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ComsWorkerFactory::Settings s;
        s.devicePatterns.push_back(pty.slavePath());
        factory = std::make_unique<ComsWorkerFactory>(s);
        // Port "0" is resolved after start: the test reads listeningPort() once waitListening
        // succeeds, so no fixed port is needed.
        server = std::make_unique<SocketServer>("0", "tcp", factory.get(), 0);
        server->start();
        ASSERT_TRUE(server->waitListening(10000));
        port = std::to_string(server->listeningPort());
        // The client address has the form host:port:device; the device named is the pty slave, the
        // only path the factory's patterns admit.
        address = IString(("127.0.0.1:" + port + ":" + pty.slavePath()).c_str());
    }
    void TearDown() override
    {
        // The server was given factory.get() as a raw pointer, so it must be destroyed first;
        // reversing these two lines would leave the server using a freed factory.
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
    // The thread accepts one connection and then, for each step in order, reads one request and
    // lets the step answer it; there are as many steps as requests the peer will ever serve.
    explicit FakeService(std::vector<Step> steps) : steps_(std::move(steps))
    {
        thread_ = std::jthread(
            [this]
            {
                // Waits up to 10 s for the client's connect; the steps below assume this single
                // connection.
                peer_ = listener_.accept(10000ms);
                for (const Step& s : steps_)
                {
                    comswire::Reply req = comswire::readReply(peer_);
                    // An incomplete request means the client stopped or closed mid-message, so the
                    // remaining steps are skipped.
                    if (!req.whole)
                        break;
                    s(peer_, req);
                }
                // Closing after the last step lets the client see the end of the connection; any
                // later request gets no reply.
                peer_.close();
            });
    }
    IString address() const
    {
        // The device word "com1" is never checked by the fake; it only makes the address three
        // words long.
        return IString(("127.0.0.1:" + std::to_string(listener_.port()) + ":com1").c_str());
    }

private:
    TcpListener listener_;
    TcpPeer peer_;
    std::vector<Step> steps_;
    // Declared last so it is destroyed first: the thread uses listener_, peer_ and steps_, which
    // must outlive its join.
    std::jthread thread_; // joined first
};

// Answers any request with its own command code, the given data and rc, as the worker would.
FakeService::Step replyWith(uint32_t rc, const std::string& data = "")
{
    return [rc, data](const TcpPeer& p, const comswire::Reply& req)
    { p.send(message(req.cmd, data, rc)); };
}

} // namespace

TEST_F(ComsClientTest, DrivesARemotePortEndToEnd)
{
    // Captures the output of the client and the workers, which run in this process.
    fixtures::StdoutCapture capture;
    {
        ComsClient client;
        EXPECT_EQ(client.comOpen(address), comsOk);
        EXPECT_EQ(client.comOpen(address), comsAlreadyOpen);
        EXPECT_EQ(client.comConfig(config()), comsOk);

        EXPECT_EQ(client.comWrite(IBuffer0("through", 7)), comsOk);
        // Reads up to 7 bytes from the master side within 2 s; only a write that really reached
        // the port can satisfy it.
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
        // The worker's COM_NOTHING comes back unchanged as the client's result, and b keeps its
        // earlier value.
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
    // An exclusive open succeeds only once no worker still holds the device, which shows the
    // destructor closed it.
    ASSERT_EQ(com_open(pty.slavePath().c_str(), &h, COM_OPEN_READWRITE | COM_DENY_ALL), 0);
    com_close(h);
    // Stopping the server first makes every worker finish writing its lines before the capture
    // ends.
    server->stop();
    std::string out = comswire::endCapture(capture);
    // Counts each terminate line: one from the connection ended by comClose, one from the
    // connection ended by the destructor.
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
    // With no connection, every call returns comsNotOpen and leaves b and buf as they were.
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

    // A service word that is not a port number gives comsNotConnected.
    EXPECT_EQ(client.comOpen("127.0.0.1:no-such-service:com1"), comsNotConnected);
    // freeTcpPort gives a port nobody listens on, so the connect is refused; this produces the
    // "Connection refused" line checked at the end.
    std::string refused = std::to_string(fixtures::freeTcpPort());
    EXPECT_EQ(client.comOpen(IString(("127.0.0.1:" + refused + ":com1").c_str())),
              comsNotConnected);
    // Names under ".invalid" never resolve, so the failure comes from name lookup, not from the
    // port.
    EXPECT_EQ(client.comOpen("no-such-host.invalid:" + IString(port.c_str()) + ":com1"),
              comsNotConnected);
    EXPECT_FALSE(client.isConnected());

    // Two words: an open request without data; connected, not open.
    EXPECT_EQ(client.comOpen(IString(("127.0.0.1:" + port).c_str())), static_cast<ComsRc>(EINVAL));
    EXPECT_TRUE(client.isConnected());
    EXPECT_FALSE(client.isPortOpen());
    EXPECT_EQ(client.comOpen(address), comsOk); // reuses the connection
    EXPECT_EQ(client.comClose(), comsOk);

    // The device does not match the factory's patterns, so the worker refuses it with EACCES.
    EXPECT_EQ(client.comOpen(IString(("127.0.0.1::" + port + ":/etc/passwd").c_str())),
              static_cast<ComsRc>(EACCES));
    EXPECT_EQ(client.comClose(), comsNotOpen); // still ends the connection
    EXPECT_FALSE(client.isConnected());
    // The workers write their lines on their own threads.
    EXPECT_TRUE(fixtures::eventually(
        [&]
        {
            const std::string sofar = capture.sofar();
            return sofar.find("[000001] open port \n") != std::string::npos &&
                   sofar.find("-- Terminate DirAdod Worker\n") != std::string::npos;
        },
        30s));
    std::string out = comswire::endCapture(capture);
    EXPECT_NE(out.find("ComsClient::Socket Error :"), std::string::npos);
    EXPECT_NE(out.find("ComsClient::Socket Error :Connection refused\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[000001] open port \n"), std::string::npos) << out;
    EXPECT_NE(out.find("-- Terminate DirAdod Worker\n"), std::string::npos) << out;
}

TEST(ComsClient, SplitAndLateReplies)
{
    fixtures::StdoutCapture capture;
    // A reply in pieces, each sent once the client has taken the one before
    // and waits for more; the service notes how long they took.
    const pid_t reader = gettid();
    // fd is atomic because the test thread stores it after the open while the service thread reads
    // it during the second step.
    std::atomic<int> fd{-1};
    std::chrono::steady_clock::duration took{};
    ComsRc rc = comsOk;
    unsigned char b = 0;
    {
        // At the end of this block the client is destroyed, then fake, whose jthread join makes
        // took safe to read below.
        FakeService fake({
            replyWith(0),
            [&](const TcpPeer& p, const comswire::Reply& req)
            {
                // The reply is 17 bytes, a 16-byte header plus "q". It is sent as bytes 0–4, then
                // 5–13, then 14–16, so both pauses fall inside the header.
                const std::string m = message(req.cmd, "q", 0);
                const uint64_t before = fixtures::bytesReadFrom(fd);
                const auto t0 = std::chrono::steady_clock::now();
                p.send(m.substr(0, 5));
                EXPECT_TRUE(fixtures::readerWaits(reader, fd, before + 5));
                p.send(m.substr(5, 9));
                EXPECT_TRUE(fixtures::readerWaits(reader, fd, before + 14));
                p.send(m.substr(14));
                took = std::chrono::steady_clock::now() - t0;
            },
        });
        ComsClient client;
        ASSERT_EQ(client.comOpen(fake.address()), comsOk);
        // Set right after the open, before comGet sends the request that starts the second step.
        fd = client.soHandle();
        rc = client.comGet(b);
    }
    // Within 200 ms of the first byte the reply must be taken; later it may not.
    if (took < std::chrono::milliseconds(ComsJob::receiveTimeoutMs))
    {
        EXPECT_EQ(rc, comsOk);
    }
    if (rc == comsOk)
    {
        EXPECT_EQ(b, 'q');
    }
    else
    {
        EXPECT_EQ(rc, comsXchgFailed);
    }

    // A header whose rest comes too late: the exchange fails. (It stays short
    // of 16 bytes however late the client reads.)
    FakeService fake({
        replyWith(0),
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
    b = 'u';
    EXPECT_EQ(client.comGet(b), comsXchgFailed);
    EXPECT_EQ(b, 'u');
    comswire::endCapture(capture);
}

TEST(ComsClient, ReadReplyWithoutDataGivesAnEmptyBuffer)
{
    fixtures::StdoutCapture capture;
    // Answers the open, then the read, then the get, each with result 0 and no data.
    FakeService fake({replyWith(0), replyWith(0), replyWith(0, "")});
    ComsClient client;
    ASSERT_EQ(client.comOpen(fake.address()), comsOk);
    IBuffer0 buf("not a read block");
    // An empty reply with result 0 replaces the old contents with an empty buffer.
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
            // The reply would be 24 bytes (16 of header, 8 of data); only 18 are sent, then the
            // step ends and the thread closes the connection.
            p.send(message(req.cmd, "12345678").substr(0, 18)); // part of the data, then gone
        },
    });
    ComsClient client;
    ASSERT_EQ(client.comOpen(fake.address()), comsOk);
    IBuffer0 buf("kept", 4);
    EXPECT_EQ(client.comRead(buf, 8, 100), comsXchgFailed);
    EXPECT_EQ(bytes(buf), "kept");
    // POLLRDHUP waits until the peer's close has reached this socket, so the writes below surely
    // go into a closed connection.
    pollfd end{client.soHandle(), POLLRDHUP, 0};
    EXPECT_EQ(::poll(&end, 1, 30000), 1); // the peer's close has come
    // Sending into the closed connection fails; no signal ends the process.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client.comPut('x'), comsXchgFailed);
    // A close that cannot be exchanged still ends the connection.
    EXPECT_EQ(client.comClose(), comsXchgFailed);
    EXPECT_FALSE(client.isConnected());
    std::string out = comswire::endCapture(capture);
    EXPECT_NE(out.find("ComsClient::Socket Error :"), std::string::npos);
}

TEST_F(ComsClientTest, OneLengthCapForClientAndWorker)
{
    fixtures::StdoutCapture capture;
    // The cap is process-wide, so the destructor restores the default even when an ASSERT below
    // returns early.
    struct Restore
    {
        ~Restore() { ComsJob::setMaxLength(ComsJob::defaultMaxLength); }
    } restore;
    // The client and the worker run in this process and read the same cap, so one call bounds both
    // sides.
    ComsJob::setMaxLength(64);
    ComsClient c;
    ASSERT_EQ(c.comOpen(address), comsOk);
    ASSERT_EQ(c.comConfig(config()), comsOk);
    const std::string big(65, 'x');
    // 65 bytes is one over the cap of 64.
    EXPECT_EQ(c.comWrite(IBuffer0(big.data(), 65)), static_cast<ComsRc>(EMSGSIZE));
    EXPECT_EQ(c.comWrite(IBuffer0("ok", 2)), comsOk); // the connection goes on
    EXPECT_EQ(pty.read(2000ms, 2), "ok");
    // Nothing of the refused 65 bytes reached the port.
    EXPECT_EQ(pty.read(100ms), "");
    pty.write(std::string(100, 'r'));
    IBuffer0 got;
    // 100 bytes wait on the port, but a reply carries at most 64.
    EXPECT_EQ(c.comRead(got, 100, 0), comsOk);
    EXPECT_EQ(got.dataSize(), 64u); // no more than a reply may carry
    EXPECT_EQ(c.comClose(), comsOk);
    comswire::endCapture(capture);
}

TEST(ComsClient, WaitForAReplyIsBoundedAndAnOverlongOneEndsTheConnection)
{
    struct Case
    {
        const char* what;
        std::string reply; // sent for the read, then nothing more
        ComsRc rc;
        bool connected;
    } cases[] = {
        {"a length above the cap, no data",
         message(ComsJob::cmdRead).substr(0, 12) + le32(ComsJob::maxLength() + 1),
         static_cast<ComsRc>(EMSGSIZE), false},
        {"data that never come", message(ComsJob::cmdRead, "0123456789").substr(0, 16),
         comsXchgFailed, true},
        {"a header cut short", message(ComsJob::cmdRead).substr(0, 8), comsXchgFailed, true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        fixtures::StdoutCapture capture;
        std::atomic<bool> closed{false};
        {
            // The close and term steps answer the requests the connected cases still make; in the
            // other case the fake's loop stops at the first incomplete request.
            FakeService fake({
                replyWith(0),
                [&](const TcpPeer& p, const comswire::Reply&)
                {
                    p.send(k.reply);
                    if (!k.connected)
                        closed = p.seesClose(5000ms);
                },
                replyWith(0), // close
                replyWith(0), // term
            });
            ComsClient client;
            ASSERT_EQ(client.comOpen(fake.address()), comsOk);
            IBuffer0 buf("kept", 4);
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(client.comRead(buf, 8, 100), k.rc);
            // The wait for the reply is bounded: even the cases that never complete return within
            // 5 s.
            EXPECT_LT(std::chrono::steady_clock::now() - t0, 5000ms); // no hang
            EXPECT_EQ(bytes(buf), "kept");
            EXPECT_EQ(client.isConnected(), k.connected);
            EXPECT_EQ(client.isPortOpen(), k.connected);
            if (!k.connected)
            {
                // After an overlong reply the client is idle, so it sends nothing and reports
                // comsNotOpen.
                EXPECT_EQ(client.comPut('x'), comsNotOpen); // idle: nothing is sent
                EXPECT_EQ(client.comClose(), comsNotOpen);
            }
        }
        std::string out = comswire::endCapture(capture);
        if (!k.connected)
        {
            EXPECT_TRUE(closed);
            // The logged text is strerror(EMSGSIZE).
            EXPECT_NE(out.find("ComsClient::Socket Error :Message too long\n"), std::string::npos)
                << out;
        }
    }
}

namespace
{

// A stand-in for the service that takes connections one after the other and
// answers every read with `data`, every other request with 0 and no data.
class ReadService
{
public:
    // Serves one connection at a time: every read request gets data_, and every other request gets
    // result 0 with no data.
    explicit ReadService(std::string data) : data_(std::move(data))
    {
        thread_ = std::jthread(
            [this]
            {
                while (!stop_)
                {
                    // The 50 ms accept wait bounds how long stop_ goes unchecked while no client
                    // is connected.
                    TcpPeer p = listener_.accept(50ms);
                    // After a timed-out accept p is not open, so the inner loop is skipped and
                    // stop_ is checked again.
                    for (comswire::Reply r; p.isOpen() && (r = comswire::readReply(p)).whole;)
                    {
                        try
                        {
                            p.send(message(r.cmd, r.cmd == ComsJob::cmdRead ? data_ : "", 0));
                        }
                        catch (const std::runtime_error&)
                        {
                            break; // the client went away
                        }
                    }
                }
            });
    }
    ~ReadService()
    {
        // stop_ must be set before the join, or the loop would never end.
        stop_ = true;
        thread_.join();
    }
    IString address() const
    {
        return IString(("127.0.0.1:" + std::to_string(listener_.port()) + ":com1").c_str());
    }

private:
    std::string data_;
    TcpListener listener_;
    std::atomic<bool> stop_{false};
    std::jthread thread_;
};

// Gives the process's total virtual size: the first field of /proc/self/statm, in pages, times the
// page size. It gives 0 when the file cannot be read.
long addressSpaceBytes()
{
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm && std::fscanf(statm, "%ld", &pages) != 1)
        pages = 0;
    if (statm)
        std::fclose(statm);
    return pages * ::sysconf(_SC_PAGESIZE);
}

// Reads of `reply` under an address-space limit that grows from nothing to
// 8 MiB above what the process uses. Gives 0 when every read either gave 0
// with the reply's bytes or failed (a result or std::bad_alloc) with the
// buffer as it was, and both outcomes were seen; 1 for a read that gave 0
// with other bytes, 2 for a failure that changed the buffer, 3 when one
// outcome was never seen, 4 when the client could not open.
int readWithLittleMemory(const IString& address, const std::string& reply)
{
    // Large blocks mapped each on their own: what a read holds then counts
    // against the limit.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The cap must admit the whole reply in one read.
    ComsJob::setMaxLength(static_cast<uint32_t>(reply.size()));
    const std::string old = "old bytes";
    rlimit unlimited{};
    ::getrlimit(RLIMIT_AS, &unlimited);
    int ok = 0, failed = 0;
    ComsClient client;
    // The room grows from 0 to 8 MiB in 64 KiB steps, 129 reads in all, so early reads run short
    // of memory and later ones have enough.
    for (long room = 0; room <= (8l << 20); room += 64l << 10)
    {
        // A failure may leave the port closed; in that case the client opens again before the next
        // read.
        if (!client.isPortOpen() && client.comOpen(address) != comsOk)
            return 4;
        IBuffer0 buf(old.data(), static_cast<uint32_t>(old.size()));
        rlimit tight = unlimited;
        // The limit is set just around the read and lifted right after, so the checks and the next
        // open are not limited.
        tight.rlim_cur = static_cast<rlim_t>(addressSpaceBytes() + room);
        // Starts as a failure, so a read ended by std::bad_alloc counts as failed.
        ComsRc rc = comsXchgFailed;
        ::setrlimit(RLIMIT_AS, &tight);
        try
        {
            rc = client.comRead(buf, static_cast<uint32_t>(reply.size()), 0);
        }
        catch (const std::bad_alloc&)
        {
        }
        ::setrlimit(RLIMIT_AS, &unlimited);
        const std::string got(buf.contents(), buf.dataSize());
        if (rc == comsOk && got != reply)
            return 1;
        if (rc != comsOk && got != old)
            return 2;
        // Both counts must end above zero for result 0.
        ++(rc == comsOk ? ok : failed);
    }
    return ok > 0 && failed > 0 ? 0 : 3;
}

} // namespace

TEST(ComsClient, ReadOutOfMemoryFailsAndNeverReportsOldBytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory leaves no room for an address-space limit";
#endif
    // 1 MiB filled with a pattern that varies by position, so the reply cannot be confused with
    // "old bytes" or with zeroed memory.
    std::string reply(1u << 20, '\0');
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<char>(i * 13 + 1);
    // In the child process started below, role() gives the address the parent passed, so only the
    // child runs under the limit; _exit returns its code without running destructors.
    if (const char* address = comswire::TestChild::role())
        ::_exit(readWithLittleMemory(IString(address), reply));

    ReadService service(reply);
    fixtures::TempDir dir;
    comswire::TestChild client(service.address().text(), dir.file("client.log"));
    ASSERT_TRUE(client.started());
    // stop() gives the child's wait status; the code is read only if the child exited normally.
    const int status = client.stop();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    const char* what[] = {"", "a read gave 0 with other bytes", "a failed read changed the buffer",
                          "the limit never made a read fail, or always did",
                          "the client could not open"};
    const int code = WEXITSTATUS(status);
    // Any code of 5 or more falls outside the table and is reported as a child that did not start.
    EXPECT_EQ(code, 0) << (code < 5 ? what[code] : "the client did not start");
}
