// The server side of the remote serial service: one ComsWorker thread per
// accepted connection, made by a ComsWorkerFactory that a SocketServer uses.
// Each worker runs the com_ function of every request on the port its client
// opened and answers with one reply; it logs one line per request.
#pragma once
#include <plinth/DirAdod.hpp>
#include <plinth/socketc.hpp>
#include <plinth/sserver.hpp>
#include <plinth/thread.hpp>

#include <atomic>
#include <string>
#include <vector>

class ComsWorkerFactory;

// A message longer than ComsJob::maxLength is answered with EMSGSIZE and no
// data once all its announced bytes have been read and dropped; the
// connection goes on. A peer that stalls among them for more than
// ComsJob::receiveTimeoutMs, or is not through them within
// ComsJob::overlongDropMs of the header, is closed ("-- Exit DirAdod
// Worker"): none of its bytes is ever run as a request.
// The server keeps its connections alive (SocketServer::start): a worker
// whose peer has vanished ends within about two minutes and closes its port,
// which it holds for itself alone, even while it waits on the port (a read or
// a write without a time-out). Once the peer has closed (or only shut down
// its sending side) or reset the connection, such a wait ends at once, and
// the worker closes its port and ends ("-- Exit DirAdod Worker").
// Out of memory, a worker ends its connection with "-- Exit DirAdod Worker:
// out of memory"; when no worker can be made or started, the factory closes
// the connection at once and prints "ComsWorkerFactory::createWorker no
// worker (rc=%d)".
class ComsWorker : public Thread, public Socket
{
public:
    // Wraps an accepted socket; the thread is not started. Without a factory
    // the default settings apply.
    ComsWorker(int socket, uint32_t clientIp, const ComsWorkerFactory* factory = nullptr);
    // Ends the thread promptly, even in a serial call (its port is closed),
    // then the connection.
    ~ComsWorker() override;
    ComsWorker(const ComsWorker&) = delete;
    ComsWorker& operator=(const ComsWorker&) = delete;

    // True once the thread has served its connection to the end; asked
    // without a lock, so a clean-up pass over many workers stays short.
    bool hasEnded() const { return ended_.load(); }

    static constexpr int stackSize = 40960;
    // Open flags: reading and writing, no sharing (a second client is refused).
    static constexpr uint32_t openFlags = COM_OPEN_READWRITE | COM_DENY_ALL;

protected:
    void threadFct(void* arg) override;
    void wakeUp() override; // shuts the connection down

private:
    const ComsWorkerFactory& factory_;
    std::atomic<uint32_t> portHandle_{0}; // the open port, for wakeUp
    std::atomic<bool> ended_{false};      // set as threadFct's last step
};

class ComsWorkerFactory : public NewConnCallBack
{
public:
    // A peer address range: address (network byte order) and prefix length.
    struct Peer
    {
        uint32_t address;
        int prefix;
    };
    struct Settings
    {
        // Peers whose connections are taken: loopback only.
        std::vector<Peer> allowedPeers{{Socket::loopbackAddress, 8}};
        // Port names that may be opened (fnmatch patterns, '*' stops at '/';
        // "comN" in any letter case). The cap of a message's data length and
        // of a read count is ComsJob::maxLength, shared with the client.
        std::vector<std::string> devicePatterns = defaultDevicePatterns();
    };

    ComsWorkerFactory() = default;
    explicit ComsWorkerFactory(Settings settings) : settings_(std::move(settings)) {}

    void* createWorker(int socket, uint32_t ip) override;
    void destroyWorker(void* worker) override;
    bool isWorkerAlive(void* worker) override;
    bool acceptConnection(uint32_t ip) override;
    int idleTime(void* worker) override;

    const Settings& settings() const { return settings_; }
    bool deviceAllowed(const std::string& name) const;

    // The serial devices of Linux, and com1 to com999. Only names that a
    // client's "host:service:port" can carry: none with ':', so not
    // /dev/serial/by-path (its devices are reached by their /dev/tty names).
    static std::vector<std::string> defaultDevicePatterns();
    // Settings as shipped, shared by workers made without a factory.
    static const ComsWorkerFactory& defaults();

private:
    Settings settings_;
};
