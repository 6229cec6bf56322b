// Whole reads and writes of file descriptors, and opening through
// /proc/self/fd what was resolved with O_PATH: a regular file that is never
// a FIFO or device here, a terminal in Plinth20_'s serial port. Header-only
// and hidden, like Eintr.hpp.
#pragma once
#include <posix/Descriptor.hpp>
#include <posix/Eintr.hpp>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/fsuid.h>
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

// The user whose rights the kernel checks for file access (an invalid id
// changes nothing and gives back the current one).
inline uid_t fileUser()
{
    return uid_t(::setfsuid(uid_t(-1)));
}

constexpr char kOwnFds[] = "/proc/self/fd";

inline std::string ownFd(int fd)
{
    return std::string(kOwnFds) + "/" + std::to_string(fd);
}

// Whether /proc/self/fd leads back to the file that `where` holds, so that
// it can be opened through it. Where it does not (no /proc), false with
// ENOSYS and the line "<who>: /proc/self/fd is not there to open <name>
// through" on standard error; false with the error of fstat when that fails.
inline bool ownFdsReach(int where, const char* who, const std::string& name)
{
    struct stat held
    {
    }, seen{};
    if (::fstat(where, &held) != 0)
        return false;
    if (::stat(ownFd(where).c_str(), &seen) == 0 && seen.st_dev == held.st_dev &&
        seen.st_ino == held.st_ino)
        return true;
    std::fprintf(stderr, "%s: %s is not there to open %s through\n", who, kOwnFds, name.c_str());
    errno = ENOSYS;
    return false;
}

// Opens again, with `flags`, the file that `where` (an O_PATH descriptor)
// holds, through /proc/self/fd: never by its name, which may lead elsewhere
// by now. Check `ownFdsReach` first.
inline int reopenHeld(int where, int flags)
{
    return retryEintr([&] { return ::open(ownFd(where).c_str(), flags); });
}

// Whether an open that may create `file` may write it as it is: in a sticky
// folder that others may write (everyone, or its group) only a file of the
// user's or of the folder's owner, as the kernel's protected regular files
// (fs.protected_regular=2) are, whether or not those are switched on:
// anyone could otherwise leave a file there for ours to go into.
inline bool mayTakeOver(const struct stat& folder, const struct stat& file, uid_t user)
{
    const bool shared =
        (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
    return !shared || file.st_uid == user || file.st_uid == folder.st_uid;
}

// Opens a regular file and nothing else. The folder of `name` (in the folder
// `dir`, or AT_FDCWD) is resolved first and held, then the file in it, once,
// with O_PATH (no open routine of a FIFO or device runs); the file is checked
// and opened through that descriptor, never by its name again. Without /proc
// that cannot be done, and every open is refused before anything is made
// (ENOSYS and a line on standard error, see ownFdsReach).
// With O_CREAT in `flags`:
// - the last part of the name is never followed as a symbolic link;
// - a missing file is created 0600 (with O_EXCL too, only a new one), and
//   `created` (when given) says so;
// - an existing one is refused with EACCES where `mayTakeOver` says so.
// The descriptor, or -1 with errno set: the failed step's, or EINVAL for a
// name with a zero byte or a file that is not a regular one.
inline int openRegularAt(int dir, const std::string& name, int flags, struct stat* st,
                         bool* created = nullptr)
{
    if (created != nullptr)
        *created = false;
    if (name.empty() || name.find('\0') != std::string::npos)
    {
        errno = name.empty() ? ENOENT : EINVAL;
        return -1;
    }
    const std::size_t slash = name.rfind('/');
    const std::string path = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (leaf.empty())
        leaf = "."; // a folder's name, which is no regular file
    Descriptor folder(
        retryEintr([&] { return ::openat(dir, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    struct stat folderSt
    {
    };
    if (!folder.ok() || ::fstat(folder.fd, &folderSt) != 0 || !ownFdsReach(folder.fd, "open", name))
        return -1;

    const bool create = (flags & O_CREAT) != 0;
    const bool onlyNew = create && (flags & O_EXCL) != 0;
    const int resolve = O_PATH | O_CLOEXEC | (create ? O_NOFOLLOW : flags & O_NOFOLLOW);
    const int reopen = (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_CLOEXEC | O_NOCTTY;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        if (!onlyNew)
        {
            Descriptor where(
                retryEintr([&] { return ::openat(folder.fd, leaf.c_str(), resolve); }));
            if (where.ok())
            {
                int error = ::fstat(where.fd, st) != 0 ? errno : S_ISREG(st->st_mode) ? 0 : EINVAL;
                if (error == 0 && create && !mayTakeOver(folderSt, *st, fileUser()))
                    error = EACCES;
                if (error != 0)
                {
                    errno = error;
                    return -1;
                }
                return reopenHeld(where.fd, reopen);
            }
            if (errno != ENOENT || !create)
                return -1;
        }
        // O_EXCL: a new regular file or nothing; one made meanwhile is
        // resolved again.
        Descriptor fd(retryEintr(
            [&] {
                return ::openat(folder.fd, leaf.c_str(), reopen | O_CREAT | O_EXCL | O_NOFOLLOW,
                                0600);
            }));
        if (!fd.ok() && errno == EEXIST && !onlyNew)
            continue;
        if (!fd.ok() || ::fstat(fd.fd, st) != 0)
            return -1;
        if (created != nullptr)
            *created = true;
        return fd.release();
    }
    errno = EEXIST;
    return -1;
}

inline int openRegular(const std::string& name, int flags, struct stat* st, bool* created = nullptr)
{
    return openRegularAt(AT_FDCWD, name, flags, st, created);
}

} // namespace kt_posix
#pragma GCC visibility pop
