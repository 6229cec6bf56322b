// The threaded server with a test callback on loopback.
#include "fixtures/Eventually.hpp"
#include "fixtures/Lapse.hpp"
#include "fixtures/StdoutCapture.hpp"
#include "fixtures/TcpPeer.hpp"

#include <plinth/sserver.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using fixtures::eventually;
using fixtures::TcpPeer;

namespace
{

// A worker owns the accepted connection, and destroying it closes that connection. alive and idle
// are atomic because the server reads them from its own threads while the test sets them.
struct TestWorker
{
    TestWorker(int s, uint32_t ip) : conn(s, ip) {}
    Socket conn;
    std::atomic<bool> alive{true};
    std::atomic<int> idle{0};
};

// Records every call; workers hold their connection open until destroyed.
class TestCallBack : public NewConnCallBack
{
public:
    void* createWorker(int socket, uint32_t ip) override
    {
        std::lock_guard<std::mutex> g(m);
        // A one-shot failure: clearing the flag makes only the next connection fail.
        if (throwOnCreate)
        {
            throwOnCreate = false;
            // The server gets no worker to destroy, so the socket is closed here before throwing;
            // the client then sees the close.
            Socket closer(socket, ip); // closes it
            // The server is expected to print this code, 77.
            throw SocketError(77, fctOpen);
        }
        auto* w = new TestWorker(socket, ip);
        // workers keeps creation order, which the tests rely on when they pick workers by index.
        workers.push_back(w);
        ++created;
        return w;
    }
    void destroyWorker(void* worker) override
    {
        std::lock_guard<std::mutex> g(m);
        auto* w = static_cast<TestWorker*>(worker);
        // Removes the worker from the list before deleting it, under the same lock as
        // createWorker.
        std::erase(workers, w);
        delete w;
        ++destroyed;
    }
    // Read without the lock, as the field is atomic.
    bool isWorkerAlive(void* worker) override { return static_cast<TestWorker*>(worker)->alive; }
    bool acceptConnection(uint32_t ip) override
    {
        lastIp = ip;
        ++asked;
        // Returning false makes the server close the connection without creating a worker.
        return accept;
    }
    int idleTime(void* worker) override
    {
        ++idleAsked;
        return static_cast<TestWorker*>(worker)->idle;
    }

    TestWorker* worker(size_t i)
    {
        std::lock_guard<std::mutex> g(m);
        // Returns nullptr past the end; the pointer stays valid only until destroyWorker runs for
        // it.
        return i < workers.size() ? workers[i] : nullptr;
    }

    std::mutex m;
    std::vector<TestWorker*> workers;
    std::atomic<bool> accept{true};
    bool throwOnCreate = false;
    std::atomic<uint32_t> lastIp{0};
    std::atomic<int> asked{0}, created{0}, destroyed{0}, idleAsked{0};
};

// Makes the protected cleanupWorkerList callable, so a test can run one pass itself.
class TestServer : public SocketServer
{
public:
    using SocketServer::cleanupWorkerList;
    using SocketServer::SocketServer;
};

uint16_t listeningPort(SocketServer& s)
{
    // Waits up to 10 s for the listening socket; the port is known only after that.
    EXPECT_TRUE(s.waitListening(10000));
    return static_cast<uint16_t>(s.listeningPort());
}

} // namespace

