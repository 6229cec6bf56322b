#pragma once

#include <parts/INotificationEvent.hpp>

#include <vector>

class IStandardNotifier;

// Something that can be attached to notifiers. An observer that is destroyed
// detaches itself from every notifier it observes; a notifier that is
// destroyed drops its observers and tells each one through notifierDeleted.
class INotificationObserver
{
public:
    INotificationObserver() = default;
    INotificationObserver(const INotificationObserver&) = delete;
    INotificationObserver& operator=(const INotificationObserver&) = delete;
    virtual ~INotificationObserver();

    virtual void dispatchNotificationEvent(const INotificationEvent& event) = 0;

    // `notifier` is being destroyed and no longer holds this observer.
    // It must not be used beyond comparing its address.
    virtual void notifierDeleted(IStandardNotifier& notifier);

    // Detaches from every notifier.
    void stopObservingAll();

private:
    friend class IStandardNotifier;
    std::vector<IStandardNotifier*> observed_; // one entry per attachment
};
