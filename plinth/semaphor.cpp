// Events and mutexes as objects in a process-wide table. One table lock and
// one condition variable serve every wait, which makes waits on several
// objects and the release-and-wait of a scoped lock atomic.
#include <plinth/semaphor.hpp>
#include <plinth/tone.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{

// Both kinds share one handle space; lookups check the kind, so an event handle is refused where a
// mutex is expected.
enum class Kind
{
    Event,
    Mutex
};

struct SyncObject
{
    explicit SyncObject(Kind k) : kind(k) {}
    Kind kind;
    // event
    bool set = false;
    // set stays true from post until reset or signal. pulses counts signal calls, so a waiter that
    // saw an older count wakes even though set is already false again.
    uint64_t pulses = 0;
    // mutex
    pid_t owner = 0;
    // owner is the holder's thread id, 0 when free; depth counts that thread's nested
    // acquisitions.
    uint32_t depth = 0;
};
using ObjectPtr = std::shared_ptr<SyncObject>;

struct Table
{
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<uint32_t, ObjectPtr> handles;
    // Weak entries let a named object be shared while some handle keeps it; once every handle is
    // closed, the same name makes a fresh object.
    std::map<std::pair<Kind, std::string>, std::weak_ptr<SyncObject>> names;
    uint32_t next = 1;

    uint32_t insert(ObjectPtr obj)
    {
        // Skips 0 and handles still in use, so the counter can wrap without reusing a live handle.
        while (next == 0 || handles.count(next))
            ++next;
        uint32_t h = next++;
        handles.emplace(h, std::move(obj));
        return h;
    }
    ObjectPtr find(uint32_t h, Kind kind)
    {
        auto it = handles.find(h);
        if (it == handles.end() || it->second->kind != kind)
            return nullptr;
        return it->second;
    }
};

// Never destroyed: thread objects may outlive static destruction order.
Table& table()
{
    static Table* t = new Table;
    return *t;
}

pid_t selfId()
{
    // Cached per thread, so owner comparisons need no system call.
    static thread_local pid_t id = gettid();
    return id;
}

void failureTone()
{
    beep(1500, 1000);
}

// Mutexes held by this thread; freed when the thread ends.
struct HeldMutexes
{
    std::vector<ObjectPtr> held;
    // At thread exit, mutexes this thread still owns become free with depth 0, and all waiters are
    // woken to check again.
    ~HeldMutexes()
    {
        Table& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        for (auto& m : held)
            if (m->owner == selfId())
            {
                m->owner = 0;
                m->depth = 0;
            }
        t.changed.notify_all();
    }
};
// Kept under a thread key, not as a thread_local object: registering the
// destructor of one can abort the process when memory runs out. Null then.
HeldMutexes* heldMutexes()
{
    static const pthread_key_t key = []
    {
        pthread_key_t k;
        pthread_key_create(&k, [](void* h) { delete static_cast<HeldMutexes*>(h); });
        return k;
    }();
    auto* h = static_cast<HeldMutexes*>(pthread_getspecific(key));
    // If the allocation or the registration fails, the caller gets null and goes on without
    // tracking.
    if (!h && (h = new (std::nothrow) HeldMutexes) && pthread_setspecific(key, h) != 0)
    {
        delete h;
        h = nullptr;
    }
    return h;
}

// Under the table lock.
bool mutexFree(const SyncObject& m)
{
    // A mutex is free to the caller if nobody holds it or the caller already does, which makes it
    // recursive.
    return m.owner == 0 || m.owner == selfId();
}
void takeMutex(const ObjectPtr& m)
{
    if (m->owner == selfId())
    {
        ++m->depth;
        return;
    }
    m->owner = selfId();
    m->depth = 1;
    try
    {
        if (HeldMutexes* h = heldMutexes())
            h->held.push_back(m);
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory: owned all the same, only not freed should the thread end holding it.
    }
}
bool giveMutex(const ObjectPtr& m)
{
    // Releasing a mutex the thread does not own fails; only the last level frees it and wakes the
    // waiters.
    if (m->owner != selfId() || m->depth == 0)
        return false;
    if (--m->depth == 0)
    {
        m->owner = 0;
        if (HeldMutexes* h = heldMutexes())
            if (auto it = std::find(h->held.begin(), h->held.end(), m); it != h->held.end())
                h->held.erase(it);
        table().changed.notify_all();
    }
    return true;
}

