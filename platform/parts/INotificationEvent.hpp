#pragma once

#include <parts/INotificationId.hpp>

#include <any>

class IStandardNotifier;

// One notification: who signalled, which event, and an optional payload
// (a pointer to a new object, the direction of an initialize event, ...).
class INotificationEvent
{
public:
    INotificationEvent(IStandardNotifier* source, INotificationId id, std::any data = {});

    // The notifier the observer is attached to; null for a connection fired
    // while it is not attached.
    IStandardNotifier* notifier() const { return source_; }
    INotificationId notificationId() const { return id_; }

    const std::any& eventData() const { return data_; }
    // The payload as a T, or null when there is none or it is of another type.
    template <class T> const T* eventDataAs() const { return std::any_cast<T>(&data_); }

private:
    IStandardNotifier* source_;
    INotificationId id_;
    std::any data_;
};
