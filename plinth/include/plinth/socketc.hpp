// One IPv4 TCP stream socket. Every failure throws SocketError; results are
// 0 on success. Addresses are 32-bit IPv4 addresses in network byte order as
// they lie in memory (the first group of the dotted text in the lowest byte);
// ports are in host order.
#pragma once
#include <cstdint>

class IBuffer0;
class IString;

enum SocketFct : uint8_t
{
    fctConnect = 1,
    fctBind = 2,
    fctListen = 3,
    fctAccept = 4,
    fctSend = 5,
    fctReceive = 6,
    fctPeerClosed = 7,
    fctClose = 8,
    fctOpen = 9,
    fctIpAddr = 10,
    fctPortNr = 11,
    fctHostName = 12,
    fctHostAddr = 13,
};

class SocketError
{
public:
    SocketError(int code, SocketFct function) : code_(code), function_(function) {}
    int code() const { return code_; }
    SocketFct function() const { return function_; }

private:
    int code_;
    SocketFct function_;
};

class Socket
{
public:
    static constexpr int noSocket = -1;
    // 127.0.0.1 and 0.0.0.0 in the address convention above.
    static constexpr uint32_t loopbackAddress = 0x0100007Fu;
    static constexpr uint32_t anyAddress = 0u;

    Socket();                              // opens a socket; throws fctOpen
    Socket(int socket, uint32_t clientIp); // wraps an accepted socket
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int soOpen();
    int soClose();
    int soConnect(const char* host, const char* service, const char* protocol);
    int soConnect(uint32_t address, uint16_t port);
    int soBind(const char* service, const char* protocol);
    int soBind(uint16_t port);
    int soBind(uint16_t port, uint32_t address);
    int soListen(int backlog = 1);
    int soAccept(int* socket);
    uint32_t soReceive(void* buffer, uint32_t* length);
    uint32_t soReceive(IBuffer0& buffer);
    uint32_t soReceive(IBuffer0& buffer, uint32_t count, uint32_t timeout);
    // Waits up to ms for bytes to receive (or the end of the connection);
    // true when a receive would not wait. A failing wait throws fctReceive.
    bool soReadable(uint32_t ms);
    uint32_t soSend(const void* data, uint32_t count);
    uint32_t soSend(const IBuffer0& data);
    // Wakes a thread blocked in accept or receive on this socket; never throws.
    void soShutdown();

    uint32_t soClientIp() const;
    uint32_t soRemoteIp();
    int soHostAddr(uint32_t* address);
    int soPortNr(int* port);
    // The system socket, noSocket when none is open.
    int soHandle() const;

    // Service name in the service database; digits are not a name.
    static int soPortNr(const char* service, const char* protocol, int* port);
    // A service name, or a port written in decimal (0 to 65535).
    static int soServicePort(const char* service, const char* protocol, int* port);
    static int soIpAddr(const char* host, uint32_t* address);
    static int soHostName(char* buffer, uint32_t size);
    static int soIsIpAddr(const char* text);
    // All bits set for a text that is not an address.
    static uint32_t soTextToIpAddr(const char* text);
    static IString soIpAddrToText(uint32_t address);

private:
    struct Record
    {
        int handle = noSocket;
        bool started = false;
        uint32_t clientIp = 0;
    };
    Record* rec_;
};
