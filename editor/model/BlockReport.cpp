/*
 * Prints a printf-style diagnostic to standard output, but only after giving any held report.
 */
#include <model/BlockReport.hpp>

#include <cstdarg>
#include <cstdio>

void BlockReport::say(const char* format, ...)
{
    give();
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
