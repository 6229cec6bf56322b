// The client side of the remote serial service: the com_ operations on a
// port of another machine. The address is "host:service:port name". The
// wait for a reply's first byte has no limit, its rest is bounded as
// ComsJob::getMsg says. A reply whose length is above ComsJob::maxLength
// gives EMSGSIZE and closes the connection (the client is then idle). When
// memory runs out an operation throws std::bad_alloc rather than send a
// message that is not whole or report a reply it could not hold; out of
// memory during a reply, the connection is closed too.
#pragma once
#include <plinth/DirAdod.hpp>
#include <plinth/socketc.hpp>

class ComsClient : public Socket
{
public:
    ComsClient(); // opens a socket; SocketError(fctOpen) passes on
    ~ComsClient();
    ComsClient(const ComsClient&) = delete;
    ComsClient& operator=(const ComsClient&) = delete;

    ComsRc comOpen(const IString& address);
    ComsRc comClose();
    ComsRc comFlushIn();
    ComsRc comFlushOut();
    ComsRc comPut(unsigned char byte);
    ComsRc comGet(unsigned char& byte);
    ComsRc comConfig(const COM_CONFIG& config);
    // Data above ComsJob::maxLength are refused with EMSGSIZE, nothing sent.
    ComsRc comWrite(const IBuffer0& data);
    // Reads at most ComsJob::maxLength bytes, whatever the count.
    ComsRc comRead(IBuffer0& data, uint32_t count, uint32_t timeout);

    bool isConnected() const { return connected_; }
    bool isPortOpen() const { return open_; }

protected:
    ComsRc connect(const IString& host, const IString& service);
    bool disconnect();
    void term();
    void handleError(SocketError error);
    bool xchgMsg(ComsJob::ComsMsg& message);

private:
    // Sends the request when the port is open; the reply takes its place.
    ComsRc exchange(ComsJob::ComsMsg& message);
    // xchgMsg's outcome as a result: the reply's, or the client's own code.
    ComsRc xchgResult(ComsJob::ComsMsg& message);
    // Closes the connection without a word to the worker: idle.
    void dropConnection();

    bool connected_ = false;
    bool open_ = false;
};
