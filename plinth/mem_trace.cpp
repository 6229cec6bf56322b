/*
 * Collects formatted trace messages in memory while tracing is enabled and writes them to a file
 * on request. Formatting happens outside the lock; only the time stamps and the append to the list
 * run under it, so the entries sit in arrival order.
 */
#include <plinth/datetime.hpp>
#include <plinth/mem_trace.hpp>
#include <plinth/thread.hpp>

#include "append_file.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

MemTrace::MemTrace() : enabled_(false) {}

MemTrace::~MemTrace()
{
    clear();
}

void MemTrace::enable(bool on)
{
    enabled_.store(on);
}

uint32_t MemTrace::trace(const char* format, ...)
{
    if (!enabled_.load() || format == nullptr)
        return 0;
    auto entry = std::make_unique<TraceEntry>();
    std::vector<char> text(maxText + 1);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // Output longer than maxText is cut to maxText characters, and a formatting error gives an
    // empty message; the stored buffer includes the terminating zero.
    const uint32_t length = n < 0 ? 0 : (uint32_t(n) > maxText ? maxText : uint32_t(n));
    text[length] = 0;
    entry->text = IBuffer0(text.data(), length + 1);

    IResourceLock guard(lock_);
    entry->tick = time_100us();
    entry->time = std::time(nullptr);
    entries_.push_back(std::move(entry));
    return 0;
}

bool MemTrace::flush(const IString& fileName)
{
    IResourceLock guard(lock_);
    const std::string name(fileName.text(), fileName.dataSize() == 0 ? 0 : fileName.length());
    // The whole batch goes out in one append; the entries leave the list only
    // when it was written.
    std::string bytes;
    for (const auto& e : entries_)
    {
        const IString when = ITimeStamp(e->time).asString("%d.%m.%Y %H:%M:%S");
        char header[256];
        // Each record is the time stamp, the tick zero-padded to twelve digits, the message bytes,
        // then a newline and a zero byte.
        const int n =
            std::snprintf(header, sizeof header, "[%s (%012d)]", when.text(), int32_t(e->tick));
        bytes.append(header, n > 0 ? size_t(n) : 0);
        bytes.append(e->text.contents() ? e->text.contents() : "", e->text.dataSize());
        bytes.append("\x0A\x00", 2);
    }
    if (!plinth_detail::append_file(name.c_str(), bytes.data(), bytes.size()))
        return false;
    entries_.clear();
    return true;
}

void MemTrace::clear()
{
    IResourceLock guard(lock_);
    entries_.clear();
}

size_t MemTrace::size() const
{
    IResourceLock guard(lock_);
    return entries_.size();
}
