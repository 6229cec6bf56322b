#pragma once

#include <parts/INotificationEvent.hpp>

#include <functional>

// The implementation side of MemberConnection: an implementation object Impl
// derives from MemberDispatch<Impl>, and every connection of its part runs
// its action through dispatchMember.
template <class Impl> class MemberDispatch
{
public:
    using Action = std::function<void(Impl&, const INotificationEvent&)>;

    // Runs one connection's action (a member operation) on this object.
    void dispatchMember(const Action& action, const INotificationEvent& event)
    {
        if (action)
            action(static_cast<Impl&>(*this), event);
    }

protected:
    MemberDispatch() = default;
    ~MemberDispatch() = default;
};