TEST(SocketServer, AcceptsConnectionsAndDestroysWorkersOnStop)
{
    TestCallBack cb;
    // Service "0" binds a port chosen by the system; an idle limit of 0 means none, as the cleanup
    // below shows.
    TestServer server("0", "tcp", &cb, 0);
    server.start();
    server.start(); // running threads are not started again
    uint16_t port = listeningPort(server);
    ASSERT_GT(port, 0);

    std::vector<TcpPeer> clients;
    for (int i = 0; i < 3; ++i)
    {
        clients.push_back(TcpPeer::connect(port));
        // Each connection gets its worker before the next one connects, so worker indexes follow
        // client order.
        ASSERT_TRUE(eventually([&] { return server.workerCount() == i + 1; }));
    }
    EXPECT_EQ(cb.lastIp, Socket::loopbackAddress);
    uint32_t bound = 0;
    server.soHostAddr(&bound);
    EXPECT_EQ(bound, Socket::loopbackAddress); // the default: loopback only
    // The worker keeps its connection open, so the client sees no close.
    EXPECT_FALSE(clients[0].seesClose(100ms)); // held by its worker
    cb.worker(1)->conn.soSend("hi", 2);
    EXPECT_EQ(clients[1].read(2000ms, 2), "hi");

    server.cleanupWorkerList(); // all alive, no idle limit
    EXPECT_EQ(server.workerCount(), 3);
    // Without an idle limit, idleTime is never asked.
    EXPECT_EQ(cb.idleAsked, 0);

    server.stop();
    // stop destroys every worker, which closes each client's connection.
    EXPECT_EQ(server.workerCount(), 0);
    EXPECT_EQ(cb.created, 3);
    EXPECT_EQ(cb.destroyed, 3);
    for (auto& c : clients)
        EXPECT_TRUE(c.seesClose(2000ms));
    // stop also closes the listening socket.
    EXPECT_THROW(TcpPeer::connect(port), std::runtime_error); // no longer listening
}

TEST(SocketServer, BindsToTheAddressItIsGiven)
{
    TestCallBack cb;
    SocketServer server("0", "tcp", &cb, 0, Socket::anyAddress);
    server.start();
    uint16_t port = listeningPort(server);
    uint32_t bound = 1;
    server.soHostAddr(&bound);
    // When given anyAddress, the server binds to it instead of loopback.
    EXPECT_EQ(bound, Socket::anyAddress);
    TcpPeer c = TcpPeer::connect(port);
    EXPECT_TRUE(eventually([&] { return server.workerCount() == 1; }));
}

TEST(SocketServer, RefusedConnectionsAreClosedAtOnce)
{
    TestCallBack cb;
    cb.accept = false;
    SocketServer server("0", "tcp", &cb, 0);
    server.start();
    uint16_t port = listeningPort(server);
    for (int i = 0; i < 3; ++i)
    {
        TcpPeer c = TcpPeer::connect(port);
        // A refused connection is closed right after acceptConnection says no.
        EXPECT_TRUE(c.seesClose(5000ms));
    }
    EXPECT_EQ(cb.asked, 3);
    EXPECT_EQ(cb.created, 0);
    EXPECT_EQ(server.workerCount(), 0);
}

TEST(SocketServer, CleanupRemovesDeadAndIdleWorkers)
{
    TestCallBack cb;
    // Idle limit 10: a worker is removed when its idle time is above 10.
    TestServer server("0", "tcp", &cb, 10);
    server.start();
    uint16_t port = listeningPort(server);
    std::vector<TcpPeer> clients;
    for (int i = 0; i < 4; ++i)
    {
        clients.push_back(TcpPeer::connect(port));
        ASSERT_TRUE(eventually([&] { return server.workerCount() == i + 1; }));
    }
    TestWorker* w0 = cb.worker(0);
    TestWorker* w1 = cb.worker(1);
    TestWorker* w2 = cb.worker(2);
    w0->alive = false;
    w1->idle = 10; // not above the limit
    w2->idle = 11; // above it
    cb.worker(3)->alive = false;
    // One pass: workers 0 and 3 are dead and worker 2 is idle for 11, so three are destroyed and
    // only worker 1 stays, now at index 0.
    server.cleanupWorkerList();
    EXPECT_EQ(server.workerCount(), 1);
    EXPECT_EQ(cb.worker(0), w1);
    EXPECT_EQ(cb.destroyed, 3);
    EXPECT_TRUE(clients[0].seesClose(2000ms));
    // The kept worker's connection stays open.
    EXPECT_FALSE(clients[1].seesClose(50ms));
}

TEST(SocketServer, IdleSpyRemovesAnEndedWorkerOnItsOwn)
{
    TestCallBack cb;
    SocketServer server("0", "tcp", &cb, 0);
    server.start();
    TcpPeer c = TcpPeer::connect(listeningPort(server));
    ASSERT_TRUE(eventually([&] { return server.workerCount() == 1; }));
    // No cleanup is called here: the server's own periodic pass must find the ended worker.
    cb.worker(0)->alive = false;
    // The next pass comes within 5,000 ms.
    EXPECT_TRUE(eventually([&] { return server.workerCount() == 0; }, 15000ms));
    EXPECT_TRUE(c.seesClose(2000ms));
    EXPECT_EQ(cb.idleAsked, 0); // no idle limit: never asked
}

