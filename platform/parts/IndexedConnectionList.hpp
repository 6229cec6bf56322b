#pragma once

#include <parts/IndexedConnection.hpp>

#include <cstddef>
#include <memory>
#include <vector>

// The connections of one implementation object, in the order of attaching.
// Destroying the list detaches them, the last attached first.
template <class Impl> class IndexedConnectionList
{
public:
    using Connection = IndexedConnection<Impl>;
    using Member = typename Connection::Member;

    explicit IndexedConnectionList(Impl& impl) : impl_(impl) {}
    IndexedConnectionList(const IndexedConnectionList&) = delete;
    IndexedConnectionList& operator=(const IndexedConnectionList&) = delete;
    ~IndexedConnectionList() { detachAll(); }

    // A new connection running `member` with `index`, attached to `source`
    // for `id`.
    Connection& connect(IStandardNotifier& source, INotificationId id, Member member, int index = 0)
    {
        return add(std::make_unique<Connection>(impl_, member, index), source, id);
    }
    // The same with the busy flag of a binding.
    Connection& connect(IStandardNotifier& source, INotificationId id, Member member, int index,
                        const IVBBusyFlag& busy)
    {
        return add(std::make_unique<Connection>(impl_, member, index, busy), source, id);
    }

    std::size_t size() const { return connections_.size(); }

    // Detaches and deletes every connection, the last attached first.
    void detachAll()
    {
        while (!connections_.empty())
        {
            connections_.back()->detach();
            connections_.pop_back();
        }
    }

private:
    Connection& add(std::unique_ptr<Connection> c, IStandardNotifier& source, INotificationId id)
    {
        c->attach(source, id);
        connections_.push_back(std::move(c));
        return *connections_.back();
    }

    Impl& impl_;
    std::vector<std::unique_ptr<Connection>> connections_;
};
