/*
 * Runs a TCP accept loop on one thread and a worker reaper on a second, calling socket methods
 * such as soOpen, soBind, soListen and soAccept on itself. start opens the socket, then launches
 * acceptThread_ (socketServer, then serve) and idleThread_ (idleTimeSpy); stop hurries the reaper,
 * ends the accept thread and destroys every worker. Each accepted connection goes to the
 * NewConnCallBack: acceptConnection decides whether to take it, createWorker makes an opaque
 * worker that is kept in workers_ under its own address, and isWorkerAlive, idleTime and
 * destroyWorker let the reaper drop finished or idle workers. listLock_ guards workers_, and
 * passLock_ keeps a reaper pass and destroyWorkerList apart, so each listed worker is destroyed
 * once. listening_ is posted once the socket listens, acceptStop_ cuts waits short on stop, and
 * wakeUp_ asks for an early pass.
 */
#include <plinth/sserver.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// The output is flushed at once so that messages from both threads show up promptly and in order.
void report(const char* format, int rc)
{
    std::printf(format, rc);
    std::fflush(stdout);
}

// Accept errors that Linux reports for a passing reason: accept again.
bool isPassing(int code)
{
    // These codes concern one pending connection or the network, while the listening socket itself
    // still works, so the loop accepts again without pausing.
    switch (code)
    {
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case ETIMEDOUT:
        return true;
    default:
        return false;
    }
}