template <class Ready> bool waitFor(std::unique_lock<std::mutex>& l, uint32_t ms, Ready ready)
{
    Table& t = table();
    // SEM_INDEFINITE_WAIT waits without limit; otherwise the deadline is on the steady clock. The
    // result is the ready predicate when the wait ends, so a condition met right at the deadline
    // still counts.
    if (ms == SEM_INDEFINITE_WAIT)
    {
        t.changed.wait(l, ready);
        return true;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    return t.changed.wait_until(l, deadline, ready);
}

// Both give 0 (no working handle, as the classes expect) when memory runs out.
uint32_t createObject(Kind kind, const char* name)
try
{
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    ObjectPtr obj;
    if (name)
    {
        // Expired names are swept on each named creation, so dead entries do not pile up in the
        // map.
        std::erase_if(t.names, [](const auto& n) { return n.second.expired(); });
        // The key includes the kind, so an event and a mutex with the same name are separate
        // objects.
        auto& slot = t.names[{kind, name}];
        obj = slot.lock();
        if (!obj)
        {
            obj = std::make_shared<SyncObject>(kind);
            slot = obj;
        }
    }
    else
        obj = std::make_shared<SyncObject>(kind);
    return t.insert(std::move(obj));
}
catch (const std::bad_alloc&)
{
    return 0;
}

// 0 when the handle does not designate an object of that kind.
uint32_t duplicateObject(Kind kind, uint32_t handle)
try
{
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    ObjectPtr obj = t.find(handle, kind);
    // The new handle shares the same object, which lives until its last handle is closed.
    return obj ? t.insert(std::move(obj)) : 0;
}
catch (const std::bad_alloc&)
{
    return 0;
}

bool closeObject(uint32_t handle)
{
    Table& t = table();
    ObjectPtr last; // released outside the lock
    // Declared after last, the guard is destroyed first, so a final object is destroyed after the
    // lock is released.
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.handles.find(handle);
    if (it == t.handles.end())
        return false;
    last = std::move(it->second);
    t.handles.erase(it);
    return true;
}

ObjectPtr findLocked(uint32_t handle, Kind kind)
{
    return table().find(handle, kind);
}

} // namespace

// ---- ESemaphore ----

ESemaphore::ESemaphore() : ESemaphore(static_cast<const char*>(nullptr)) {}

ESemaphore::ESemaphore(const char* name) : handle_(createObject(Kind::Event, name)) {}

ESemaphore::ESemaphore(uint32_t handle) : handle_(duplicateObject(Kind::Event, handle))
{
    if (!handle_)
        failureTone();
}

ESemaphore::ESemaphore(const ESemaphore& other)
    : handle_(duplicateObject(Kind::Event, other.handle_)), posts_(other.posts_.load())
{
    if (!handle_)
        failureTone();
}

ESemaphore& ESemaphore::operator=(const ESemaphore& other)
{
    if (this != &other)
    {
        uint32_t h = duplicateObject(Kind::Event, other.handle_);
        // The new handle exists before the old one closes, so assigning from a handle to the same
        // object never drops it to zero handles.
        if (handle_ && !closeObject(handle_))
            failureTone();
        handle_ = h;
        posts_ = other.posts_.load();
        if (!handle_)
            failureTone();
    }
    return *this;
}

ESemaphore::~ESemaphore()
{
    if (handle_ && !closeObject(handle_))
        failureTone();
}

void ESemaphore::post()
{
    // posts_ counts post calls on this ESemaphore object, apart from the shared event; reset
    // reports it.
    ++posts_;
    Table& t = table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        if (ObjectPtr e = findLocked(handle_, Kind::Event))
        {
            // The event stays set, so every wait returns at once until reset or signal.
            e->set = true;
            t.changed.notify_all();
            return;
        }
    }
    failureTone();
}

