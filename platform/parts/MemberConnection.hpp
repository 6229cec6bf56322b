#pragma once

#include <parts/IVBConnection.hpp>

#include <functional>
#include <utility>

// The connection class of a part (MemberConnection<FwWaitImpl> for the wait
// window; KT840BaseConn where the code names it): it holds the part's implementation object and one
// action on it, and runs the action through the object's dispatchMember. The action is a member
// operation taking the event, a member taking the index the connection serves (a bit, a port, a
// mask byte; 0 where none) and the event, or, for a page's bindings, any action on the object.
template <class Impl> class MemberConnection : public IVBConnection
{
public:
    using Member = void (Impl::*)(const INotificationEvent&);
    using IndexedMember = void (Impl::*)(int index, const INotificationEvent& event);
    using Action = std::function<void(Impl&, const INotificationEvent&)>;

    MemberConnection(Impl& impl, Member member) : impl_(impl), action_(member) {}
    MemberConnection(Impl& impl, Member member, const IVBBusyFlag& busy)
        : MemberConnection(impl, member)
    {
        setBusyFlag(busy);
    }
    MemberConnection(Impl& impl, IndexedMember member, int index = 0)
        : impl_(impl),
          action_([member, index](Impl& i, const INotificationEvent& e) { (i.*member)(index, e); }),
          index_(index)
    {
    }
    MemberConnection(Impl& impl, IndexedMember member, int index, const IVBBusyFlag& busy)
        : MemberConnection(impl, member, index)
    {
        setBusyFlag(busy);
    }
    MemberConnection(Impl& impl, Action action) : impl_(impl), action_(std::move(action)) {}

    Impl& impl() const { return impl_; }
    int index() const { return index_; }

protected:
    void dispatch(const INotificationEvent& event) override
    {
        impl_.dispatchMember(action_, event);
    }

private:
    Impl& impl_;
    Action action_;
    int index_ = 0;
};
