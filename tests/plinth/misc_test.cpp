/*
 * Tests the diagnostics writers of ErrorMessage and the program path that names their files.
 * ProgramPath sets that path through set_argv0 for one scope. record builds a regular expression
 * for one error or information record: a stamp line followed by File, Function, Line and Message
 * lines, with file and message regex-escaped by the caller. The tests show that the files take the
 * program path's name with its extension, if any, replaced, and that fallback names are used when
 * there is no path. They also show that a record whose file cannot be opened is dropped without
 * blocking later records, and that records from several threads stay whole.
 */
#include <plinth/misc.hpp>

#include "fixtures/StdoutCapture.hpp"
#include "fixtures/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Sets the program path for a scope and clears it again.
class ProgramPath
{
public:
    explicit ProgramPath(const std::string& path) { set_argv0(IString(path.c_str())); }
    // Clears the path so later tests start without one.
    ~ProgramPath() { set_argv0(IString("")); }
};

// Matches the stamp line up to the record kind: '#', eight digits, a space and a time.
const char* const stamp = R"(# \d{8} \d\d:\d\d:\d\d)";

std::string record(const char* kind, const char* file, const char* function, int line,
                   const char* message)
{
    return std::string(stamp) + kind + "\n  File     :" + file + "\n  Function :" + function +
           "\n  Line     :" + std::to_string(line) + "\n  Message  :" + message + "\n";
}

std::string escaped(const std::string& s)
{
    // The characters that have a meaning in ECMAScript regular expressions.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    // $& stands for the whole match, so each special character gets a backslash before it: "100%"
    // stays as it is, and "a.b" becomes "a\.b".
    return std::regex_replace(s, special, R"(\$&)");
}
} // namespace

TEST(Diagnostics, ProgramPathNamesTheLogFiles)
{
    fixtures::TempDir dir;
    std::filesystem::create_directory(dir.path() / "bin");
    const std::string program = dir.file("bin/editor.exe");
    // The program file itself is never created; only its directory must exist for the logs.
    ProgramPath path(program);
    EXPECT_STREQ(get_argv0().text(), program.c_str());

    // The message is written as given, not used as a printf format, and only the part of the file
    // path after the last '/' or '\' is kept.
    ErrorMessage::print("src\\port_io.txt", "openPort", 42, "no port %s %n 100%");
    // A negative line number and an empty message are written as they are.
    ErrorMessage::infoOut("/home/u/src/main.cpp", "main", -1, "");
    ErrorMessage::traceOut("a/b\\trace.cpp", 7, "tick");

    const std::string log = dir.read("bin/editor.log");
    EXPECT_TRUE(
        std::regex_match(log, std::regex(record(R"( \+\+\+Error)", "port_io\\.txt", "openPort", 42,
                                                escaped("no port %s %n 100%").c_str()))))
        << log;
    const std::string inf = dir.read("bin/editor.inf");
    EXPECT_TRUE(std::regex_match(
        inf, std::regex(record(R"( \+\+\+Information)", "main\\.cpp", "main", -1, ""))))
        << inf;
    // Trace lines pad the file name to 20 characters plus a space and the line number to three,
    // left-justified: "trace.cpp" gets twelve spaces and 7 becomes "7  ".
    EXPECT_EQ(dir.read("bin/editor.dbg"), "tick  File :trace.cpp            [7  ]\n");
    // Writing the logs leaves the program path itself absent.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bin/editor.exe"));
}