TEST(SocketServer, StopsPromptlyWhileClientsConnect)
{
    for (int round = 0; round < 3; ++round)
    {
        TestCallBack cb;
        auto server = std::make_unique<SocketServer>("0", "tcp", &cb, 0);
        server->start();
        uint16_t port = listeningPort(*server);
        std::atomic<bool> quit{false};
        std::vector<std::thread> hammers;
        // Four threads connect and drop connections over and over, so workers are being created
        // while the server stops.
        for (int i = 0; i < 4; ++i)
            hammers.emplace_back(
                [&]
                {
                    while (!quit)
                    {
                        try
                        {
                            TcpPeer c = TcpPeer::connect(port);
                            std::this_thread::sleep_for(1ms);
                        }
                        catch (const std::runtime_error&)
                        {
                            // Connects fail after the stop; the thread keeps trying until told to
                            // quit.
                            std::this_thread::sleep_for(1ms);
                        }
                    }
                });
        // Waits until at least five workers exist, so the stop meets real traffic.
        ASSERT_TRUE(eventually([&] { return cb.created >= 5; }));
        auto t0 = std::chrono::steady_clock::now();
        // Rounds 0 and 1 call stop; round 2 destroys the server instead.
        if (round == 2)
            server.reset(); // the destructor stops as well
        else
            server->stop();
        // stop must not wait for the clients to go away.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5000ms);
        quit = true;
        for (auto& h : hammers)
            h.join();
        // Every worker created, even one accepted during the stop, is destroyed.
        EXPECT_EQ(cb.created.load(), cb.destroyed.load());
    }
}

TEST(SocketServer, StartsAgainAfterStopOnTheSamePort)
{
    TestCallBack cb;
    // A port that was free a moment ago; another may take it first, so try a few.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // The port was free a moment ago; if it has been taken, waitListening fails and the loop
        // tries another.
        uint16_t port = fixtures::freeTcpPort();
        std::string service = std::to_string(port);
        SocketServer server(service.c_str(), "tcp", &cb, 0);
        // Captures the bind errors of a taken port so they stay out of the output.
        fixtures::StdoutCapture capture;
        server.start();
        bool up = server.waitListening(3000);
        // Discards the captured text; only whether the server listens matters.
        capture.text();
        if (!up)
            continue;
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE(run);
            // After each restart the same given port is used again.
            EXPECT_EQ(server.listeningPort(), port);
            TcpPeer c = TcpPeer::connect(port);
            EXPECT_TRUE(eventually([&] { return server.workerCount() == 1; }));
            server.stop();
            EXPECT_TRUE(c.seesClose(2000ms));
            // Between stop and start nothing listens on the port.
            EXPECT_THROW(TcpPeer::connect(port), std::runtime_error);
            server.start();
            ASSERT_TRUE(server.waitListening(10000));
        }
        // One successful attempt ends the test; FAIL is reached only when all five found their
        // port taken.
        return;
    }
    FAIL() << "no free port";
}

