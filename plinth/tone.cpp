#include <plinth/tone.hpp>

#include <cerrno>
#include <mutex>
#include <new>
#include <unistd.h>

namespace
{

// Tones mark what a program should not reach unnoticed: a failed system call
// (the semaphores), a 1-based text read at position 0, the unsupported
// _spawnl, and a port's event thread starting, which neither the editor nor
// the remote serial service ever starts. The bell has no length of its own:
// nothing waits for the tone, so a tone never holds up its thread (the event
// thread's second-long start tone would otherwise hold up the port's first
// event and a com_close that comes meanwhile).
void defaultSink(uint32_t, uint32_t)
{
    if (!isatty(STDERR_FILENO))
        return;
    const char bell = '\a';
    if (::write(STDERR_FILENO, &bell, 1) != 1)
    {
        // no terminal to ring after all
    }
}

std::mutex& sinkLock()
{
    static std::mutex* m = new std::mutex;
    return *m;
}
BeepSink& sinkSlot()
{
    static BeepSink* s = new BeepSink(defaultSink);
    return *s;
}
// Made when the library loads, not at the first tone (memory may be short then).
const bool sinkReady = (sinkLock(), sinkSlot(), true);

} // namespace

BeepSink set_beep_sink(BeepSink sink)
{
    std::lock_guard<std::mutex> g(sinkLock());
    BeepSink old = std::move(sinkSlot());
    sinkSlot() = sink ? std::move(sink) : BeepSink(defaultSink);
    return old;
}

int32_t beep(uint32_t hz, uint32_t ms)
try
{
    BeepSink sink;
    {
        std::lock_guard<std::mutex> g(sinkLock());
        sink = sinkSlot();
    }
    sink(hz, ms);
    return 0;
}
catch (const std::bad_alloc&)
{
    // Tones sound on failures, in destructors too: never an exception.
    return ENOMEM;
}
