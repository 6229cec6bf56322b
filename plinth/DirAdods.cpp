/*
 * Server side of the serial-port protocol. ComsWorkerFactory accepts an address only inside an
 * allowed prefix and starts a ComsWorker on its own thread for each connection it creates.
 * threadFct loops: it reads one ComsMsg with getMsg, runs it on the connection's serial port
 * through Request and sends the altered message back as the reply. Port ties the serial handle to
 * the connection: it publishes the handle in portHandle_ for wakeUp, which shuts the socket and
 * cancels serial waits, and it closes the port however the worker leaves. ended_ is set only after
 * all of the thread's locals are gone, and isWorkerAlive reports it.
 */
#include <plinth/DirAdods.hpp>

#include <plinth/base_util.hpp>

#include "com_io_watch.hpp"
#include "whole_buffer.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fnmatch.h>
#include <new>
#include <unistd.h>
#include <vector>

namespace
{

// One line on standard output, flushed at once.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Bytes from the peer as printable text: '\\' and anything outside ' '..'~' escaped.
std::string escaped(const unsigned char* bytes, uint32_t count)
{
    std::string out;
    for (uint32_t i = 0; i < count; ++i)
    {
        unsigned char c = bytes[i];
        if (c == '\\')
            out += "\\\\";
        else if (c >= 0x20 && c <= 0x7E)
            out += static_cast<char>(c);
        else
        {
            // Five bytes hold the four characters of a \xNN escape and the terminator; a byte 0x0A
            // becomes \x0A.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// The port of one connection; closed when the worker leaves, in any way.
// Its handle is shown to the thread that stops the worker. Its waits watch
// the connection: they end once the peer is gone.
struct Port
{
    // shown refers to the worker's portHandle_, which wakeUp reads from another thread, so that
    // field must outlive the Port.
    Port(std::atomic<uint32_t>& shown, int connection) : shown(shown), connection(connection) {}
    ~Port() { close(); }
    void opened()
    {
        open = true;
        // The handle is published only after com_open succeeded, and the port's waits are tied to
        // the connection's socket.
        shown = handle;
        com_port::watchConnection(handle, connection);
    }
    int32_t close()
    {
        // A close of a port that is not open returns 0 and does nothing, so the destructor after
        // an explicit close is harmless.
        if (!open)
            return 0;
        open = false;
        shown = 0;
        return com_close(handle);
    }

    uint32_t handle = 0;
    bool open = false;
    std::atomic<uint32_t>& shown;
    const int connection;
};

// Size of the text that the hex dumps of the log lines are made into.
constexpr uint32_t dumpSize = 500;

// Runs one request on the port; the message becomes its reply.
class Request
{
public:
    // data_ and len_ are taken once from the request; run replaces msg.data only at its end, so
    // they stay valid while the command runs.
    Request(ComsJob::ComsMsg& msg, Port& port, int n, const ComsWorkerFactory& factory)
        : msg_(msg), port_(port), n_(n), factory_(factory),
          data_(reinterpret_cast<const unsigned char*>(msg.data.contents())), len_(msg.hdr.len)
    {
    }

    // Returns true for cmdTerm.
    bool run()
    {
        // rc stays 0 for cmdTerm.
        uint32_t rc = 0;
        IBuffer0 reply;
        bool term = false;
        switch (msg_.hdr.cmd)
        {
        case ComsJob::cmdOpen:
            rc = open();
            break;
        case ComsJob::cmdClose:
            logLine("[%06d] close port\n", n_);
            rc = static_cast<uint32_t>(port_.close());
            break;
        case ComsJob::cmdFlushIn:
            logLine("[%06d] flush input\n", n_);
            rc =
                port_.open ? static_cast<uint32_t>(com_flush_in_buffer(port_.handle)) : comsNotOpen;
            break;
        case ComsJob::cmdFlushOut:
            logLine("[%06d] flush output\n", n_);
            rc = port_.open ? static_cast<uint32_t>(com_flush_out_buffer(port_.handle))
                            : comsNotOpen;
            break;
        case ComsJob::cmdPut:
            rc = put();
            break;
        case ComsJob::cmdGet:
            rc = get(reply);
            break;
        case ComsJob::cmdConfig:
            logLine("[%06d] config port\n", n_);
            rc = config();
            break;
        case ComsJob::cmdRead:
            rc = read(reply);
            break;
        case ComsJob::cmdWrite:
            rc = write();
            break;
        case ComsJob::cmdTerm:
            logLine("[%06d] terminate\n", n_);
            term = true;
            break;
        default:
            logLine("[%06d] unimplemented %d\n", n_, msg_.hdr.cmd);
            rc = comsUnimplemented;
            break;
        }
        // The reply reuses the request's header with rc and len replaced; len always matches the
        // data now attached.
        msg_.hdr.rc = rc;
        msg_.hdr.len = reply.dataSize();
        msg_.data = std::move(reply);
        return term;
    }

private:
    uint32_t open()
    {
        logLine("[%06d] open port %s\n", n_, escaped(data_, len_).c_str());
        // Opening an already open port succeeds without reopening and keeps the first device.
        if (port_.open)
            return 0;
        // A null data pointer gives an empty name, which is refused below.
        std::string name(reinterpret_cast<const char*>(data_), data_ ? len_ : 0);
        // Embedded NULs are refused so that the name matched against the device patterns is the
        // same one com_open receives through c_str().
        if (name.empty() || name.find('\0') != std::string::npos)
            return EINVAL;
        if (!factory_.deviceAllowed(name))
            return EACCES;
        int32_t rc = com_open(name.c_str(), &port_.handle, ComsWorker::openFlags);
        if (rc == 0)
            port_.opened();
        return static_cast<uint32_t>(rc);
    }

    uint32_t put()
    {
        if (!port_.open || len_ < 1)
        {
            logLine("[%06d] -->  byte FAILED\n", n_);
            // An open port with no byte to write gets EINVAL; a closed one gets comsNotOpen.
            return port_.open ? uint32_t(EINVAL) : uint32_t(comsNotOpen);
        }
        int32_t rc = com_put_byte(port_.handle, data_[0]);
        logLine("[%06d] -->  byte 0x%02X\n", n_, data_[0]);
        return static_cast<uint32_t>(rc);
    }

    uint32_t get(IBuffer0& reply)
    {
        if (!port_.open)
        {
            logLine("[%06d]  <-- byte FAILED\n", n_);
            return comsNotOpen;
        }
        uint8_t byte = 0;
        int32_t rc = com_get_byte(port_.handle, &byte);
        if (rc == 0)
        {
            // Only a successful get carries a byte; the client's comGet treats a reply without one
            // as a failed exchange.
            reply = plinth_detail::whole_buffer(&byte, 1);
            logLine("[%06d]  <-- byte 0x%02X\n", n_, byte);
        }
        return static_cast<uint32_t>(rc);
    }

    uint32_t config()
    {
        if (!port_.open)
            return comsNotOpen;
        // The request must hold a whole configuration block.
        if (len_ < ComsJob::configSize)
            return EINVAL;
        COM_CONFIG c = ComsJob::configFromBytes(data_);
        return static_cast<uint32_t>(com_set_config(port_.handle, &c));
    }

    uint32_t read(IBuffer0& reply)
    {
        if (!port_.open)
        {
            logLine("[%06d]  <-- data FAILED\n", n_);
            return comsNotOpen;
        }
        if (len_ < 4)
            return EINVAL;
        // The requested count is cut to the shared maximum, so a request for 1 MB under a 64 KB
        // maximum reads at most 64 KB.
        const uint32_t count = std::min(ComsJob::le32(data_), ComsJob::maxLength());
        // At least one byte, so buf.data() points at storage even for a count of zero.
        std::vector<unsigned char> buf(std::max<uint32_t>(count, 1));
        uint32_t got = count;
        int32_t rc = com_read(port_.handle, buf.data(), &got);
        if (rc == 0)
        {
            // got is clamped again in case com_read reports more than it was asked for.
            got = std::min(got, count);
            reply = plinth_detail::whole_buffer(buf.data(), got);
            char dump[dumpSize];
            // 30 bytes to a line, continuation lines indented 20 spaces, cut to fit dumpSize.
            hex_dump(buf.data(), got, dump, dumpSize, 30, 20);
            logLine("[%06d]  <-- data (%d) %s\n", n_, static_cast<int>(got), dump);
        }
        return static_cast<uint32_t>(rc);
    }

    uint32_t write()
    {
        if (!port_.open)
        {
            logLine("[%06d] -->  data FAILED\n", n_);
            return comsNotOpen;
        }
        char dump[dumpSize];
        hex_dump(data_, len_, dump, dumpSize, 25, 14);
        // Short writes are logged on one line; from 20 bytes on, the dump starts on the next line,
        // indented.
        if (len_ < 20)
            logLine("[%06d] -->  data (%d) %s\n", n_, static_cast<int>(len_), dump);
        else
            logLine("[%06d] -->  data (%d)\n              %s\n", n_, static_cast<int>(len_), dump);
        uint32_t count = len_;
        return static_cast<uint32_t>(com_write(port_.handle, data_, &count));
    }

    ComsJob::ComsMsg& msg_;
    Port& port_;
    int n_;
    const ComsWorkerFactory& factory_;
    const unsigned char* data_;
    uint32_t len_;
};

} // namespace

// A null factory means the static defaults, which live as long as the program.
ComsWorker::ComsWorker(int socket, uint32_t clientIp, const ComsWorkerFactory* factory)
    : Socket(socket, clientIp), factory_(factory ? *factory : ComsWorkerFactory::defaults())
{
}

ComsWorker::~ComsWorker()
{
    // The thread must be gone before the connection is (see wakeUp).
    kill();
}

void ComsWorker::wakeUp()
{
    // The receive fails, and a serial call that waits returns: the worker
    // leaves by its usual way out and closes its port.
    soShutdown();
    // portHandle_ is 0 while no port is open.
    com_cancel_io(portHandle_);
}

void ComsWorker::threadFct(void*)
{
    // Last, however the function is left.
    struct Ended
    {
        std::atomic<bool>& flag;
        ~Ended() { flag = true; }
    } ended{ended_};
    logLine("-- New DirAdod Worker\n");
    ComsJob::ComsMsg msg;
    // The port watches this connection's socket handle.
    Port port(portHandle_, soHandle());
    int n = 0;
    try
    {
        for (;;)
        {
            bool term = false;
            bool whole = false;
            try
            {
                whole = ComsJob::getMsg(*this, msg);
            }
            catch (const SocketError& e)
            {
                // Only EMSGSIZE is survived; any other socket error ends the loop through the
                // outer handler.
                if (e.code() != EMSGSIZE)
                    throw;
                // Too long: its data were dropped, and the connection goes on.
                logLine("[%06d] refused: %u data bytes\n", ++n, msg.hdr.len);
                // getMsg left the header in msg and cleared its data, so the refusal echoes the
                // request with rc EMSGSIZE and no data.
                msg.hdr.rc = EMSGSIZE;
                msg.hdr.len = 0;
                ComsJob::putMsg(*this, msg);
                continue;
            }
            // A header without all of its data gets no answer; the thread pauses briefly and then
            // reads the next header.
            if (!whole)
                yield_thread(10);
            else
            {
                term = Request(msg, port, ++n, factory_).run();
                // The port's wait ended as the connection did (or as the
                // worker is stopped): nobody is left to answer.
                if (msg.hdr.rc == ECANCELED)
                    throw SocketError(ECANCELED, fctReceive);
                ComsJob::putMsg(*this, msg);
            }
            if (term)
            {
                logLine("-- Terminate DirAdod Worker\n");
                break;
            }
        }
    }
    catch (const SocketError&)
    {
        logLine("-- Exit DirAdod Worker\n");
    }
    catch (const std::bad_alloc&)
    {
        // This connection cannot be served; the others go on.
        logLine("-- Exit DirAdod Worker: out of memory\n");
    }
    // Reached on every way out of the loop: term, socket error or out of memory.
    port.close();
    soShutdown(); // the peer sees the end at once
}

void* ComsWorkerFactory::createWorker(int socket, uint32_t ip)
{
    ComsWorker* worker = nullptr;
    try
    {
        worker = new ComsWorker(socket, ip, this);
    }
    catch (const std::bad_alloc&)
    {
        ::close(socket);
        logLine("ComsWorkerFactory::createWorker no worker (rc=%d)\n", ENOMEM);
        return nullptr;
    }
    // No pause after the start: the next connection is accepted at once.
    if (worker->start(nullptr, ComsWorker::stackSize, Thread::waitNoPause) == 0)
    {
        // The client learns at once: its connection closes.
        delete worker;
        logLine("ComsWorkerFactory::createWorker no worker (rc=%d)\n", EAGAIN);
        return nullptr;
    }
    return worker;
}

void ComsWorkerFactory::destroyWorker(void* worker)
{
    delete static_cast<ComsWorker*>(worker);
}

bool ComsWorkerFactory::isWorkerAlive(void* worker)
{
    // Alive until threadFct's Ended guard has run.
    return !static_cast<ComsWorker*>(worker)->hasEnded();
}

bool ComsWorkerFactory::acceptConnection(uint32_t ip)
{
    for (const Peer& p : settings_.allowedPeers)
    {
        // The prefix is clamped to 0..32, and 0 is handled apart because a shift by 32 is
        // undefined.
        const int bits = std::clamp(p.prefix, 0, 32);
        const uint32_t hostMask = bits == 0 ? 0u : ~0u << (32 - bits);
        // Addresses lie in network byte order: the first group in the lowest byte.
        uint32_t mask = 0;
        // For a /24, hostMask 0xFFFFFF00 becomes mask 0x00FFFFFF, which keeps the first three
        // groups of the address; a /0 entry accepts every address.
        for (int i = 0; i < 4; ++i)
            mask |= ((hostMask >> (24 - 8 * i)) & 0xFFu) << (8 * i);
        if ((ip & mask) == (p.address & mask))
            return true;
    }
    // An empty list accepts no address.
    return false;
}

int ComsWorkerFactory::idleTime(void*)
{
    return 0;
}

bool ComsWorkerFactory::deviceAllowed(const std::string& name) const
{
    for (const std::string& pattern : settings_.devicePatterns)
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0)
            return true;
    return false;
}

std::vector<std::string> ComsWorkerFactory::defaultDevicePatterns()
{
    // com7 and COM123 match, COM0 and COM1000 do not; the tty patterns need a digit right after
    // their prefix.
    return {"[cC][oO][mM][1-9]", "[cC][oO][mM][1-9][0-9]", "[cC][oO][mM][1-9][0-9][0-9]",
            "/dev/ttyS[0-9]*",   "/dev/ttyUSB[0-9]*",      "/dev/ttyACM[0-9]*",
            "/dev/ttyAMA[0-9]*", "/dev/rfcomm[0-9]*",      "/dev/serial/by-id/*"};
}

const ComsWorkerFactory& ComsWorkerFactory::defaults()
{
    // Built on first use; a local static is initialised once even when several threads call.
    static const ComsWorkerFactory factory;
    return factory;
}
