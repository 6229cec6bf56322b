#pragma once

#include <parts/INotificationEvent.hpp>
#include <parts/INotificationId.hpp>
#include <parts/INotificationObserver.hpp>

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Keeps observers per event id and calls them synchronously, in the order in
// which they were attached. Notification is off until enableNotification.
//
// notifyObservers works on a snapshot of the observers: an observer attached
// during a dispatch is first called by the next one, an observer detached or
// destroyed during a dispatch is skipped, and the notifier itself may be
// destroyed by an observer (the remaining observers are then skipped).
//
// In debug builds every use is checked to come from the thread that owns the
// notifier (the thread that created it, or the last one that adopted it).
class IStandardNotifier
{
public:
    IStandardNotifier();
    IStandardNotifier(const IStandardNotifier&) = delete;
    IStandardNotifier& operator=(const IStandardNotifier&) = delete;
    // Tells every observer through INotificationObserver::notifierDeleted.
    virtual ~IStandardNotifier();

    virtual IStandardNotifier& enableNotification(bool enable = true);
    IStandardNotifier& disableNotification();

    // Attaching the same observer for the same id twice attaches it once.
    IStandardNotifier& addObserver(INotificationObserver& observer, INotificationId id);
    // Attaches for every event of this notifier.
    IStandardNotifier& addObserverForAll(INotificationObserver& observer);
    IStandardNotifier& removeObserver(INotificationObserver& observer, INotificationId id);
    IStandardNotifier& removeObserverForAll(INotificationObserver& observer);
    // Every attachment of `observer`.
    IStandardNotifier& removeObserver(INotificationObserver& observer);

    bool isObservedBy(const INotificationObserver& observer) const;
    // Observers that an event `id` would reach now.
    std::size_t observerCount(INotificationId id) const;

    IStandardNotifier& notifyObservers(INotificationId id);
    IStandardNotifier& notifyObservers(INotificationId id, std::any data);
    // Sends `event` as it is (its source may be another notifier).
    IStandardNotifier& notifyObservers(const INotificationEvent& event);

    // Thread ownership (checked in debug builds only).
    void adoptCurrentThread();
    void allowAnyThread();
    using ThreadViolationHandler = std::function<void(const IStandardNotifier&)>;
    // Replaces the reaction to a use from a foreign thread (default: abort).
    // Returns the previous handler; an empty handler restores the default.
    static ThreadViolationHandler setThreadViolationHandler(ThreadViolationHandler handler);

protected:
    // As notifyObservers(event), but stops before any further observer once
    // `keepGoing` answers false. `keepGoing` must not rely on this notifier,
    // which an observer may destroy.
    void notifyObserversWhile(const INotificationEvent& event,
                              const std::function<bool()>& keepGoing);

    // The setter rule of the value parts: when `value` differs from `field`,
    // store it, signal `id` and answer true; otherwise do nothing.
    template <class V, class A> bool changeValue(V& field, A&& value, INotificationId id)
    {
        if (field == value)
            return false;
        field = std::forward<A>(value);
        notifyObservers(id);
        return true;
    }

private:
    struct Entry
    {
        INotificationObserver* observer;
        std::string id;
        bool all;
        bool live;
    };
    void link(INotificationObserver& observer, std::string id, bool all);
    void unlink(std::size_t index);
    void checkThread() const;

    std::vector<std::shared_ptr<Entry>> entries_;
    bool enabled_ = false;
    bool dying_ = false;
    bool anyThread_ = false;
    std::thread::id owner_;
};
