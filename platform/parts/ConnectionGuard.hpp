#pragma once

#include <parts/IVBBusyFlag.hpp>

#include <memory>

// Scoped hold of a busy flag:
//     ConnectionGuard guard(busy);
//     if (!guard) return;   // the binding is updating already
// The flag is set for the guard's life and cleared at its end, also when an
// exception leaves the scope.
class ConnectionGuard
{
public:
    explicit ConnectionGuard(const IVBBusyFlag& flag);
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;
    ~ConnectionGuard();

    // True when this guard holds the flag, false when it was busy already.
    explicit operator bool() const { return held_ != nullptr; }

private:
    std::shared_ptr<int> held_;
};
