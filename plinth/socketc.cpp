/*
 * Wraps a Linux IPv4 TCP socket in Socket, whose rec_ Record holds the descriptor, the peer
 * address from the last accept and whether sock_init succeeded. Most failing calls become a
 * SocketError that carries an error code and a function tag; lastError puts -1 in place of an
 * errno of 0. Hosts and services given as text are resolved by soIpAddr and soServicePort before
 * connect or bind: dotted quads and digit strings are parsed here, and other names go to
 * getaddrinfo and getservbyname_r. Addresses travel as the uint32_t stored in sin_addr.s_addr,
 * while ports stay in host order until inetAddress applies htons. Accept, receive, send and poll
 * are retried on EINTR through kt_posix::retryEintr.
 */
#include <plinth/socketc.hpp>

#include <plinth/ibuffer0.hpp>
#include <plinth/istring.hpp>
#include <plinth/socket.hpp>

#include <posix/Eintr.hpp>

#include "whole_buffer.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

// The system's last error, or -1 when it reports none.
int lastError()
{
    int e = sock_errno();
    return e != 0 ? e : -1;
}

// Reads errno at throw time, so it must be called straight after the failing call, before anything
// else can change errno.
[[noreturn]] void fail(SocketFct fct)
{
    throw SocketError(lastError(), fct);
}

// Cut to 32 bits, the value wraps about every 49.7 days, but unsigned differences such as tickMs()
// - start stay right across a wrap for spans below 2^32 ms.
uint32_t tickMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

sockaddr_in inetAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    return sa;
}

// Value of a group of decimal digits, or -1 when it is above 255.
int groupValue(const IString& group)
{
    // Returns as soon as the value passes 255, so a long digit run cannot overflow int: "256" goes
    // 2, 25, 256 and gives -1. It does not check the characters itself; callers test isDigits
    // first.
    int v = 0;
    for (const char* p = group.text(); *p; ++p)
    {
        v = v * 10 + (*p - '0');
        if (v > 255)
            return -1;
    }
    return v;
}

} // namespace

// The constructor opens a socket at once. If soOpen throws, no destructor runs, so rec_ is freed
// here before the exception goes on.
Socket::Socket() : rec_(new Record)
{
    try
    {
        soOpen();
    }
    catch (...)
    {
        delete rec_;
        throw;
    }
}

// Adopts a descriptor that is already open, such as one from soAccept. It does not call sock_init,
// and the destructor will close the descriptor.
Socket::Socket(int socket, uint32_t clientIp) : rec_(new Record)
{
    rec_->handle = socket;
    rec_->clientIp = clientIp;
}

// SocketError from the close is swallowed so that destruction never throws; sock_clean pairs only
// with a sock_init that succeeded for this object.
Socket::~Socket()
{
    try
    {
        soClose();
        if (rec_->started)
            sock_clean();
    }
    catch (const SocketError&)
    {
    }
    delete rec_;
}

int Socket::soOpen()
{
    // While a descriptor is held, a second open does nothing.
    if (rec_->handle != noSocket)
        return 0;
    if (sock_init() != 0)
    {
        rec_->started = false;
        fail(fctOpen);
    }
    rec_->started = true;
    // SOCK_CLOEXEC keeps the descriptor from being passed on to programs started through exec.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
    {
        rec_->handle = noSocket;
        fail(fctOpen);
    }
    rec_->handle = s;
    return 0;
}

int Socket::soClose()
{
    // With the handle reset before close, a second soClose or the destructor finds noSocket and
    // returns at once.
    if (rec_->handle == noSocket)
        return 0;
    int s = rec_->handle;
    // The descriptor is gone after close on Linux, even when close fails:
    // keeping it would close a stranger's descriptor later.
    rec_->handle = noSocket;
    if (soclose(s) != 0)
        fail(fctClose);
    return 0;
}

int Socket::soConnect(const char* host, const char* service, const char* protocol)
{
    // Host and service are both resolved before connect, and either one throws before any
    // connection is tried. Ports from either path fit in 16 bits.
    uint32_t address = 0;
    int port = 0;
    soIpAddr(host, &address);
    soServicePort(service, protocol, &port);
    return soConnect(address, static_cast<uint16_t>(port));
}