// Resource shortages: pause, then accept again.
bool isShortage(int code)
{
    return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

bool isOutOfDescriptors(int code)
{
    return code == EMFILE || code == ENFILE;
}

// Every connection holds a descriptor: take all that the system allows.
void raiseDescriptorLimit()
{
    rlimit r{};
    // Only the soft limit is raised, up to the hard limit, and failures are ignored.
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max)
    {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

// True when SocketServer::spareDescriptors more descriptors can be had
// (each made and closed again).
bool haveSpareDescriptors(int fd)
{
    // Probes by duplicating fd up to spareDescriptors times and closing every copy again. If, say,
    // spareDescriptors is 3 and only 2 copies succeed, the result is false.
    int made[SocketServer::spareDescriptors];
    int n = 0;
    while (n < SocketServer::spareDescriptors && (made[n] = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) >= 0)
        ++n;
    for (int i = 0; i < n; ++i)
        ::close(made[i]);
    return n == SocketServer::spareDescriptors;
}

// A peer that vanishes fails its connection within minutes, not hours.
void keepAlive(int s)
{
    const int on = 1;
    const int idle = SocketServer::keepAliveIdleS;
    const int interval = SocketServer::keepAliveIntervalS;
    const int probes = SocketServer::keepAliveProbes;
    // Unacknowledged data are given up after as long as the probes take.
    const unsigned int userTimeoutMs = (idle + interval * probes) * 1000u;
    ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(s, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

} // namespace

// The constructor only records settings; no socket is opened and no thread runs until start.
SocketServer::SocketServer(const char* service, const char* protocol, NewConnCallBack* callBack,
                           int maxIdle, uint32_t bindAddress)
    : acceptThread_(this, &SocketServer::socketServer),
      idleThread_(this, &SocketServer::idleTimeSpy), service_(service), protocol_(protocol),
      bindAddress_(bindAddress), maxIdle_(maxIdle), callBack_(callBack)
{
}

SocketServer::~SocketServer()
{
    stop();
    // quitIdle_ is set before the post, so the woken idle thread sees it and leaves its loop.
    quitIdle_ = true;
    wakeUp_.post();
    idleThread_.kill();
}

void SocketServer::start()
{
    raiseDescriptorLimit();
    // An accept thread that has ended, whether by stop or by a fatal error, is started again on
    // the next start.
    if (!acceptThread_.isRunning())
    {
        if (acceptThread_.threadId() != 0)
            acceptThread_.kill(); // join a thread that ended on its own
        try
        {
            // A socket that was bound by an earlier run cannot bind again.
            if (bound_)
                soClose();
            soOpen();
            bound_ = false;
            quitAccept_ = false;
            acceptStop_.reset();
            acceptThread_.start(nullptr, stackSize, 1);
        }
        catch (const SocketError& e)
        {
            // If opening fails, the accept thread is not started, but the idle thread below is
            // started all the same.
            report("SocketServer::threadFct exception (rc=%d)\n", e.code());
        }
    }
    if (!idleThread_.isRunning())
    {
        quitIdle_ = false;
        idleThread_.start(nullptr, stackSize, 1);
    }
}

void SocketServer::stop()
{
    // The accept thread ends before the workers are destroyed, so no new worker is added while the
    // list is emptied.
    wakeUp_.post();
    endAcceptThread();
    destroyWorkerList();
}

void SocketServer::endAcceptThread()
{
    // The post cuts short a bind retry or a shortage pause in the accept thread.
    quitAccept_ = true;
    acceptStop_.post();
    // Shut down until the thread has left: a shutdown before its listen is lost.
    while (acceptThread_.isRunning())
    {
        soShutdown();
        acceptThread_.wait(50);
    }
    acceptThread_.kill();
    try
    {
        soClose();
    }
    catch (const SocketError&)
    {
    }
    // Once these are reset, waitListening blocks until a later start is listening again.
    listening_.reset();
    port_ = 0;
}

bool SocketServer::waitListening(uint32_t ms)
{
    // Returns whether listening_ was posted within ms.
    return listening_.wait(ms);
}

int SocketServer::workerCount()
{
    std::lock_guard<std::mutex> guard(listLock_);
    return static_cast<int>(workers_.size());
}

void SocketServer::socketServer(void*)
{
    // Binding is retried every bindRetryMs until it succeeds; acceptStop_.wait returns true when
    // stop asked the thread to quit. serve returns only on stop or on a fatal error, so the loop
    // ends after it.
    while (!quitAccept_)
    {
        try
        {
            int port = 0;
            // The service is resolved on each try, so a failed lookup is retried as well.
            soServicePort(service_.text(), protocol_.text(), &port);
            soBind(static_cast<uint16_t>(port), bindAddress_);
            bound_ = true;
            serve();
            break;
        }
        catch (const SocketError& e)
        {
            report("SocketServer::socketServer:: Bind Error rc=%d\n", e.code());
            if (acceptStop_.wait(bindRetryMs))
                break;
        }
    }
    listening_.reset();
    port_ = 0;
}

void SocketServer::serve()
{
    try
    {
        soListen(listenBacklog);
        int port = 0;
        // The port is read back from the socket, so with service "0" port_ gives the port the
        // kernel chose.
        soPortNr(&port);
        port_ = port;
    }
    catch (const SocketError& e)
    {
        // If listen fails, listening_ is never posted, and the workers are destroyed.
        fail(e.code());
        return;
    }
    listening_.post();
    bool noDescriptors = false; // in a shortage, said once when it starts and ends
    while (!quitAccept_)
    {
        int s = noSocket;
        // The loop continues on again, ends on end, and on connection receives the new descriptor
        // in s.
        const Accepted next = acceptNext(s, noDescriptors);
        if (next == Accepted::again)
            continue;
        if (next == Accepted::end)
            return;
        uint32_t ip = soClientIp();
        // quitAccept_ is tested again so that a connection accepted during stop is refused instead
        // of being handed to a worker.
        if (!quitAccept_ && callBack_->acceptConnection(ip))
            handOver(s, ip);
        else if (!refuse(s, ip))
            return;
    }
}

// Called on errors that end accepting: it logs the error and destroys every worker.
void SocketServer::fail(int code)
{
    report("SocketServer::threadFct exception (rc=%d)\n", code);
    destroyWorkerList();
}

SocketServer::Accepted SocketServer::acceptNext(int& s, bool& noDescriptors)
{
    try
    {
        // While descriptors are short, the loop accepts only once spareDescriptors more are
        // available, or when a connection is pending after a wait of up to acceptPauseMs.
        if (noDescriptors)
        {
            if (haveSpareDescriptors(soHandle()))
            {
                std::printf("SocketServer::socketServer:: accepting again\n");
                std::fflush(stdout);
                noDescriptors = false;
            }
            else if (!soReadable(acceptPauseMs))
            {
                wakeUp_.post(); // ended workers hold descriptors until a pass
                return Accepted::again;
            }
        }
        soAccept(&s);
        return Accepted::connection;
    }
    catch (const SocketError& e)
    {
        // Once stop is under way, errors such as those caused by its shutdown end the loop without
        // a message.
        if (quitAccept_)
            return Accepted::end;
        if (isPassing(e.code()))
            return Accepted::again;
        if (isShortage(e.code()))
        {
            // Only EMFILE and ENFILE switch to the spare-descriptor check; ENOBUFS and ENOMEM only
            // pause.
            if (isOutOfDescriptors(e.code()) && !noDescriptors)
            {
                noDescriptors = true;
                report("SocketServer::socketServer:: no descriptor to accept (rc=%d)\n", e.code());
            }
            wakeUp_.post();
            acceptStop_.wait(acceptPauseMs);
            return Accepted::again;
        }
        fail(e.code());
        return Accepted::end;
    }
}

void SocketServer::handOver(int s, uint32_t ip)
{
    keepAlive(s);
    void* worker = nullptr;
    try
    {
        // createWorker receives the descriptor. A null result leaves nothing in the list, and the
        // worker's address is its key, so live workers never share a key.
        worker = callBack_->createWorker(s, ip);
        if (worker)
        {
            std::lock_guard<std::mutex> guard(listLock_);
            workers_.add(reinterpret_cast<uintptr_t>(worker), worker);
        }
    }
    catch (const SocketError& e)
    {
        report("SocketServer::createWorker exception (rc=%d)\n", e.code());
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory: this connection is not served, the next ones may be.
        report("SocketServer::createWorker exception (rc=%d)\n", ENOMEM);
        if (worker)
            callBack_->destroyWorker(worker); // no room in the list
    }
}

bool SocketServer::refuse(int s, uint32_t ip)
{
    try
    {
        // Closing through Socket resets the handle before close, so the destructor does not close
        // it a second time. If Record cannot be allocated, s is closed directly.
        Socket refused(s, ip);
        refused.soClose();
    }
    catch (const SocketError& e)
    {
        fail(e.code());
        return false;
    }
    catch (const std::bad_alloc&)
    {
        ::close(s);
    }
    return true;
}

void SocketServer::idleTimeSpy(void*)
{
    // Each round runs a pass, then waits idlePassMs or until wakeUp_ is posted. A post during a
    // pass leaves the event set, so another pass follows at once.
    while (!quitIdle_)
    {
        cleanupWorkerList();
        // Checked again so that the destructor does not wait up to idlePassMs.
        if (quitIdle_)
            break;
        wakeUp_.wait(idlePassMs);
        wakeUp_.reset();
    }
}

void SocketServer::cleanupWorkerList()
{
    // passLock_ is held for the whole pass, so destroyWorkerList cannot destroy a worker the
    // callback is still being asked about.
    std::lock_guard<std::mutex> pass(passLock_);
    try
    {
        {
            std::lock_guard<std::mutex> guard(listLock_);
            passed_.clear();
            // The list is copied under listLock_, so the callbacks below run without it and the
            // accept thread can add workers in the meantime.
            workers_.elements(passed_);
        }
    }
    catch (const std::bad_alloc&)
    {
        return; // the next pass tries again
    }
    // Only a pass or destroyWorkerList destroys a listed worker: those copied
    // stay valid while the callback is asked about them.
    std::erase_if(passed_,
                  [&](void* worker)
                  {
                      // passed_ keeps only the workers to destroy: dead ones, and those whose
                      // idleTime exceeds a nonzero maxIdle_. With maxIdle_ 300, a worker idle for
                      // 301 goes and one idle for 300 stays; a maxIdle_ of 0 turns the idle check
                      // off.
                      return callBack_->isWorkerAlive(worker) &&
                             !(maxIdle_ != 0 && callBack_->idleTime(worker) > maxIdle_);
                  });
    {
        // Workers leave the list before they are destroyed, so no other path can reach them.
        std::lock_guard<std::mutex> guard(listLock_);
        for (void* worker : passed_)
            workers_.del(reinterpret_cast<uintptr_t>(worker));
    }
    for (void* worker : passed_)
        callBack_->destroyWorker(worker);
    passed_.clear();
}

void SocketServer::destroyWorkerList()
{
    std::lock_guard<std::mutex> pass(passLock_);
    // Workers are taken one at a time, and listLock_ is released before destroyWorker; a firstId
    // of 0 ends the loop.
    for (;;)
    {
        void* worker = nullptr;
        {
            std::lock_guard<std::mutex> guard(listLock_);
            const uintptr_t id = workers_.firstId();
            if (id == 0)
                break;
            worker = workers_.element(id);
            workers_.del(id);
        }
        callBack_->destroyWorker(worker);
    }
}
