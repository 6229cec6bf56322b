#pragma once

#include <parts/MemberConnection.hpp>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// The connections of one implementation object, in the order they were made.
// Destroying the list, or detachAll, detaches and deletes them, the last made
// first, so no action runs on an object that is being torn down.
//
//     connections_.connect(part, IVBMiscellaneousIds::readyId, &FwWaitImpl::centre);
//     connections_.connect(model, idOf(n), &NbpAntNbImpl::listToPort, n, listBusy_[n - 1]);
template <class Impl> class ConnectionList
{
public:
    using Connection = MemberConnection<Impl>;

    explicit ConnectionList(Impl& impl) : impl_(impl) {}
    ConnectionList(const ConnectionList&) = delete;
    ConnectionList& operator=(const ConnectionList&) = delete;
    ~ConnectionList() { detachAll(); }

    // A new connection with the constructor arguments of MemberConnection
    // after the object (member, index, busy flag), attached to `source` for `id`.
    template <class... Args>
    Connection& connect(IStandardNotifier& source, INotificationId id, Args&&... args)
    {
        Connection& c = make(std::forward<Args>(args)...);
        c.attach(source, id);
        return c;
    }
    // The same, not attached: a connection that is only fired.
    template <class... Args> Connection& make(Args&&... args)
    {
        connections_.push_back(std::make_unique<Connection>(impl_, std::forward<Args>(args)...));
        return *connections_.back();
    }

    std::size_t size() const { return connections_.size(); }

    void detachAll()
    {
        while (!connections_.empty())
        {
            connections_.back()->detach();
            connections_.pop_back();
        }
    }

private:
    Impl& impl_;
    std::vector<std::unique_ptr<Connection>> connections_;
};