int Socket::soConnect(uint32_t address, uint16_t port)
{
    sockaddr_in sa = inetAddress(address, port);
    if (::connect(rec_->handle, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return 0;
    // After EINTR the connect carries on in the kernel, and calling connect again would not report
    // its result. The code therefore polls for writability and then reads SO_ERROR, which holds
    // the final outcome.
    if (errno != EINTR)
        fail(fctConnect);
    // An interrupted connect goes on in the background: wait for its end.
    pollfd p{rec_->handle, POLLOUT, 0};
    if (kt_posix::retryEintr([&] { return ::poll(&p, 1, -1); }) < 0)
        fail(fctConnect);
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(rec_->handle, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        fail(fctConnect);
    // The error comes from SO_ERROR rather than errno, so it is thrown directly instead of through
    // fail.
    if (err != 0)
        throw SocketError(err, fctConnect);
    return 0;
}

int Socket::soBind(const char* service, const char* protocol)
{
    int port = 0;
    soServicePort(service, protocol, &port);
    return soBind(static_cast<uint16_t>(port));
}

int Socket::soBind(uint16_t port)
{
    return soBind(port, anyAddress);
}

int Socket::soBind(uint16_t port, uint32_t address)
{
    // The setsockopt result is ignored; if it fails, the only sign is a later bind error.
    int on = 1;
    // A listening socket must be able to bind again while old connections linger.
    ::setsockopt(rec_->handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = inetAddress(address, port);
    if (::bind(rec_->handle, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        fail(fctBind);
    return 0;
}

int Socket::soListen(int backlog)
{
    if (::listen(rec_->handle, backlog) != 0)
        fail(fctListen);
    return 0;
}

int Socket::soAccept(int* socket)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int s = kt_posix::retryEintr(
        [&]
        {
            // len is reset on each retry because accept4 overwrites it with the size of the
            // address it returns.
            len = sizeof sa;
            return ::accept4(rec_->handle, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        });
    if (s < 0)
        fail(fctAccept);
    *socket = s;
    // The peer address is stored on the listening socket's record, so soClientIp afterwards gives
    // the address of the last accepted peer.
    rec_->clientIp = sa.sin_addr.s_addr;
    return 0;
}

uint32_t Socket::soReceive(void* buffer, uint32_t* length)
{
    // A receive of nothing gives 0 bytes, as from a closed peer (Linux would wait).
    if (*length == 0)
        throw SocketError(-1, fctPeerClosed);
    const ssize_t n =
        kt_posix::retryEintr([&] { return ::recv(rec_->handle, buffer, *length, 0); });
    if (n < 0)
        fail(fctReceive);
    // A close is no error of the system's: errno holds an earlier call's.
    if (n == 0)
        throw SocketError(-1, fctPeerClosed);
    *length = static_cast<uint32_t>(n);
    return 0;
}

uint32_t Socket::soReceive(IBuffer0& buffer)
{
    // One recv of at most 100 bytes: the buffer gets whatever arrives first, which may be fewer.
    unsigned char scratch[100];
    uint32_t length = sizeof scratch;
    soReceive(scratch, &length);
    buffer = plinth_detail::whole_buffer(scratch, length);
    return 0;
}

uint32_t Socket::soReceive(IBuffer0& buffer, uint32_t count, uint32_t timeout)
{
    // Loops until count bytes have arrived or the timeout has passed. The clock restarts after the
    // first chunk, so the timeout counts from the first receive, and it is only checked between
    // blocking receives. Example with count 10 and timeout 50: 4 bytes arrive, then 3 bytes 60 ms
    // later; 60 > 50 ends the loop with 7 bytes. A count of 0 throws fctPeerClosed through the
    // zero-length rule.
    std::vector<unsigned char> scratch(count);
    uint32_t received = 0;
    bool first = true;
    uint32_t start = tickMs();
    for (;;)
    {
        uint32_t length = count - received;
        soReceive(scratch.data() + received, &length);
        received += length;
        if (received >= count)
            break;
        if (first)
        {
            first = false;
            start = tickMs();
        }
        if (tickMs() - start > timeout)
            break;
    }
    buffer = plinth_detail::whole_buffer(scratch.data(), received);
    return 0;
}

bool Socket::soReadable(uint32_t ms)
{
    pollfd p{rec_->handle, POLLIN, 0};
    // The time left is worked out again on each EINTR retry, so interruptions do not stretch the
    // total wait, and it is clamped to 0..INT32_MAX to fit poll's int. A result above 0 can also
    // mean POLLERR or POLLHUP, not only data.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const int n = kt_posix::retryEintr(
        [&]
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            return ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX)));
        });
    if (n < 0)
        fail(fctReceive);
    return n > 0;
}

uint32_t Socket::soSend(const void* data, uint32_t count)
{
    // send may write only part of the data, so the loop goes on until all is sent. The do-while
    // makes one send even when count is 0. MSG_NOSIGNAL turns a closed peer into an EPIPE error
    // instead of a SIGPIPE.
    const char* p = static_cast<const char*>(data);
    uint32_t left = count;
    do
    {
        const ssize_t n =
            kt_posix::retryEintr([&] { return ::send(rec_->handle, p, left, MSG_NOSIGNAL); });
        if (n < 0)
            fail(fctSend);
        p += n;
        left -= static_cast<uint32_t>(n);
    } while (left > 0);
    return 0;
}

uint32_t Socket::soSend(const IBuffer0& data)
{
    return soSend(data.contents(), data.dataSize());
}

void Socket::soShutdown()
{
    // The shutdown result is ignored. SocketServer::endAcceptThread uses this call to make its
    // accept thread leave a blocking call.
    if (rec_->handle != noSocket)
        ::shutdown(rec_->handle, SHUT_RDWR);
}

uint32_t Socket::soClientIp() const
{
    return rec_->clientIp;
}

int Socket::soHandle() const
{
    return rec_->handle;
}

// Asks the kernel for the connected peer, whereas soClientIp returns the address stored by the
// last accept.
uint32_t Socket::soRemoteIp()
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(rec_->handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        fail(fctIpAddr);
    return sa.sin_addr.s_addr;
}

int Socket::soHostAddr(uint32_t* address)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(rec_->handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        fail(fctHostAddr);
    *address = sa.sin_addr.s_addr;
    return 0;
}

int Socket::soPortNr(int* port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(rec_->handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        fail(fctPortNr);
    *port = ntohs(sa.sin_port);
    return 0;
}

int Socket::soPortNr(const char* service, const char* protocol, int* port)
{
    // errno is cleared so that a name that is simply not found, with rc 0 and found null, is
    // reported as -1 by lastError.
    errno = 0;
    if (!service || !*service)
        throw SocketError(-1, fctPortNr);
    servent se{};
    servent* found = nullptr;
    char scratch[1024];
    int rc = ::getservbyname_r(service, protocol, &se, scratch, sizeof scratch, &found);
    if (rc != 0 || !found)
        throw SocketError(rc != 0 ? rc : lastError(), fctPortNr);
    *port = ntohs(static_cast<uint16_t>(found->s_port));
    return 0;
}

int Socket::soServicePort(const char* service, const char* protocol, int* port)
{
    // Digit strings are taken as port numbers without any lookup: "8080" gives 8080, while "70000"
    // throws at its fifth digit, once v reaches 70000. A null or empty service goes to soPortNr,
    // which throws.
    if (service && *service && IString(service).isDigits())
    {
        long v = 0;
        for (const char* p = service; *p; ++p)
        {
            v = v * 10 + (*p - '0');
            if (v > 65535)
                throw SocketError(-1, fctPortNr);
        }
        *port = static_cast<int>(v);
        return 0;
    }
    return soPortNr(service, protocol, port);
}

int Socket::soIpAddr(const char* host, uint32_t* address)
{
    // A dotted quad bypasses the resolver.
    if (soIsIpAddr(host))
    {
        *address = soTextToIpAddr(host);
        return 0;
    }
    errno = 0;
    if (!host || !*host)
        throw SocketError(-1, fctIpAddr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(host, nullptr, &hints, &list);
    if (rc != 0 || !list)
    {
        // Only EAI_SYSTEM carries an errno; other getaddrinfo codes become -1. On success, only
        // the first result is used.
        int code = rc == EAI_SYSTEM ? lastError() : -1;
        if (list)
            ::freeaddrinfo(list);
        throw SocketError(code, fctIpAddr);
    }
    *address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(list);
    return 0;
}

int Socket::soHostName(char* buffer, uint32_t size)
{
    errno = 0;
    if (!buffer || size == 0)
        throw SocketError(EINVAL, fctHostName);
    if (::gethostname(buffer, size) != 0)
        fail(fctHostName);
    // gethostname may not terminate a truncated name, so the last byte is forced to NUL.
    buffer[size - 1] = '\0';
    return 0;
}

int Socket::soIsIpAddr(const char* text)
{
    if (!text)
        return 0;
    IString t(text);
    // Accepted forms have exactly four dot-separated groups, each made of digits with a value from
    // 0 to 255.
    if (t.numWords(".") != 4)
        return 0;
    for (int i = 1; i <= 4; ++i)
    {
        IString group = t.word(i, ".");
        if (!group.isDigits() || groupValue(group) < 0)
            return 0;
    }
    return 1;
}

uint32_t Socket::soTextToIpAddr(const char* text)
{
    // Text that is not a valid address gives all bits set.
    if (!soIsIpAddr(text))
        return 0xFFFFFFFFu;
    IString t(text);
    uint32_t address = 0;
    for (int i = 1; i <= 4; ++i)
        address |= static_cast<uint32_t>(groupValue(t.word(i, "."))) << (8 * (i - 1));
    return address;
}

IString Socket::soIpAddrToText(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address & 0xFFu, (address >> 8) & 0xFFu,
                  (address >> 16) & 0xFFu, (address >> 24) & 0xFFu);
    return IString(text);
}
