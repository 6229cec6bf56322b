// A file descriptor closed at the end of its scope unless released.
// Header-only and hidden, like Eintr.hpp.
#pragma once

#include <unistd.h>
#include <utility>

#pragma GCC visibility push(hidden)
namespace kt_posix
{

struct Descriptor
{
    explicit Descriptor(int descriptor = -1) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    bool ok() const { return fd >= 0; }
    void reset(int descriptor)
    {
        close();
        fd = descriptor;
    }
    // True when the descriptor was closed without an error (or none was open).
    bool close()
    {
        if (fd < 0)
            return true;
        const int rc = ::close(fd);
        fd = -1;
        return rc == 0;
    }
    int release() { return std::exchange(fd, -1); }

    int fd;
};

} // namespace kt_posix
#pragma GCC visibility pop
