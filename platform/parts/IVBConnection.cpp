/*
 * Runs a stored action when the watched event arrives, or when fire() fakes one, and holds the
 * binding's busy flag while it runs if a flag is set. The raw source pointer is cleared on detach
 * or when the source is destroyed. attach and detach go through the notifier's addObserver and
 * removeObserver.
 */
#include <parts/IVBConnection.hpp>

#include <parts/ConnectionGuard.hpp>
#include <parts/IStandardNotifier.hpp>

#include <utility>

namespace
{

IVBConnection::Action wrap(IVBConnection::SimpleAction action)
{
    if (!action)
        return {};
    // An empty simple action stays empty, so dispatch skips it instead of calling an empty
    // function.
    return [a = std::move(action)](const INotificationEvent&) { a(); };
}

} // namespace

IVBConnection::IVBConnection(Action action) : action_(std::move(action)) {}

IVBConnection::IVBConnection(SimpleAction action) : action_(wrap(std::move(action))) {}

IVBConnection::IVBConnection(Action action, const IVBBusyFlag& busy)
    : action_(std::move(action)), busy_(busy)
{
}

IVBConnection::IVBConnection(SimpleAction action, const IVBBusyFlag& busy)
    : action_(wrap(std::move(action))), busy_(busy)
{
}

IVBConnection::~IVBConnection()
{
    detach();
}

IVBConnection& IVBConnection::setAction(Action action)
{
    action_ = std::move(action);
    return *this;
}

IVBConnection& IVBConnection::setAction(SimpleAction action)
{
    action_ = wrap(std::move(action));
    return *this;
}

IVBConnection& IVBConnection::setBusyFlag(const IVBBusyFlag& busy)
{
    busy_ = busy;
    return *this;
}

IVBConnection& IVBConnection::attach(IStandardNotifier& source, INotificationId id)
{
    detach();
    id_ = std::string(id);
    source_ = &source;
    source.addObserver(*this, id_);
    return *this;
}

IVBConnection& IVBConnection::detach()
{
    if (source_)
    {
        IStandardNotifier* s = source_;
        source_ = nullptr;
        s->removeObserver(*this, id_);
    }
    return *this;
}

void IVBConnection::fire()
{
    // When detached, the event's source is null while id_ still holds the last id.
    dispatchNotificationEvent(INotificationEvent(source_, id_));
}

void IVBConnection::fire(std::any data)
{
    dispatchNotificationEvent(INotificationEvent(source_, id_, std::move(data)));
}

void IVBConnection::dispatchNotificationEvent(const INotificationEvent& event)
{
    if (!busy_)
    {
        dispatch(event);
        return;
    }
    // If an action of another connection of the same binding already holds the flag, its change
    // echoing here fails the guard and the event is dropped.
    ConnectionGuard guard(*busy_);
    if (guard)
        dispatch(event);
}

void IVBConnection::notifierDeleted(IStandardNotifier& notifier)
{
    if (source_ == &notifier)
        source_ = nullptr;
}

void IVBConnection::dispatch(const INotificationEvent& event)
{
    if (!action_)
        return;
    // A copy: the action may delete this connection.
    Action action = action_;
    action(event);
}
