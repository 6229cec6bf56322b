// Whole reads and writes of file descriptors, and the opening of a regular
// file that never blocks on a FIFO or device. Header-only and hidden, like
// Eintr.hpp.
#pragma once
#include <posix/Eintr.hpp>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#pragma GCC visibility push(hidden)
namespace kt_posix
{

// Every byte, or false.
inline bool writeAll(int fd, const void* bytes, std::size_t size)
{
    const char* p = static_cast<const char*>(bytes);
    while (size > 0)
    {
        const ssize_t n = retryEintr([&] { return ::write(fd, p, size); });
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Up to `size` bytes, fewer only at the end of the file; the count read, or
// -1 on an error.
inline ssize_t readUpTo(int fd, void* bytes, std::size_t size)
{
    char* p = static_cast<char*>(bytes);
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t n = retryEintr([&] { return ::read(fd, p + done, size - done); });
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

// Everything up to the end of the file, appended to `out`; false on an error.
inline bool readToEnd(int fd, std::string& out)
{
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = readUpTo(fd, buffer, sizeof buffer);
        if (n < 0)
            return false;
        out.append(buffer, std::size_t(n));
        if (std::size_t(n) < sizeof buffer)
            return true;
    }
}

// Opens a regular file (with O_CREAT in `flags`, creates it 0600); a FIFO or
// device never blocks the open and is refused. The descriptor, blocking, or
// -1 with errno set: the open's, or EINVAL for a name with a zero byte or a
// file that is not a regular one.
inline int openRegular(const std::string& name, int flags, struct stat* st)
{
    if (name.find('\0') != std::string::npos)
    {
        errno = EINVAL;
        return -1;
    }
    const int fd = retryEintr(
        [&] { return ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600); });
    if (fd < 0)
        return -1;
    const int error = ::fstat(fd, st) != 0 ? errno : S_ISREG(st->st_mode) ? 0 : EINVAL;
    if (error != 0)
    {
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace kt_posix
#pragma GCC visibility pop
