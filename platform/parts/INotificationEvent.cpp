/*
 * Stores the source, the id and the payload, which is moved in.
 */
#include <parts/INotificationEvent.hpp>

#include <utility>

INotificationEvent::INotificationEvent(IStandardNotifier* source, INotificationId id, std::any data)
    : source_(source), id_(id), data_(std::move(data))
{
}
