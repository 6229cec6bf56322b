// Events, mutexes, multiple waits and scoped locks. Handles are ids in a
// process-wide table; named objects are shared within the process.
// A failed operation sounds 1500 Hz for 1000 ms and goes on; nothing throws.
#pragma once
#include <atomic>
#include <cstdint>

constexpr uint32_t SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;

class IResourceLock;

// Never thrown; named for the operations' declarations.
class ESemException
{
};
class RSemException
{
};

// A manual-reset event.
class ESemaphore
{
public:
    ESemaphore();                          // new unnamed event, reset
    explicit ESemaphore(const char* name); // opens the named event or creates it
    explicit ESemaphore(uint32_t handle);  // a second handle of an existing event
    ESemaphore(const ESemaphore& other);   // the same event, own reference
    ESemaphore& operator=(const ESemaphore& other);
    ~ESemaphore();

    uint32_t handle() const { return handle_; }
    void post();                          // sets the event and counts the post
    void signal();                        // releases the current waiters, leaves it reset
    void reset(int32_t* count = nullptr); // stores the post count, resets
    bool wait(uint32_t ms = SEM_INDEFINITE_WAIT);
    // Releases the lock's mutex while waiting, then takes it again.
    bool wait(IResourceLock& lock, uint32_t ms = SEM_INDEFINITE_WAIT);
    int32_t postCount() const { return posts_.load(); }

private:
    uint32_t handle_ = 0;
    std::atomic<int32_t> posts_{0};
};

// A recursive mutex. A mutex whose owner thread ends is free again.
class RSemaphore
{
public:
    RSemaphore();
    explicit RSemaphore(const char* name);
    explicit RSemaphore(uint32_t handle);
    RSemaphore(const RSemaphore&) = delete;
    RSemaphore& operator=(const RSemaphore&) = delete;
    ~RSemaphore();

    uint32_t handle() const { return handle_; }
    bool request(uint32_t ms = SEM_INDEFINITE_WAIT);
    int release(); // non-zero on success, 0 when the caller did not own it

protected:
    uint32_t handle_ = 0;
};

// Waits for any one or all of several events and mutexes.
class MSemaphore
{
public:
    explicit MSemaphore(bool any);
    ~MSemaphore();
    MSemaphore(const MSemaphore&) = delete;
    MSemaphore& operator=(const MSemaphore&) = delete;

    uint32_t add(ESemaphore& sem, uint32_t value);
    uint32_t add(RSemaphore& sem, uint32_t value);
    uint32_t rem(ESemaphore& sem);
    uint32_t rem(RSemaphore& sem);
    // Any: stores the value of the first entry that became set (or the mutex
    // taken); all: stores 0. False on time-out or failure (value unchanged).
    bool wait(uint32_t* value, uint32_t ms = SEM_INDEFINITE_WAIT);

private:
    struct WaitList;
    WaitList* list_;
};

// Holds an RSemaphore for a scope. After a timed-out request the scope runs
// without the mutex and nothing is released.
class IResourceLock : public RSemaphore
{
public:
    explicit IResourceLock(RSemaphore& sem, int32_t timeout = -1);
    ~IResourceLock(); // releases what this lock holds
    bool owned() const { return held_ > 0; }

protected:
    IResourceLock& setLock(int32_t timeout);
    IResourceLock& clearLock();

private:
    friend class ESemaphore;
    int32_t timeout_;
    int held_ = 0; // levels taken by this lock
};
