/*
 * Owns a binding's connections and hands each one the binding's busy flag, so all of them share
 * it. Each connection is attached before it is stored.
 */
#include <parts/IVBBinding.hpp>

#include <utility>

IVBBinding::~IVBBinding()
{
    // All connections are detached before any is destroyed; then they are popped from the back, so
    // the last added is destroyed first.
    detachAll();
    while (!connections_.empty())
        connections_.pop_back();
}

IVBConnection& IVBBinding::add(std::unique_ptr<IVBConnection> connection, IStandardNotifier& source,
                               INotificationId id)
{
    connection->attach(source, id);
    connections_.push_back(std::move(connection));
    return *connections_.back();
}

IVBConnection& IVBBinding::connect(IStandardNotifier& source, INotificationId id,
                                   IVBConnection::Action action)
{
    return add(std::make_unique<IVBConnection>(std::move(action), busy_), source, id);
}

IVBConnection& IVBBinding::connect(IStandardNotifier& source, INotificationId id,
                                   IVBConnection::SimpleAction action)
{
    return add(std::make_unique<IVBConnection>(std::move(action), busy_), source, id);
}

IVBConnection& IVBBinding::adopt(std::unique_ptr<IVBConnection> connection,
                                 IStandardNotifier& source, INotificationId id)
{
    // The flag is replaced before attaching, so the very first event already sees the shared flag.
    connection->setBusyFlag(busy_);
    return add(std::move(connection), source, id);
}

void IVBBinding::detachAll()
{
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it)
        (*it)->detach();
}
