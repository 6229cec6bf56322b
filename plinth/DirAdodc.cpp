/*
 * Client side of the serial-port protocol: ComsClient is itself the socket, connects to a worker,
 * sends one ComsMsg per call and maps the reply's rc to a ComsRc. connected_ tracks the TCP
 * connection and open_ the remote port, which needs a connection. Port operations go through
 * exchange, which answers comsNotOpen until comOpen has succeeded; closing the port also ends the
 * connection. A reply too long to accept, or one that cannot be held in memory, drops the
 * connection, since the stream is then out of step.
 */
#include <plinth/DirAdodc.hpp>

#include <plinth/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

ComsClient::ComsClient() = default;

ComsClient::~ComsClient()
{
    // term can throw bad_alloc while building or sending its messages; a destructor must not let
    // that escape, so the connection is just dropped.
    try
    {
        term();
    }
    catch (const std::bad_alloc&)
    {
        dropConnection();
    }
}

void ComsClient::handleError(SocketError error)
{
    char text[101] = {};
    // The text buffer keeps one byte for the terminator beyond the 100 passed.
    error_text(error.code(), text, 100);
    std::printf("ComsClient::Socket Error :%s\n", text);
    std::fflush(stdout);
}

bool ComsClient::xchgMsg(ComsJob::ComsMsg& message)
{
    if (!ComsJob::putMsg(*this, message))
        return false;
    try
    {
        // overlongLeft leaves an oversized reply's data unread; xchgResult then drops the
        // connection.
        return ComsJob::getMsg(*this, message, ComsJob::maxLength(), ComsJob::overlongLeft);
    }
    catch (const std::bad_alloc&)
    {
        // A reply that could not be held leaves the connection out of step.
        dropConnection();
        throw;
    }
}

ComsRc ComsClient::xchgResult(ComsJob::ComsMsg& message)
{
    try
    {
        // A false from xchgMsg (not sent, or header or data cut short) becomes comsXchgFailed;
        // otherwise the worker's rc is returned as it is.
        return xchgMsg(message) ? static_cast<ComsRc>(message.hdr.rc) : comsXchgFailed;
    }
    catch (const SocketError& e)
    {
        handleError(e);
        if (e.code() != EMSGSIZE)
            return comsXchgFailed;
        // The reply's data are still to come: the connection is out of step.
        dropConnection();
        // EMSGSIZE comes back as a ComsRc value, so the caller can tell a too-long reply from
        // other failures.
        return static_cast<ComsRc>(EMSGSIZE);
    }
}

void ComsClient::dropConnection()
{
    // Both flags are cleared first so the client counts as closed even if soClose throws; that
    // error is swallowed.
    connected_ = false;
    open_ = false;
    try
    {
        soClose();
    }
    catch (const SocketError&)
    {
    }
}

ComsRc ComsClient::connect(const IString& host, const IString& service)
{
    // The present connection is kept; a second connect, such as the one inside comOpen, changes
    // nothing.
    if (connected_)
        return comsAlreadyConnected;
    try
    {
        soOpen();
        soConnect(host.text(), service.text(), "tcp");
        connected_ = true;
        return comsOk;
    }
    catch (const SocketError& e)
    {
        handleError(e);
        dropConnection(); // a socket that failed to connect cannot be used again
        return comsNotConnected;
    }
}

bool ComsClient::disconnect()
{
    if (!connected_)
        return true;
    // Cleared before the exchange so that a failing term request still leaves the client
    // disconnected.
    connected_ = false;
    bool ok = false;
    try
    {
        ComsJob::ComsMsg m = ComsJob::comTerm();
        ok = xchgMsg(m);
    }
    catch (const SocketError& e)
    {
        handleError(e);
    }
    catch (const std::bad_alloc&)
    {
        // No term request: the worker ends when the connection closes.
    }
    try
    {
        soClose();
    }
    catch (const SocketError& e)
    {
        handleError(e);
        ok = false;
    }
    // True only when the term reply came back and the socket closed without error.
    return ok;
}

void ComsClient::term()
{
    comClose();
    disconnect();
}

ComsRc ComsClient::comOpen(const IString& address)
{
    // The address is read as host:service:port, its words 1, 2 and 3 split at ':'.
    ComsJob::ComsMsg m = ComsJob::comOpen(address.word(3, ":"));
    connect(address.word(1, ":"), address.word(2, ":"));
    // connect's own result is not used: an existing connection serves as well as a new one, so
    // only connected_ decides.
    if (!connected_)
        return comsNotConnected;
    if (open_)
        return comsAlreadyOpen;
    const ComsRc rc = xchgResult(m);
    if (rc == comsOk)
        open_ = true;
    return rc;
}

ComsRc ComsClient::exchange(ComsJob::ComsMsg& message)
{
    return open_ ? xchgResult(message) : comsNotOpen;
}

ComsRc ComsClient::comClose()
{
    ComsJob::ComsMsg m = ComsJob::comClose();
    ComsRc rc = comsNotOpen;
    if (open_)
    {
        // open_ is cleared before the request so the port counts as closed whatever the reply.
        open_ = false;
        rc = xchgResult(m);
    }
    // The connection is ended in every case, even when no port was open.
    disconnect();
    return rc;
}

ComsRc ComsClient::comFlushIn()
{
    ComsJob::ComsMsg m = ComsJob::comFlushIn();
    return exchange(m);
}

ComsRc ComsClient::comFlushOut()
{
    ComsJob::ComsMsg m = ComsJob::comFlushOut();
    return exchange(m);
}

ComsRc ComsClient::comPut(unsigned char byte)
{
    ComsJob::ComsMsg m = ComsJob::comPut(byte);
    return exchange(m);
}

ComsRc ComsClient::comGet(unsigned char& byte)
{
    ComsJob::ComsMsg m = ComsJob::comGet();
    ComsRc rc = exchange(m);
    if (rc == comsOk)
    {
        if (m.data.dataSize() < 1)
            return comsXchgFailed; // a reply without its byte
        byte = static_cast<unsigned char>(m.data.contents()[0]);
    }
    return rc;
}

ComsRc ComsClient::comConfig(const COM_CONFIG& config)
{
    ComsJob::ComsMsg m = ComsJob::comConfig(config);
    return exchange(m);
}

ComsRc ComsClient::comWrite(const IBuffer0& data)
{
    // Checked only while open, so a closed client still gets comsNotOpen; the limit is the same
    // maxLength that getMsg applies by default.
    if (open_ && data.dataSize() > ComsJob::maxLength())
        return static_cast<ComsRc>(EMSGSIZE); // the worker would refuse it too
    ComsJob::ComsMsg m = ComsJob::comWrite(data);
    return exchange(m);
}

ComsRc ComsClient::comRead(IBuffer0& data, uint32_t count, uint32_t timeout)
{
    // No more than a reply may carry.
    ComsJob::ComsMsg m = ComsJob::comRead(std::min(count, ComsJob::maxLength()), timeout);
    ComsRc rc = exchange(m);
    if (rc == comsOk)
        data = std::move(m.data); // empty for a reply without data
    return rc;
}