void ESemaphore::signal()
{
    Table& t = table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        if (ObjectPtr e = findLocked(handle_, Kind::Event))
        {
            // A pulse wakes only threads already waiting: it clears set and bumps the counter
            // their waits recorded.
            e->set = false;
            ++e->pulses;
            t.changed.notify_all();
            return;
        }
    }
    failureTone();
}

void ESemaphore::reset(int32_t* count)
{
    if (count)
        *count = posts_.load();
    Table& t = table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        if (ObjectPtr e = findLocked(handle_, Kind::Event))
        {
            e->set = false;
            return;
        }
    }
    failureTone();
}

bool ESemaphore::wait(uint32_t ms)
{
    Table& t = table();
    {
        std::unique_lock<std::mutex> l(t.lock);
        if (ObjectPtr e = findLocked(handle_, Kind::Event))
        {
            // The count is taken before waiting, so signal calls made before this wait began do
            // not wake it.
            const uint64_t pulses = e->pulses;
            return waitFor(l, ms, [&] { return e->set || e->pulses != pulses; });
        }
    }
    failureTone();
    return false;
}

bool ESemaphore::wait(IResourceLock& lock, uint32_t ms)
{
    Table& t = table();
    {
        std::unique_lock<std::mutex> l(t.lock);
        ObjectPtr e = findLocked(handle_, Kind::Event);
        ObjectPtr m = findLocked(lock.handle(), Kind::Mutex);
        if (e)
        {
            // Give up only the level this lock holds, and only if it holds one.
            const bool had = lock.held_ > 0 && m && giveMutex(m);
            // The mutex is given up and the pulse count captured under the same table lock, so no
            // signal can slip in between.
            const uint64_t pulses = e->pulses;
            bool ok = waitFor(l, ms, [&] { return e->set || e->pulses != pulses; });
            // The mutex is taken back without a time limit, even after a timeout, so the caller
            // returns holding the level it had.
            if (had)
            {
                t.changed.wait(l, [&] { return mutexFree(*m); });
                takeMutex(m);
            }
            return ok;
        }
    }
    failureTone();
    return false;
}

// ---- RSemaphore ----

RSemaphore::RSemaphore() : RSemaphore(static_cast<const char*>(nullptr)) {}

RSemaphore::RSemaphore(const char* name) : handle_(createObject(Kind::Mutex, name)) {}

RSemaphore::RSemaphore(uint32_t handle) : handle_(duplicateObject(Kind::Mutex, handle))
{
    if (!handle_)
        failureTone();
}

RSemaphore::~RSemaphore()
{
    if (!handle_)
        return;
    if (closeObject(handle_))
        handle_ = 0;
    else
        failureTone();
}

bool RSemaphore::request(uint32_t ms)
{
    Table& t = table();
    std::unique_lock<std::mutex> l(t.lock);
    ObjectPtr m = findLocked(handle_, Kind::Mutex);
    if (!m)
        return false;
    // A timeout returns false without taking the mutex.
    if (!waitFor(l, ms, [&] { return mutexFree(*m); }))
        return false;
    takeMutex(m);
    return true;
}

int RSemaphore::release()
{
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    ObjectPtr m = findLocked(handle_, Kind::Mutex);
    // 1 when a level was released; 0 for an unknown handle or a mutex this thread does not own.
    return m && giveMutex(m) ? 1 : 0;
}

// ---- MSemaphore ----

struct MSemaphore::WaitList
{
    // handles and values are parallel vectors, and count mirrors their size.
    std::vector<uint32_t> handles;
    std::vector<uint32_t> values;
    int32_t count = 0;
    bool any;
};

MSemaphore::MSemaphore(bool any) : list_(new WaitList)
{
    list_->any = any;
}

MSemaphore::~MSemaphore()
{
    delete list_;
}

