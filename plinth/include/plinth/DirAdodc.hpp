// The client side of the remote serial service: the com_ operations on a
// port of another machine. The address is "host:service:port name". When
// memory runs out an operation throws std::bad_alloc rather than send a
// message that is not whole.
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

    bool connected_ = false;
    bool open_ = false;
};