TEST(SocketServer, SecondServerOnAPortRetriesTheBindEverySecond)
{
    TestCallBack cb1, cb2;
    SocketServer first("0", "tcp", &cb1, 0);
    first.start();
    std::string service = std::to_string(listeningPort(first));
    SocketServer second(service.c_str(), "tcp", &cb2, 0);
    fixtures::StdoutCapture capture;
    auto t0 = std::chrono::steady_clock::now();
    // The second server cannot bind while the first holds the port, so it retries.
    second.start();
    // Two tries have failed (the first and one a second later).
    EXPECT_TRUE(eventually(
        [&]
        {
            const std::string sofar = capture.sofar();
            const size_t at = sofar.find("Bind Error");
            return at != std::string::npos && sofar.find("Bind Error", at + 1) != std::string::npos;
        },
        30000ms));
    // Still not bound.
    EXPECT_FALSE(second.waitListening(0));
    first.stop();
    // Once the first server stops, a retry of the second succeeds.
    EXPECT_TRUE(second.waitListening(10000)); // binds once the port is free
    auto took = std::chrono::steady_clock::now() - t0;
    std::string out = capture.text();
    std::string line =
        "SocketServer::socketServer:: Bind Error rc=" + std::to_string(EADDRINUSE) + "\n";
    size_t lines = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
        ++lines;
    EXPECT_GE(lines, 2u);
    // One try at start and at most one per second after it: 3.4 s allows at most 1 + 3 = 4 errors,
    // so faster retries would show more lines.
    EXPECT_LE(lines, 1 + static_cast<size_t>(took / 1000ms));
    // The second server then serves connections normally.
    TcpPeer c = TcpPeer::connect(static_cast<uint16_t>(second.listeningPort()));
    EXPECT_TRUE(eventually([&] { return second.workerCount() == 1; }));
}

TEST(SocketServer, UnknownServiceKeepsRetryingUntilStopped)
{
    TestCallBack cb;
    SocketServer server("no-such-service", "tcp", &cb, 0);
    fixtures::StdoutCapture capture;
    const auto before = fixtures::threads();
    server.start();
    // An unknown service never binds, so the server stays in its retry loop.
    EXPECT_FALSE(server.waitListening(1200));
    fixtures::Lapse lapse;
    lapse.addStartedSince(before); // the server's
    server.stop();                 // ends the wait between tries at once, not after its second
    // The bound of 900 ms is below the one-second spacing of tries, so stop cannot have waited out
    // a pause.
    EXPECT_LT(lapse.unloaded(), 900ms) << lapse.elapsed().count() << " ms";
    std::string out = capture.text();
    // Each failed try prints a bind error.
    EXPECT_NE(out.find("SocketServer::socketServer:: Bind Error rc="), std::string::npos);
}

TEST(SocketServer, FailingCreateWorkerIsReportedAndServiceGoesOn)
{
    TestCallBack cb;
    cb.throwOnCreate = true;
    SocketServer server("0", "tcp", &cb, 0);
    server.start();
    uint16_t port = listeningPort(server);
    fixtures::StdoutCapture capture;
    TcpPeer first = TcpPeer::connect(port);
    // The failed createWorker leaves the client's connection closed.
    EXPECT_TRUE(first.seesClose(5000ms));
    TcpPeer second = TcpPeer::connect(port);
    // The next connection gets a worker, so the exception did not end the accept loop.
    EXPECT_TRUE(eventually([&] { return server.workerCount() == 1; }));
    std::string out = capture.text();
    // Exactly one line, with the code of the SocketError.
    EXPECT_EQ(out, "SocketServer::createWorker exception (rc=77)\n");
}

