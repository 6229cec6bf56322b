#include <plinth/DirAdodc.hpp>

#include <plinth/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>

ComsClient::ComsClient() = default;

ComsClient::~ComsClient()
{
    term();
}

void ComsClient::handleError(SocketError error)
{
    char text[101] = {};
    error_text(error.code(), text, 100);
    std::printf("ComsClient::Socket Error :%s\n", text);
    std::fflush(stdout);
}

bool ComsClient::xchgMsg(ComsJob::ComsMsg& message)
{
    return ComsJob::putMsg(*this, message) && ComsJob::getMsg(*this, message);
}

ComsRc ComsClient::connect(const IString& host, const IString& service)
{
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
        // A socket that failed to connect cannot be used again.
        try
        {
            soClose();
        }
        catch (const SocketError&)
        {
        }
        return comsNotConnected;
    }
}

bool ComsClient::disconnect()
{
    if (!connected_)
        return true;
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
    try
    {
        soClose();
    }
    catch (const SocketError& e)
    {
        handleError(e);
        ok = false;
    }
    return ok;
}

void ComsClient::term()
{
    comClose();
    disconnect();
}

ComsRc ComsClient::comOpen(const IString& address)
{
    ComsJob::ComsMsg m = ComsJob::comOpen(address.word(3, ":"));
    connect(address.word(1, ":"), address.word(2, ":"));
    if (!connected_)
        return comsNotConnected;
    if (open_)
        return comsAlreadyOpen;
    try
    {
        if (!xchgMsg(m))
            return comsXchgFailed;
    }
    catch (const SocketError& e)
    {
        handleError(e);
        return comsXchgFailed;
    }
    if (m.hdr.rc == comsOk)
        open_ = true;
    return static_cast<ComsRc>(m.hdr.rc);
}

ComsRc ComsClient::exchange(ComsJob::ComsMsg& message)
{
    if (!open_)
        return comsNotOpen;
    try
    {
        if (!xchgMsg(message))
            return comsXchgFailed;
    }
    catch (const SocketError& e)
    {
        handleError(e);
        return comsXchgFailed;
    }
    return static_cast<ComsRc>(message.hdr.rc);
}

ComsRc ComsClient::comClose()
{
    ComsJob::ComsMsg m = ComsJob::comClose();
    ComsRc rc = comsNotOpen;
    if (open_)
    {
        open_ = false;
        try
        {
            rc = xchgMsg(m) ? static_cast<ComsRc>(m.hdr.rc) : comsXchgFailed;
        }
        catch (const SocketError& e)
        {
            handleError(e);
            rc = comsXchgFailed;
        }
    }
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
        data = m.data; // empty for a reply without data
    return rc;
}
