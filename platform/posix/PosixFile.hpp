// Whole reads and writes of file descriptors, and the opening of a regular
// file that never opens a FIFO or device. Header-only and hidden, like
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

// Opens a regular file and nothing else: `name` (in the folder `dir`, or
// AT_FDCWD) is resolved once with O_PATH (no open routine of a FIFO or
// device runs), the file checked, then reopened through that descriptor,
// never by its name again. With O_CREAT in `flags` a missing file is created
// 0600, never through a symbolic link. Without /proc the reopen cannot be
// made and the open is refused. The descriptor, or -1 with errno set: the
// failed step's, or EINVAL for a name with a zero byte or a file that is not
// a regular one.
inline int openRegularAt(int dir, const std::string& name, int flags, struct stat* st)
{
    if (name.find('\0') != std::string::npos)
    {
        errno = EINVAL;
        return -1;
    }
    const int resolve = O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW);
    const int reopen = (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_CLOEXEC | O_NOCTTY;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const int where = retryEintr([&] { return ::openat(dir, name.c_str(), resolve); });
        if (where < 0 && errno == ENOENT && (flags & O_CREAT) != 0)
        {
            // O_EXCL: a new regular file or nothing; one made meanwhile is
            // resolved again.
            const int fd = retryEintr(
                [&] {
                    return ::openat(dir, name.c_str(), reopen | O_CREAT | O_EXCL | O_NOFOLLOW,
                                    0600);
                });
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd >= 0 && ::fstat(fd, st) != 0)
            {
                const int error = errno;
                ::close(fd);
                errno = error;
                return -1;
            }
            return fd;
        }
        if (where < 0)
            return -1;
        int error = ::fstat(where, st) != 0 ? errno : S_ISREG(st->st_mode) ? 0 : EINVAL;
        int fd = -1;
        if (error == 0)
        {
            const std::string self = "/proc/self/fd/" + std::to_string(where);
            fd = retryEintr([&] { return ::open(self.c_str(), reopen); });
            error = fd < 0 ? errno : 0;
        }
        ::close(where);
        errno = error;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

inline int openRegular(const std::string& name, int flags, struct stat* st)
{
    return openRegularAt(AT_FDCWD, name, flags, st);
}

} // namespace kt_posix
#pragma GCC visibility pop
