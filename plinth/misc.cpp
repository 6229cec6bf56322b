/*
 * Writes error, information, trace and debug records to log files named after the program path
 * that set_argv0 stores, and implements the append-only file write they share. The file name keeps
 * the program's drive, directory and base name and replaces the extension with .log, .inf or .dbg.
 * Without a program name a fixed fallback name is used, relative to the current directory. One
 * process-wide lock serializes the records and guards the stored path.
 */
#include <plinth/datetime.hpp>
#include <plinth/misc.hpp>
#include <plinth/semaphor.hpp>

#include "append_file.hpp"

#include <posix/PosixFile.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
// Lives for the process; never destroyed, so late log calls stay safe.
RSemaphore& logLock()
{
    static RSemaphore* lock = new RSemaphore();
    return *lock;
}

IString& programPath()
{
    static IString* path = new IString("");
    return *path;
}

struct PathParts
{
    std::string drive, directory, name, extension;
};

// Drive, directory, file name and extension; both '/' and '\' separate.
PathParts split(const IString& path)
{
    const std::string p(path.dataSize() == 0 ? "" : path.text(), path.length());
    PathParts parts;
    size_t rest = 0;
    // "C:\app\tool.exe" splits into drive "C:", directory "\app\", name "tool" and extension
    // ".exe"; "/usr/bin/srv" has no drive and no extension.
    if (p.size() >= 2 && p[1] == ':')
    {
        parts.drive = p.substr(0, 2);
        rest = 2;
    }
    const size_t slash = p.find_last_of("/\\");
    size_t file = rest;
    if (slash != std::string::npos && slash >= rest)
    {
        parts.directory = p.substr(rest, slash + 1 - rest);
        file = slash + 1;
    }
    const std::string leaf = p.substr(file);
    // Only the last dot starts the extension, so "a.tar.gz" has the name "a.tar".
    const size_t dot = leaf.find_last_of('.');
    parts.name = dot == std::string::npos ? leaf : leaf.substr(0, dot);
    parts.extension = dot == std::string::npos ? "" : leaf.substr(dot);
    return parts;
}

std::string logFile(const char* fallback, const char* suffix)
{
    const PathParts parts = split(programPath());
    // With no program name the record goes to the fallback name plus the suffix.
    if (parts.name.empty())
        return std::string(fallback) + suffix;
    return parts.drive + parts.directory + parts.name + suffix;
}

std::string fileOf(const IString& source)
{
    const PathParts parts = split(source);
    return parts.name + parts.extension;
}

std::string str(const IString& s)
{
    // An empty string becomes an empty std::string without calling text().
    return s.dataSize() == 0 ? std::string() : std::string(s.text(), s.length());
}

std::string leftJustified(std::string s, size_t width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

const char* const mainFallback = "IApplication_current_setArgs";
const char* const traceFallback = "set_argv0";

void writeRecord(const char* suffix, const char* kind, const IString& source,
                 const IString& function, int line, const IString& message)
{
    // The lock is held while the record is built and written, so the program path cannot change in
    // between and records reach the file one at a time.
    IResourceLock guard(logLock());
    const IDate date;
    const ITime time(date.value());
    std::string record = "# ";
    record += str(date.asString("%Y%m%d"));
    record += " ";
    record += str(time.asString("%H:%M:%S"));
    // kind follows the time directly and carries its own leading space.
    record += kind;
    record += "\n  File     :" + fileOf(source);
    record += "\n  Function :" + str(function);
    record += "\n  Line     :" + std::to_string(line);
    record += "\n  Message  :" + str(message);
    record += "\n";
    plinth_detail::append_file(logFile(mainFallback, suffix).c_str(), record.data(), record.size());
}

// The message, the file part in 20 columns and the line number in 3, bracketed.
std::string traceLine(const IString& source, int line, const IString& message)
{
    return str(message) + "  File :" + leftJustified(fileOf(source), 20) + " [" +
           leftJustified(std::to_string(line), 3) + "]";
}
} // namespace

namespace plinth_detail
{
bool append_file(const char* name, const void* bytes, size_t count)
{
    // The open is retried while interrupted; a new file is created with mode 0644.
    const int fd = kt_posix::retryEintr(
        [&] { return ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); });
    if (fd < 0)
        return false;
    bool ok = kt_posix::writeAll(fd, bytes, count);
    // Linux releases the descriptor even when close reports EINTR: never retry.
    if (::close(fd) != 0 && errno != EINTR)
        ok = false;
    return ok;
}
} // namespace plinth_detail

void set_argv0(const IString& path)
{
    IResourceLock guard(logLock());
    // Every later log file name is derived from this path.
    programPath() = path;
}

IString get_argv0()
{
    IResourceLock guard(logLock());
    return programPath();
}

void ErrorMessage::print(const IString& source, const IString& function, int line,
                         const IString& message)
{
    writeRecord(".log", " +++Error", source, function, line, message);
}

void ErrorMessage::infoOut(const IString& source, const IString& function, int line,
                           const IString& message)
{
    writeRecord(".inf", " +++Information", source, function, line, message);
}

void ErrorMessage::traceOut(const IString& source, int line, const IString& message)
{
    IResourceLock guard(logLock());
    const std::string text = traceLine(source, line, message) + "\n";
    plinth_detail::append_file(logFile(traceFallback, ".dbg").c_str(), text.data(), text.size());
}

void ErrorMessage::debugOut(const IString& source, const IString& function, int line,
                            const IString& message)
{
    IResourceLock guard(logLock());
    // Appends no bytes, which only creates the debug file if it is missing; the text itself goes
    // to stderr.
    plinth_detail::append_file(logFile(mainFallback, ".dbg").c_str(), "", 0);
    const std::string text =
        traceLine(source, line, message) + "  Function :" + str(function) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
