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

// One run against a bound of wall-clock time: its time and what the machine
// measurably took of it (waits for a core, stops, a peer's late bytes).
struct Timed
{
    long ms = 0;
    long machineMs = 0;
};

inline std::string figures(const Timed& t)
{
    return std::to_string(t.ms) + " ms (the machine took " + std::to_string(t.machineMs) + " ms)";
}

// A bound of wall-clock time exceeded. Only what the machine took can excuse
// it: an overrun beyond that fails at once. One within it may be load alone:
// under run-fuzz (KT_FUZZ_TIME_FINDINGS names a folder) the input is kept
// there, a line says so, and fuzzing goes on: run-fuzz replays it alone
// later. Elsewhere (a replay) `again` runs the input anew, up to three
// times, and the check fails at the first overrun the machine does not
// explain; a run within the bound, or three explained overruns, make it
// noise, printed with its figures.
template <class Again>
void timeBound(const char* file, int line, const char* what, const Timed& took, long boundMs,
               const uint8_t* data, std::size_t size, Again again)
{
    if (took.ms <= boundMs)
        return;
    const std::string bound = ", bound " + std::to_string(boundMs) + " ms";
    if (took.ms - boundMs > took.machineMs)
        fail(file, line, what, figures(took) + bound);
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
        std::fprintf(stderr, "time only: %s: %s%s; kept for replay in %s\n", what,
                     figures(took).c_str(), bound.c_str(), path.c_str());
        return;
    }
    std::string times = figures(took);
    for (int i = 0; i < 3; ++i)
    {
        const Timed t = again();
        times += ", " + figures(t);
        if (t.ms - boundMs > t.machineMs)
            fail(file, line, what, times + bound);
        if (t.ms <= boundMs)
            break;
    }
    std::fprintf(stderr, "time only, explained by the machine: %s: %s%s\n", what, times.c_str(),
                 bound.c_str());
}

} // namespace fuzz

#define FUZZ_CHECK(cond, detail)                                                                   \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
            ::fuzz::fail(__FILE__, __LINE__, #cond, (detail));                                     \
    } while (0)

// A bound of wall-clock time (see timeBound): `took` and what `again`, which
// runs the input anew, returns are Timed.
#define FUZZ_TIME_BOUND(what, took, boundMs, data, size, again)                                    \
    ::fuzz::timeBound(__FILE__, __LINE__, what, took, boundMs, data, size, again)