TEST(Diagnostics, WithoutProgramPathUsesFallbackNames)
{
    fixtures::TempDir dir;
    // Without a program path the files go to the current directory.
    fixtures::CurrentDir here(dir.path());
    ProgramPath path("");
    EXPECT_STREQ(get_argv0().text(), "");

    ErrorMessage::print("x.cpp", "f", 1, "m1");
    ErrorMessage::print("x.cpp", "f", 2, "m2");
    ErrorMessage::infoOut("x.cpp", "f", 3, "i");
    ErrorMessage::traceOut("a_rather_long_source_name.cpp", 1234, "t");

    // Without a path, errors and information use the IApplication_current_setArgs names, while
    // trace lines use set_argv0.
    const std::string log = dir.read("IApplication_current_setArgs.log");
    // The second error record is appended after the first, so the file holds both in order.
    EXPECT_TRUE(
        std::regex_match(log, std::regex(record(R"( \+\+\+Error)", "x\\.cpp", "f", 1, "m1") +
                                         record(R"( \+\+\+Error)", "x\\.cpp", "f", 2, "m2"))))
        << log;
    EXPECT_FALSE(dir.read("IApplication_current_setArgs.inf").empty());
    // Longer names and numbers are not cut.
    EXPECT_EQ(dir.read("set_argv0.dbg"), "t  File :a_rather_long_source_name.cpp [1234]\n");

    fixtures::StdoutCapture capture(STDERR_FILENO);
    // debugOut writes to standard error rather than to a file, adds the function name and also
    // leaves the message unformatted.
    ErrorMessage::debugOut("dir\\dbg.cpp", "run", 9, "here %d");
    const std::string err = capture.text();
    EXPECT_EQ(err, "here %d  File :dbg.cpp              [9  ]  Function :run\n");
    // After debugOut the .dbg file of this name exists but stays empty.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "IApplication_current_setArgs.dbg"));
    EXPECT_EQ(dir.read("IApplication_current_setArgs.dbg"), "");
}

TEST(Diagnostics, UnopenableLogLosesRecordAndReleasesLock)
{
    fixtures::TempDir dir;
    {
        ProgramPath path(dir.file("missing/editor"));
        // The missing directory is not created, so the record is lost.
        ErrorMessage::print("x.cpp", "f", 1, "lost");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    }
    ProgramPath path(dir.file("editor"));
    // This print completes and is written, so the failed one left nothing held that would block
    // it.
    ErrorMessage::print("x.cpp", "f", 1, "kept");
    EXPECT_NE(dir.read("editor.log").find("  Message  :kept\n"), std::string::npos);
}

TEST(Diagnostics, RecordsOfSeveralThreadsNeverInterleave)
{
    fixtures::TempDir dir;
    ProgramPath path(dir.file("app"));
    // Each thread's message is 200 plus its index characters of its own letter, so a torn record
    // would show mixed letters or a wrong length.
    constexpr int threads = 8, records = 150;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
    {
        pool.emplace_back(
            [t]
            {
                const std::string message(200 + t, char('a' + t));
                for (int i = 0; i < records; ++i)
                {
                    // The function field carries the thread index and the line field the loop
                    // count, so the reader below can check each thread's order.
                    ErrorMessage::print("thread.cpp", IString(t), i, message.c_str());
                    ErrorMessage::traceOut("thread.cpp", i, message.c_str());
                }
            });
    }
    for (auto& th : pool)
        th.join();

    std::istringstream log(dir.read("app.log"));
    const std::regex header(std::string(stamp) + R"( \+\+\+Error)");
    std::vector<int> next(threads, 0);
    std::string l1, l2, l3, l4, l5;
    int count = 0;
    // Reads five lines per record; output from another thread inside a record would break the
    // fixed line prefixes.
    while (std::getline(log, l1))
    {
        ASSERT_TRUE(std::getline(log, l2) && std::getline(log, l3) && std::getline(log, l4) &&
                    std::getline(log, l5));
        ASSERT_TRUE(std::regex_match(l1, header)) << l1;
        ASSERT_EQ(l2, "  File     :thread.cpp");
        ASSERT_EQ(l3.substr(0, 12), "  Function :");
        const int t = std::stoi(l3.substr(12));
        // One thread's records appear in the order written, with none missing.
        ASSERT_EQ(l4, "  Line     :" + std::to_string(next[t]++));
        ASSERT_EQ(l5, "  Message  :" + std::string(200 + t, char('a' + t)));
        ++count;
    }
    EXPECT_EQ(count, threads * records);

    std::istringstream dbg(dir.read("app.dbg"));
    std::string line;
    // One letter repeated at least 200 times, then the padded file name and the bracketed line
    // number; the backreference rejects mixed letters.
    const std::regex trace(R"(([a-h])\1{199,}  File :thread\.cpp {10} \[\d+ *\])");
    int traces = 0;
    while (std::getline(dbg, line))
    {
        ASSERT_TRUE(std::regex_match(line, trace)) << line.substr(0, 80);
        ++traces;
    }
    EXPECT_EQ(traces, threads * records);
}