TEST(SocketServer, RunningOutOfDescriptorsDoesNotEndTheService)
{
    TestCallBack cb;
    SocketServer server("0", "tcp", &cb, 0);
    server.start();
    uint16_t port = listeningPort(server);
    // One connection before: the server's callbacks are then known to the
    // sanitizers, which need descriptors for their first checks.
    TcpPeer before = TcpPeer::connect(port);
    ASSERT_TRUE(eventually([&] { return server.workerCount() == 1; }));

    // Make the client sockets first, then leave no descriptor for accept.
    // A blocked accept has taken its descriptor already: the first connection
    // is served, the second finds none.
    TcpPeer client1 = TcpPeer::unconnected();
    TcpPeer client2 = TcpPeer::unconnected();
    TcpPeer client3 = TcpPeer::unconnected();
    fixtures::StdoutCapture capture;
    // dup(0) returns the lowest free descriptor number, so all numbers below it are in use.
    int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit tight = old;
    // With the soft limit at that number, no new descriptor can be made, since each would have to
    // be below it.
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The client sockets exist already, so connecting them needs no new descriptor.
    const bool connected1 = client1.connectTo(port);
    bool first = eventually([&] { return server.workerCount() == 2; }, 5000ms);
    const bool connected2 = client2.connectTo(port);
    std::this_thread::sleep_for(300ms); // accept fails with EMFILE meanwhile
    // The earlier worker and client1's worker.
    int during = server.workerCount();
    // A worker ends: its descriptor serves the waiting client, and none is
    // left over, so the shortage goes on.
    cb.worker(0)->alive = false;
    bool second = eventually([&] { return cb.created == 3; }, 5000ms);
    const bool connected3 = client3.connectTo(port);
    std::this_thread::sleep_for(300ms);
    // client3 gets no worker while the shortage lasts.
    int still = cb.created;
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(connected1);
    ASSERT_TRUE(connected2);
    ASSERT_TRUE(connected3);
    EXPECT_TRUE(first);
    EXPECT_EQ(during, 2);
    EXPECT_TRUE(second);
    EXPECT_EQ(still, 3);
    // With descriptors back, the waiting client3 gets its worker.
    EXPECT_TRUE(eventually([&] { return cb.created == 4; }));
    TcpPeer next = TcpPeer::connect(port);
    EXPECT_TRUE(eventually([&] { return cb.created == 5; }));
    // Five were created and worker 0 was destroyed, so four remain.
    EXPECT_EQ(server.workerCount(), 4);
    // Said once when the shortage starts and once when it ends.
    EXPECT_EQ(capture.text(),
              "SocketServer::socketServer:: no descriptor to accept (rc=" + std::to_string(EMFILE) +
                  ")\n"
                  "SocketServer::socketServer:: accepting again\n");
}

TEST(SocketServer, AcceptedConnectionsAreKeptAlive)
{
    TestCallBack cb;
    SocketServer server("0", "tcp", &cb, 0);
    server.start();
    TcpPeer c = TcpPeer::connect(listeningPort(server));
    ASSERT_TRUE(eventually([&] { return server.workerCount() == 1; }));
    const int s = cb.worker(0)->conn.soHandle();
    // Reads one integer option of the worker's connection; -1 shows a call that left the value
    // unset.
    auto option = [&](int level, int name)
    {
        int v = -1;
        socklen_t len = sizeof v;
        EXPECT_EQ(::getsockopt(s, level, name, &v, &len), 0);
        return v;
    };
    // Keep-alive probes start after 60 s idle and repeat every 10 s, 6 times: 60 + 6 × 10 = 120 s,
    // matching the user timeout of 120000 ms.
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 6);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 120000);
}

TEST(SocketServer, CleanupOfManyWorkersIsOnePass)
{
    // Every other worker ended: one pass removes them all and keeps the rest
    // in their order, asking about each worker once (not again from the
    // first after each removal).
    class Counting : public TestCallBack
    {
    public:
        bool isWorkerAlive(void* worker) override
        {
            // Counts only calls from the thread that built cb, the test thread, so the server's
            // periodic passes add nothing.
            if (std::this_thread::get_id() == counted) // not the idle spy's passes
                ++aliveAsked;
            return TestCallBack::isWorkerAlive(worker);
        }
        // Set when cb is constructed, on the test thread.
        std::thread::id counted = std::this_thread::get_id();
        std::atomic<int> aliveAsked{0};
    } cb;
    TestServer server("0", "tcp", &cb, 0);
    server.start();
    uint16_t port = listeningPort(server);
    std::vector<TcpPeer> clients;
    constexpr int n = 200;
    for (int i = 0; i < n; ++i)
        clients.push_back(TcpPeer::connect(port));
    ASSERT_TRUE(eventually([&] { return server.workerCount() == n; }));
    std::vector<TestWorker*> kept;
    for (int i = 0; i < n; ++i)
    {
        TestWorker* w = cb.worker(static_cast<size_t>(i));
        // Odd-indexed workers end and even ones stay.
        if (i % 2)
            w->alive = false;
        else
            kept.push_back(w);
    }
    cb.aliveAsked = 0;
    server.cleanupWorkerList();
    // 200 calls for 200 workers, so each is asked exactly once.
    EXPECT_EQ(cb.aliveAsked, n);
    EXPECT_EQ(server.workerCount(), n / 2);
    EXPECT_EQ(cb.destroyed, n / 2);
    // The kept workers stay in their original order.
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(cb.worker(i), kept[i]);
}
