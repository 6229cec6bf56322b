#pragma once

#include <memory>

// The busy flag of one binding. Copies share the same flag, so every
// connection of a binding holds a copy. A plain int: it stops re-entry on one
// thread, not between threads.
class IVBBusyFlag
{
public:
    IVBBusyFlag() : state_(std::make_shared<int>(0)) {}

    bool isBusy() const { return *state_ != 0; }
    bool operator==(const IVBBusyFlag& other) const { return state_ == other.state_; }

private:
    friend class ConnectionGuard;
    std::shared_ptr<int> state_;
};