namespace
{
void addEntry(std::vector<uint32_t>& hs, std::vector<uint32_t>& vs, int32_t& n, uint32_t h,
              uint32_t v)
{
    hs.push_back(h);
    vs.push_back(v);
    n = static_cast<int32_t>(hs.size());
}
void remEntry(std::vector<uint32_t>& hs, std::vector<uint32_t>& vs, int32_t& n, uint32_t h)
{
    auto it = std::find(hs.begin(), hs.end(), h);
    if (it == hs.end())
        return;
    // Only the first entry with this handle is removed, together with its value.
    vs.erase(vs.begin() + (it - hs.begin()));
    hs.erase(it);
    n = static_cast<int32_t>(hs.size());
}
} // namespace

uint32_t MSemaphore::add(ESemaphore& sem, uint32_t value)
{
    addEntry(list_->handles, list_->values, list_->count, sem.handle(), value);
    return 0;
}
uint32_t MSemaphore::add(RSemaphore& sem, uint32_t value)
{
    addEntry(list_->handles, list_->values, list_->count, sem.handle(), value);
    return 0;
}
uint32_t MSemaphore::rem(ESemaphore& sem)
{
    remEntry(list_->handles, list_->values, list_->count, sem.handle());
    return 0;
}
uint32_t MSemaphore::rem(RSemaphore& sem)
{
    remEntry(list_->handles, list_->values, list_->count, sem.handle());
    return 0;
}

bool MSemaphore::wait(uint32_t* value, uint32_t ms)
{
    Table& t = table();
    std::unique_lock<std::mutex> l(t.lock);
    std::vector<ObjectPtr> objs;
    std::vector<uint64_t> pulses;
    for (uint32_t h : list_->handles)
    {
        auto it = t.handles.find(h);
        // A handle closed since it was added fails the wait at once.
        if (it == t.handles.end())
            return false;
        objs.push_back(it->second);
        pulses.push_back(it->second->pulses);
    }
    if (objs.empty())
        return false;
    auto ready = [&](size_t i)
    {
        const SyncObject& o = *objs[i];
        return o.kind == Kind::Event ? o.set || o.pulses != pulses[i] : mutexFree(o);
    };
    size_t hit = objs.size();
    bool ok = waitFor(l, ms,
                      [&]
                      {
                          if (list_->any)
                          {
                              // In any mode the first ready object, in the order of adding, wins,
                              // and hit records its index.
                              for (size_t i = 0; i < objs.size(); ++i)
                                  if (ready(i))
                                      return hit = i, true;
                              return false;
                          }
                          // In all mode nothing is taken until every object is ready at the same
                          // moment under the table lock, so the mutexes are taken together or not
                          // at all.
                          for (size_t i = 0; i < objs.size(); ++i)
                              if (!ready(i))
                                  return false;
                          return true;
                      });
    if (!ok)
        return false;
    if (list_->any)
    {
        if (objs[hit]->kind == Kind::Mutex)
            takeMutex(objs[hit]);
        if (value)
            *value = list_->values[hit];
        return true;
    }
    for (auto& o : objs)
        if (o->kind == Kind::Mutex)
            takeMutex(o);
    // All mode reports 0 as the value.
    if (value)
        *value = 0;
    return true;
}

// ---- IResourceLock ----

IResourceLock::IResourceLock(RSemaphore& sem, int32_t timeout)
    : RSemaphore(sem.handle()), timeout_(timeout)
{
    // The lock holds its own duplicate handle of sem's mutex; ownership is per thread, so its
    // levels add to those taken through sem by the same thread.
    setLock(timeout);
}

IResourceLock::~IResourceLock()
{
    // Releases every level this lock still holds.
    while (held_ > 0)
        clearLock();
}

IResourceLock& IResourceLock::setLock(int32_t timeout)
{
    // A negative timeout waits without limit; held_ grows only when the request succeeds.
    if (request(timeout < 0 ? SEM_INDEFINITE_WAIT : static_cast<uint32_t>(timeout)))
        ++held_;
    return *this;
}

IResourceLock& IResourceLock::clearLock()
{
    // held_ counts only the levels taken through this lock, so levels taken elsewhere are never
    // released here.
    if (held_ > 0 && release())
        --held_;
    return *this;
}
