// An in-memory list of time-stamped trace texts, written to a file on request.
#pragma once
#include <plinth/ibuffer0.hpp>
#include <plinth/istring.hpp>
#include <plinth/semaphor.hpp>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>

class MemTrace
{
public:
    struct TraceEntry
    {
        uint32_t tick; // time_100us when traced
        time_t time;   // calendar time when traced
        IBuffer0 text; // the formatted text and its terminating zero
    };

    static constexpr uint32_t maxText = 9999;

    MemTrace();
    ~MemTrace();
    MemTrace(const MemTrace&) = delete;
    MemTrace& operator=(const MemTrace&) = delete;

    void enable(bool on);
    bool enabled() const { return enabled_.load(); }

    // Appends an entry when enabled (texts over 9,999 characters are cut). Returns 0.
    uint32_t trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Appends every entry to the file and removes those written; true when
    // the file opened and every entry was written.
    bool flush(const IString& fileName);
    void clear();
    size_t size() const;

private:
    std::list<std::unique_ptr<TraceEntry>> entries_;
    mutable RSemaphore lock_;
    std::atomic<bool> enabled_;
};
