#include <plinth/sserver.hpp>

#include <cerrno>
#include <cstdio>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

void report(const char* format, int rc)
{
    std::printf(format, rc);
    std::fflush(stdout);
}

// Accept errors that Linux reports for a passing reason: accept again.
bool isPassing(int code)
{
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
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max)
    {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

} // namespace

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
    quitIdle_ = true;
    wakeUp_.post();
    idleThread_.kill();
}

void SocketServer::start()
{
    raiseDescriptorLimit();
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
    wakeUp_.post();
    endAcceptThread();
    destroyWorkerList();
}

void SocketServer::endAcceptThread()
{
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
    listening_.reset();
    port_ = 0;
}

bool SocketServer::waitListening(uint32_t ms)
{
    return listening_.wait(ms);
}

int SocketServer::workerCount()
{
    std::lock_guard<std::mutex> guard(listLock_);
    int n = 0;
    for (uintptr_t id = workers_.firstId(); id != 0; id = workers_.nextId(id))
        ++n;
    return n;
}

void SocketServer::socketServer(void*)
{
    while (!quitAccept_)
    {
        try
        {
            int port = 0;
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
        soPortNr(&port);
        port_ = port;
    }
    catch (const SocketError& e)
    {
        report("SocketServer::threadFct exception (rc=%d)\n", e.code());
        destroyWorkerList();
        return;
    }
    listening_.post();
    bool noDescriptors = false; // said once until a connection is accepted again
    while (!quitAccept_)
    {
        int s = noSocket;
        try
        {
            soAccept(&s);
        }
        catch (const SocketError& e)
        {
            if (quitAccept_)
                break;
            if (isPassing(e.code()))
                continue;
            if (isShortage(e.code()))
            {
                if (isOutOfDescriptors(e.code()) && !noDescriptors)
                {
                    noDescriptors = true;
                    report("SocketServer::socketServer:: no descriptor to accept (rc=%d)\n",
                           e.code());
                }
                // Ended workers keep their descriptors until a pass removes them.
                cleanupWorkerList();
                acceptStop_.wait(acceptPauseMs);
                continue;
            }
            report("SocketServer::threadFct exception (rc=%d)\n", e.code());
            destroyWorkerList();
            return;
        }
        if (noDescriptors)
        {
            std::printf("SocketServer::socketServer:: accepting again\n");
            std::fflush(stdout);
            noDescriptors = false;
        }
        uint32_t ip = soClientIp();
        if (!quitAccept_ && callBack_->acceptConnection(ip))
        {
            std::lock_guard<std::mutex> guard(listLock_);
            void* worker = nullptr;
            try
            {
                worker = callBack_->createWorker(s, ip);
                if (worker)
                    workers_.add(reinterpret_cast<uintptr_t>(worker), worker);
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
            continue;
        }
        try
        {
            Socket refused(s, ip);
            refused.soClose();
        }
        catch (const SocketError& e)
        {
            report("SocketServer::threadFct exception (rc=%d)\n", e.code());
            destroyWorkerList();
            return;
        }
        catch (const std::bad_alloc&)
        {
            ::close(s);
        }
    }
}

void SocketServer::idleTimeSpy(void*)
{
    while (!quitIdle_)
    {
        cleanupWorkerList();
        if (quitIdle_)
            break;
        wakeUp_.wait(idlePassMs);
        wakeUp_.reset();
    }
}

void SocketServer::cleanupWorkerList()
{
    std::lock_guard<std::mutex> guard(listLock_);
    uintptr_t id = workers_.nextId(0);
    while (id != 0)
    {
        void* worker = workers_.element(id);
        bool drop = !callBack_->isWorkerAlive(worker) ||
                    (maxIdle_ != 0 && callBack_->idleTime(worker) > maxIdle_);
        if (drop)
        {
            workers_.del(id);
            callBack_->destroyWorker(worker);
            id = workers_.nextId(0);
        }
        else
            id = workers_.nextId(id);
    }
}

void SocketServer::destroyWorkerList()
{
    std::lock_guard<std::mutex> guard(listLock_);
    for (uintptr_t id = workers_.firstId(); id != 0; id = workers_.firstId())
    {
        callBack_->destroyWorker(workers_.element(id));
        workers_.del(id);
    }
}
