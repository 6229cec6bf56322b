/*
 * Takes a busy flag only when it is clear, and clears it again on destruction.
 */
#include <parts/ConnectionGuard.hpp>

ConnectionGuard::ConnectionGuard(const IVBBusyFlag& flag)
{
    if (*flag.state_ == 0)
    {
        held_ = flag.state_;
        *held_ = 1;
    }
}

ConnectionGuard::~ConnectionGuard()
{
    if (held_)
        *held_ = 0;
}
