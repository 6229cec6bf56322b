#pragma once

#include <parts/IVBConnection.hpp>

// A connection that runs one member operation of an implementation object:
// the shape of every part's connection class (KT840BaseConn, FwWaitConn, ...).
template <class Impl> class MemberConnection : public IVBConnection
{
public:
    using Member = void (Impl::*)(const INotificationEvent&);

    MemberConnection(Impl& impl, Member member) : impl_(impl), member_(member) {}
    MemberConnection(Impl& impl, Member member, const IVBBusyFlag& busy)
        : impl_(impl), member_(member)
    {
        setBusyFlag(busy);
    }

    Impl& impl() const { return impl_; }
    Member member() const { return member_; }

protected:
    void dispatch(const INotificationEvent& event) override { (impl_.*member_)(event); }

private:
    Impl& impl_;
    Member member_;
};
