/*
 * Each removeObserver call erases this notifier from observed_, so the stopObservingAll loop ends
 * once observed_ is empty.
 */
#include <parts/INotificationObserver.hpp>

#include <parts/IStandardNotifier.hpp>

INotificationObserver::~INotificationObserver()
{
    stopObservingAll();
}

void INotificationObserver::notifierDeleted(IStandardNotifier&) {}

void INotificationObserver::stopObservingAll()
{
    while (!observed_.empty())
        observed_.back()->removeObserver(*this);
}
