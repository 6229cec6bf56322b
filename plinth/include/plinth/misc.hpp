// The remembered program path and the diagnostic logs named after it.
// One process-wide lock serialises every log operation.
#pragma once
#include <plinth/istring.hpp>

// Remembers the program path; the log files are named after it.
void set_argv0(const IString& path);
// The remembered path; empty when none was set.
IString get_argv0();

class ErrorMessage
{
public:
    // Error record appended to <base>.log.
    static void print(const IString& source, const IString& function, int line,
                      const IString& message);
    // Information record appended to <base>.inf.
    static void infoOut(const IString& source, const IString& function, int line,
                        const IString& message);
    // Trace line appended to <base>.dbg.
    static void traceOut(const IString& source, int line, const IString& message);
    // Debug line on standard error; <base>.dbg is created when absent.
    static void debugOut(const IString& source, const IString& function, int line,
                         const IString& message);
};
