// A threaded TCP server: binds and listens on a service, accepts connections
// one after the other and hands each to a NewConnCallBack that makes a worker
// for it; an idle spy removes workers that have ended or idled too long.
#pragma once
#include <plinth/istring.hpp>
#include <plinth/llist.hpp>
#include <plinth/semaphor.hpp>
#include <plinth/socketc.hpp>
#include <plinth/thread.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sys/socket.h>
#include <vector>

class NewConnCallBack
{
public:
    virtual ~NewConnCallBack() = default;
    // Makes and starts a worker for an accepted socket and its client address.
    // The socket is the callback's from the call on: when no worker comes of
    // it (null, or an exception), the callback has closed it.
    virtual void* createWorker(int socket, uint32_t ip) = 0;
    // Ends and frees a worker.
    virtual void destroyWorker(void* worker) = 0;
    virtual bool isWorkerAlive(void* worker) = 0;
    // Whether a connection from this address is taken.
    virtual bool acceptConnection(uint32_t ip) = 0;
    // Idle time of a worker, in the unit of the server's maximum idle time.
    virtual int idleTime(void* worker) = 0;
};

class SocketServer : public Socket
{
public:
    // Opens the listening socket (fctOpen passes to the caller); no thread runs.
    // The service is a name of the service database or a port in decimal
    // ("0": any free port); bindAddress is the one local address to listen on.
    SocketServer(const char* service, const char* protocol, NewConnCallBack* callBack, int maxIdle,
                 uint32_t bindAddress = Socket::loopbackAddress);
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Raises the process's descriptor soft limit to its hard limit, then
    // starts the accept thread and the idle spy (a running one is not started
    // again). Out of descriptors, the accept thread says "no descriptor to
    // accept" once, and every acceptPauseMs has the idle spy remove ended
    // workers and accepts what it can. The shortage ends, with "accepting
    // again", once spareDescriptors are free: a connection served on the one
    // descriptor that an ended worker left does not end it.
    //
    // Every accepted connection has TCP keepalive: after keepAliveIdleS
    // without traffic the system probes the peer every keepAliveIntervalS,
    // and after keepAliveProbes unanswered probes, or when sent data stay
    // unacknowledged as long, the connection fails. A worker whose peer has
    // vanished so ends within about two minutes.
    void start();
    // Ends the accept thread, closes the listening socket and destroys every
    // worker; the idle spy goes on. A later start binds and listens anew.
    void stop();

    // Waits up to ms until the accept thread listens; true when it does.
    bool waitListening(uint32_t ms);
    // The local port while listening, else 0.
    int listeningPort() const { return port_.load(); }
    // Number of workers in the list.
    int workerCount();

    static constexpr int stackSize = 40960;
    static constexpr uint32_t bindRetryMs = 1000;
    static constexpr uint32_t idlePassMs = 5000;
    // Pause before accepting again after a resource shortage.
    static constexpr uint32_t acceptPauseMs = 100;
    // Connections the system holds for the accept thread: a burst of clients
    // waits there instead of having its connects dropped and retried.
    static constexpr int listenBacklog = SOMAXCONN;
    // Descriptors that must be free beside an accepted one to end a shortage.
    static constexpr int spareDescriptors = 8;
    static constexpr int keepAliveIdleS = 60;
    static constexpr int keepAliveIntervalS = 10;
    static constexpr int keepAliveProbes = 6;

protected:
    void socketServer(void* arg);
    void idleTimeSpy(void* arg);
    // One pass removes every worker that has ended or idled too long. The
    // list lock is held only to copy the list and to unlink those workers, so
    // adding a worker never waits for the callback or for a worker's end;
    // passes and destroyWorkerList run one at a time.
    void cleanupWorkerList();
    void destroyWorkerList();

private:
    // What one accept left: a connection, a reason to try again, or the end.
    enum class Accepted
    {
        connection,
        again,
        end
    };

    // Accept loop once listening; returns on a stop or a lasting failure.
    void serve();
    // A lasting failure: said, and every worker destroyed.
    void fail(int code);
    // Accepts the next connection into s, through a shortage of resources.
    Accepted acceptNext(int& s, bool& noDescriptors);
    // Gives an accepted connection to a new worker, listed.
    void handOver(int s, uint32_t ip);
    // Closes a connection that is not taken; false after a lasting failure.
    bool refuse(int s, uint32_t ip);
    void endAcceptThread();

    ThreadMember<SocketServer> acceptThread_;
    ThreadMember<SocketServer> idleThread_;
    IString service_;
    IString protocol_;
    uint32_t bindAddress_;
    LList workers_;
    int maxIdle_;
    NewConnCallBack* callBack_;
    ESemaphore wakeUp_;         // shortens the idle spy's wait
    ESemaphore acceptStop_;     // posted by stop: ends the bind retry wait
    ESemaphore listening_;      // set while the accept thread listens
    std::mutex listLock_;       // guards workers_, held briefly
    std::mutex passLock_;       // one pass or destruction of all at a time
    std::vector<void*> passed_; // the workers a pass looks at
    std::atomic<bool> quitAccept_{false};
    std::atomic<bool> quitIdle_{false};
    std::atomic<bool> bound_{false};
    std::atomic<int> port_{0};
};
