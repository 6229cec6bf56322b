#include <plinth/socket.hpp>

#include <cerrno>
#include <unistd.h>

int sock_init()
{
    return 0;
}

int sock_clean()
{
    return 0;
}

int sock_errno()
{
    return errno;
}

int soclose(int socket)
{
    // Linux releases the descriptor even when close reports EINTR: never retry.
    return ::close(socket) == 0 ? 0 : -1;
}
