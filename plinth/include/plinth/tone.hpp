// Tones. Every tone of the library goes to one replaceable sink, so that a
// test records them and no caller waits for one.
#pragma once
#include <cstdint>
#include <functional>

// Receives every tone. The default sink rings the console bell on standard
// error when that is a terminal and returns at once, else does nothing.
using BeepSink = std::function<void(uint32_t hz, uint32_t ms)>;
// Installs a sink and returns the previous one; an empty sink restores the default.
BeepSink set_beep_sink(BeepSink sink);

extern "C"
{
    // Hands the tone to the sink (returns when the sink does). Returns 0, or
    // ENOMEM when there was no memory to reach the sink.
    int32_t beep(uint32_t hz, uint32_t ms);
}
