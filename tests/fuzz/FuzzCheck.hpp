// The oracle of a harness: a failed check prints what failed and aborts, so
// libFuzzer keeps the input and the replay test fails.
#pragma once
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

} // namespace fuzz

#define FUZZ_CHECK(cond, detail)                                                                   \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
            ::fuzz::fail(__FILE__, __LINE__, #cond, (detail));                                     \
    } while (0)
