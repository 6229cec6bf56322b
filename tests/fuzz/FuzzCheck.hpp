// The oracle of a harness: a failed check prints what failed and aborts, so
// libFuzzer keeps the input and the replay test fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz
{

[[noreturn]] inline void fail(const char* file, int line, const char* what,
                              const std::string& detail)
{
    std::fprintf(stderr, "%s:%d: oracle failed: %s %s\n", file, line, what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// A bound of wall-clock time exceeded: load alone can do that, so it counts
// only where the input, run alone, exceeds it again. Under run-fuzz
// (KT_FUZZ_TIME_FINDINGS names a folder) the input is kept there, a line
// says so, and fuzzing goes on untouched: run-fuzz replays it alone later.
// Elsewhere (a replay) `again` runs the input anew and gives its time, up to
// three times; the check fails only when every run exceeded the bound.
template <class Again>
void timeBound(const char* file, int line, const char* what, long tookMs, long boundMs,
               const uint8_t* data, std::size_t size, Again again)
{
    if (tookMs <= boundMs)
        return;
    if (const char* folder = std::getenv("KT_FUZZ_TIME_FINDINGS"); folder && *folder)
    {
        uint64_t hash = 14695981039346656037u; // FNV-1a: one file per input
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 1099511628211u;
        char name[32];
        std::snprintf(name, sizeof name, "/time-%016llx", static_cast<unsigned long long>(hash));
        const std::string path = folder + std::string(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
            fail(file, line, what, "and its input could not be kept in " + path);
        std::fprintf(stderr, "time only: %s: %ld ms, bound %ld ms; kept for replay in %s\n", what,
                     tookMs, boundMs, path.c_str());
        return;
    }
    std::string times = std::to_string(tookMs);
    for (int i = 0; i < 3; ++i)
    {
        const long ms = again();
        times += ", " + std::to_string(ms);
        if (ms <= boundMs)
        {
            std::fprintf(stderr, "time only, not again: %s: %s ms, bound %ld ms\n", what,
                         times.c_str(), boundMs);
            return;
        }
    }
    fail(file, line, what, times + " ms, bound " + std::to_string(boundMs) + " ms");
}

} // namespace fuzz

#define FUZZ_CHECK(cond, detail)                                                                   \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
            ::fuzz::fail(__FILE__, __LINE__, #cond, (detail));                                     \
    } while (0)

// A bound of wall-clock time (see timeBound); `again` runs the input anew.
#define FUZZ_TIME_BOUND(what, tookMs, boundMs, data, size, again)                                  \
    ::fuzz::timeBound(__FILE__, __LINE__, what, tookMs, boundMs, data, size, again)
