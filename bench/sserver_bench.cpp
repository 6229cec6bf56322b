// The remote serial service beside many idle peers, all on loopback in this
// process:
//   probe:  a new client every 20 ms connects, asks once, waits for the reply
//           and leaves (its worker ends and is removed by a later clean-up);
//   hammer: beside a fifth of the peers, one client connecting, asking and
//           leaving as fast as it can;
//   pass:   one clean-up pass over the live workers, timed from outside;
//   lock:   the longest wait for the worker list's lock beside such passes;
//   short:  no descriptor left while a client waits: the process's CPU time
//           over the shortage and the lines it logged.
// Per line: connections served and the wait for a reply (median, 99th
// percentile, longest). Run by `make bench`, or by hand:
// sserver_bench [idle peers [seconds per line]]; 5,000 and 12 by default.
#include "fixtures/TcpPeer.hpp"

#include <plinth/DirAdods.hpp>
#include <plinth/llist.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using fixtures::TcpPeer;
using Clock = std::chrono::steady_clock;

FILE* figures = stderr; // standard output carries the service's log

std::string request(uint8_t cmd)
{
    std::string m(16, '\0');
    m[4] = static_cast<char>(cmd);
    return m;
}

bool asked(const TcpPeer& peer, uint8_t cmd, std::chrono::milliseconds within)
{
    peer.send(request(cmd));
    return peer.read(within, 16).size() == 16;
}

class Server : public SocketServer
{
public:
    using SocketServer::cleanupWorkerList;
    using SocketServer::SocketServer;
};

struct Waits
{
    std::vector<double> ms;
    int failed = 0;

    void print(const char* line) const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        auto at = [&](double q) { return s.empty() ? 0.0 : s[size_t(q * double(s.size() - 1))]; };
        std::fprintf(figures,
                     "%-8s %6zu served %3d failed   wait ms: median %7.2f  p99 %8.2f  max %8.2f\n",
                     line, s.size(), failed, at(0.5), at(0.99), s.empty() ? 0.0 : s.back());
    }
};

// New clients, one at a time, each asking once and leaving.
Waits clients(uint16_t port, int seconds, std::chrono::milliseconds pause)
{
    Waits w;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end)
    {
        const auto t0 = Clock::now();
        try
        {
            TcpPeer c = TcpPeer::connect(port);
            if (asked(c, ComsJob::cmdFlushIn, std::chrono::milliseconds(30000)))
            {
                w.ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                asked(c, ComsJob::cmdTerm, std::chrono::milliseconds(5000));
            }
            else
                ++w.failed;
        }
        catch (const std::runtime_error&)
        {
            ++w.failed;
        }
        std::this_thread::sleep_for(pause);
    }
    return w;
}

// Idle peers, each served once, so that its worker runs.
std::vector<TcpPeer> idlePeers(uint16_t port, int count)
{
    std::vector<TcpPeer> peers;
    peers.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        peers.push_back(TcpPeer::connect(port));
    for (const TcpPeer& p : peers)
        asked(p, ComsJob::cmdFlushIn, std::chrono::milliseconds(30000));
    return peers;
}

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

size_t count(const std::string& text, const std::string& line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

std::string readAll(int fd)
{
    std::string out;
    char buf[65536];
    // pread: the offset is shared with standard output.
    for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, off_t(out.size()))) > 0;)
        out.append(buf, size_t(n));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const int peers = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 12;

    // The service's log into a file, read at the end.
    char logName[] = "/tmp/sserver_bench.XXXXXX";
    const int log = ::mkstemp(logName);
    if (log < 0)
        return 1;
    ::unlink(logName);
    std::fflush(stdout);
    ::dup2(log, STDOUT_FILENO);

    ComsWorkerFactory factory;
    Server server("0", "tcp", &factory, 0);
    server.start(); // raises the descriptor limit
    if (!server.waitListening(10000))
        return 2;
    const uint16_t port = static_cast<uint16_t>(server.listeningPort());
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < rlim_t(2 * peers + 200))
    {
        std::fprintf(figures, "sserver_bench: %lu descriptors are too few for %d peers\n",
                     static_cast<unsigned long>(lim.rlim_cur), peers);
        return 3;
    }

    {
        const auto t0 = Clock::now();
        std::vector<TcpPeer> few = idlePeers(port, peers / 5);
        std::fprintf(figures, "%d idle peers served in %.1f s\n", peers / 5,
                     std::chrono::duration<double>(Clock::now() - t0).count());
        clients(port, seconds, std::chrono::milliseconds(0)).print("hammer");
    }
    const auto t0 = Clock::now();
    std::vector<TcpPeer> idle = idlePeers(port, peers);
    std::fprintf(figures, "%d idle peers served in %.1f s\n", peers,
                 std::chrono::duration<double>(Clock::now() - t0).count());
    clients(port, seconds, std::chrono::milliseconds(20)).print("probe");

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double longest = 0;
    for (int i = 0; i < 5; ++i)
    {
        const auto p0 = Clock::now();
        server.cleanupWorkerList();
        longest =
            std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - p0).count());
    }
    std::fprintf(figures, "pass     %d workers: longest of 5 passes %.2f ms\n",
                 server.workerCount(), longest);

    // Passes one after the other while another thread takes the list lock
    // (as the accept thread does to add a worker): its longest wait.
    {
        std::atomic<bool> quit{false};
        std::thread passes(
            [&]
            {
                while (!quit)
                    server.cleanupWorkerList();
            });
        double wait = 0;
        int takes = 0;
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < end)
        {
            const auto l0 = Clock::now();
            server.workerCount();
            wait = std::max(wait,
                            std::chrono::duration<double, std::milli>(Clock::now() - l0).count());
            ++takes;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        quit = true;
        passes.join();
        // What a pass does under the lock: copy the list.
        LList list;
        for (uintptr_t id = 1; id <= uintptr_t(peers); ++id)
            list.add(id, &list);
        std::vector<void*> copy;
        double copyUs = 1e9;
        for (int i = 0; i < 20; ++i)
        {
            copy.clear();
            const auto k0 = Clock::now();
            list.elements(copy);
            copyUs = std::min(copyUs,
                              std::chrono::duration<double, std::micro>(Clock::now() - k0).count());
        }
        std::fprintf(figures,
                     "lock     %d takes of the list lock beside passes: longest wait %.2f ms; "
                     "the lock is held to copy %d entries: %.1f us\n",
                     takes, wait, peers, copyUs);
    }

    // No descriptor left: the lowest free one becomes the limit.
    TcpPeer waiting = TcpPeer::unconnected();
    const int lowest = ::fcntl(0, F_DUPFD, 0);
    ::close(lowest);
    rlimit tight = lim;
    tight.rlim_cur = rlim_t(lowest);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    const bool connected = waiting.connectTo(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double c0 = cpuSeconds();
    const auto s0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(std::max(seconds / 4, 2)));
    const double cpu =
        (cpuSeconds() - c0) / std::chrono::duration<double>(Clock::now() - s0).count();
    ::setrlimit(RLIMIT_NOFILE, &lim);
    const bool served =
        connected && asked(waiting, ComsJob::cmdFlushIn, std::chrono::milliseconds(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // for the line of its end
    std::fflush(stdout);
    const std::string out = readAll(log);
    std::fprintf(figures,
                 "short    CPU %.1f %% of a core, waiting client %s, lines: %zu 'no descriptor', "
                 "%zu 'accepting again'\n",
                 100 * cpu, served ? "served after" : "NOT served",
                 count(out, "no descriptor to accept"), count(out, "accepting again"));
    idle.clear();
    waiting.close();
    server.stop();
    return 0;
}
