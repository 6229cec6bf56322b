#pragma once

#include <parts/IVBConnection.hpp>

// A connection that runs one member operation of an implementation object
// with the index it serves (a bit position, a port number; 0 where none):
// the shape of the connection classes FwBitSelectorConn, PoAntNamesConn and
// NbpAntNbConn.
template <class Impl> class IndexedConnection : public IVBConnection
{
public:
    using Member = void (Impl::*)(int index, const INotificationEvent& event);

    IndexedConnection(Impl& impl, Member member, int index = 0)
        : impl_(impl), member_(member), index_(index)
    {
    }
    IndexedConnection(Impl& impl, Member member, int index, const IVBBusyFlag& busy)
        : IndexedConnection(impl, member, index)
    {
        setBusyFlag(busy);
    }

    int index() const { return index_; }

protected:
    void dispatch(const INotificationEvent& event) override { (impl_.*member_)(index_, event); }

private:
    Impl& impl_;
    Member member_;
    int index_;
};
