/*
 * Entries are shared records, so a dispatch snapshot outlives their removal: unlink marks an entry
 * dead before erasing it, and dispatch skips dead ones. link and unlink keep each attachment
 * mirrored in the observer's observed_ list. Thread checks read a process-wide handler guarded by
 * a mutex.
 */
#include <parts/IStandardNotifier.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{

std::mutex handlerMutex;
IStandardNotifier::ThreadViolationHandler& violationHandler()
{
    // Read or swapped only under handlerMutex.
    static IStandardNotifier::ThreadViolationHandler handler;
    return handler;
}

} // namespace

IStandardNotifier::IStandardNotifier() : owner_(std::this_thread::get_id()) {}

IStandardNotifier::~IStandardNotifier()
{
    // Set first, so attachments and events triggered from notifierDeleted callbacks are ignored.
    dying_ = true;
    // Works on a copy because removeObserver erases from entries_. One removeObserver call drops
    // all of an observer's entries, so its later entries are no longer live and are skipped.
    auto snapshot = entries_;
    for (auto& e : snapshot)
    {
        if (!e->live)
            continue;
        INotificationObserver* observer = e->observer;
        removeObserver(*observer);
        observer->notifierDeleted(*this);
    }
}

IStandardNotifier& IStandardNotifier::enableNotification(bool enable)
{
    checkThread();
    enabled_ = enable;
    return *this;
}

IStandardNotifier& IStandardNotifier::disableNotification()
{
    return enableNotification(false);
}

void IStandardNotifier::link(INotificationObserver& observer, std::string id, bool all)
{
    checkThread();
    if (dying_)
        return;
    // Matches observer, mode and id, so an observer attached for one id and also for all events
    // holds two entries.
    for (const auto& e : entries_)
        if (e->observer == &observer && e->all == all && e->id == id)
            return;
    entries_.push_back(std::make_shared<Entry>(Entry{&observer, std::move(id), all, true}));
    observer.observed_.push_back(this);
}

void IStandardNotifier::unlink(std::size_t index)
{
    // Kept by copy so the entry survives the erase and any snapshot sees live == false.
    std::shared_ptr<Entry> e = entries_[index];
    e->live = false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    auto& back = e->observer->observed_;
    // Removes a single back-pointer, matching the single entry removed.
    auto it = std::find(back.begin(), back.end(), this);
    if (it != back.end())
        back.erase(it);
}

IStandardNotifier& IStandardNotifier::addObserver(INotificationObserver& observer,
                                                  INotificationId id)
{
    link(observer, std::string(id), false);
    return *this;
}

IStandardNotifier& IStandardNotifier::addObserverForAll(INotificationObserver& observer)
{
    link(observer, std::string(), true);
    return *this;
}

IStandardNotifier& IStandardNotifier::removeObserver(INotificationObserver& observer,
                                                     INotificationId id)
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->observer == &observer && !entries_[i]->all && entries_[i]->id == id)
        {
            unlink(i);
            break;
        }
    return *this;
}

IStandardNotifier& IStandardNotifier::removeObserverForAll(INotificationObserver& observer)
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->observer == &observer && entries_[i]->all)
        {
            unlink(i);
            break;
        }
    return *this;
}

IStandardNotifier& IStandardNotifier::removeObserver(INotificationObserver& observer)
{
    // Walks backwards so that erasing at i does not shift the entries not yet visited.
    for (std::size_t i = entries_.size(); i-- > 0;)
        if (entries_[i]->observer == &observer)
            unlink(i);
    return *this;
}

bool IStandardNotifier::isObservedBy(const INotificationObserver& observer) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return e->observer == &observer; });
}

std::size_t IStandardNotifier::observerCount(INotificationId id) const
{
    // An all-events entry counts for every id; an observer attached both ways is counted twice.
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [&](const auto& e) { return e->all || e->id == id; }));
}

IStandardNotifier& IStandardNotifier::notifyObservers(INotificationId id)
{
    return notifyObservers(INotificationEvent(this, id));
}

IStandardNotifier& IStandardNotifier::notifyObservers(INotificationId id, std::any data)
{
    return notifyObservers(INotificationEvent(this, id, std::move(data)));
}

IStandardNotifier& IStandardNotifier::notifyObservers(const INotificationEvent& event)
{
    notifyObserversWhile(event, {});
    return *this;
}

void IStandardNotifier::notifyObserversWhile(const INotificationEvent& event,
                                             const std::function<bool()>& keepGoing)
{
    checkThread();
    if (!enabled_ || dying_)
        return;
    std::vector<std::shared_ptr<Entry>> snapshot;
    snapshot.reserve(entries_.size());
    for (const auto& e : entries_)
        if (e->all || e->id == event.notificationId())
            snapshot.push_back(e);
    // From here on `this` may be destroyed by an observer: touch only the snapshot.
    for (const auto& e : snapshot)
    {
        // Asked before each observer, the first included.
        if (keepGoing && !keepGoing())
            return;
        if (e->live)
            e->observer->dispatchNotificationEvent(event);
    }
}

void IStandardNotifier::adoptCurrentThread()
{
    owner_ = std::this_thread::get_id();
    anyThread_ = false;
}

void IStandardNotifier::allowAnyThread()
{
    anyThread_ = true;
}

IStandardNotifier::ThreadViolationHandler
IStandardNotifier::setThreadViolationHandler(ThreadViolationHandler handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    // The new handler goes in and the old one is left in `handler` to be returned.
    std::swap(violationHandler(), handler);
    return handler;
}

void IStandardNotifier::checkThread() const
{
#if !defined(NDEBUG) || defined(KT_PARTS_THREAD_CHECK)
    if (anyThread_ || owner_ == std::this_thread::get_id())
        return;
    // Copied under the lock and called outside it, so a handler may call setThreadViolationHandler
    // without deadlocking on the non-recursive mutex.
    ThreadViolationHandler handler;
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        handler = violationHandler();
    }
    if (handler)
    {
        // When the handler returns, the call goes on despite the foreign thread.
        handler(*this);
        return;
    }
    std::fprintf(stderr, "IStandardNotifier %p used on a thread that does not own it\n",
                 static_cast<const void*>(this));
    std::fflush(stderr);
    std::abort();
#endif
}
