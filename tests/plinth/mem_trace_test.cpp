/*
 * Exercises MemTrace, an in-memory list of printf-formatted text entries that is filled only while
 * enabled and that flush appends to a file and then empties. The helper records parses such a file
 * back. Each record is a bracketed header with a fixed digit pattern and a parenthesized 12-digit
 * number, then the text, then the bytes NUL, newline, NUL. Any deviation yields an empty vector,
 * so the size checks fail. The tests cover enabling, appending across flushes, keeping entries
 * when a flush fails, cutting long text, and tracing, enabling and flushing from several threads
 * at once.
 */
#include <plinth/mem_trace.hpp>

#include "fixtures/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Splits a trace file into (header, text) pairs; fails on a malformed record.
std::vector<std::pair<std::string, std::string>> records(const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The number in parentheses may be negative; regex_match needs the whole header to match, not
    // just a prefix.
    const std::regex header(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d \(-?\d{12}\)\])");
    size_t at = 0;
    while (at < bytes.size())
    {
        // The first ')' after a record's start closes its header, because the header's only
        // parenthesis comes before any text; a ')' inside the text is never reached by this
        // search.
        const size_t close = bytes.find(')', at);
        if (close == std::string::npos || close + 1 >= bytes.size() || bytes[close + 1] != ']')
            return {};
        const std::string h = bytes.substr(at, close + 2 - at);
        if (!std::regex_match(h, header))
            return {};
        const size_t zero = bytes.find('\0', close + 2);
        // The text ends at the first NUL, which must be followed by a newline and a second NUL;
        // text that itself held a NUL would be split wrongly.
        if (zero == std::string::npos || bytes.compare(zero + 1, 2, std::string("\n\0", 2)) != 0)
            return {};
        out.emplace_back(h, bytes.substr(close + 2, zero - close - 2));
        // Skips NUL, newline, NUL so the next record starts right after.
        at = zero + 3;
    }
    return out;
}
} // namespace

TEST(MemTrace, RecordsWrittenByFlush)
{
    fixtures::TempDir dir;
    MemTrace t;
    // While disabled, trace stores nothing yet still returns 0.
    EXPECT_EQ(t.trace("ignored %d", 1), 0u);
    EXPECT_EQ(t.size(), 0u);
    t.enable(true);
    EXPECT_EQ(t.trace("first %d", 1), 0u);
    t.trace("%s", "second");
    EXPECT_EQ(t.size(), 2u);
    // A successful flush writes all entries and empties the list.
    EXPECT_TRUE(t.flush(dir.file("trace.bin").c_str()));
    EXPECT_EQ(t.size(), 0u);

    const auto r = records(dir.read("trace.bin"));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].second, "first 1");
    EXPECT_EQ(r[1].second, "second");

    // Appends; an empty list writes nothing and still succeeds.
    t.trace("third");
    EXPECT_TRUE(t.flush(dir.file("trace.bin").c_str()));
    EXPECT_TRUE(t.flush(dir.file("trace.bin").c_str()));
    // The third flush appended the one "third" entry after the two already there, and the fourth,
    // with an empty list, added nothing.
    EXPECT_EQ(records(dir.read("trace.bin")).size(), 3u);
}

TEST(MemTrace, FailedFlushKeepsEntries)
{
    fixtures::TempDir dir;
    MemTrace t;
    t.enable(true);
    t.trace("kept");
    // A file in a missing directory cannot be opened, and the entry stays for a later flush.
    EXPECT_FALSE(t.flush(dir.file("no/such/dir/trace.bin").c_str()));
    EXPECT_EQ(t.size(), 1u);
    // Disabling stops new entries but keeps the stored one; only clear drops it.
    t.enable(false);
    t.trace("not kept");
    EXPECT_EQ(t.size(), 1u);
    t.clear();
    EXPECT_EQ(t.size(), 0u);
}

TEST(MemTrace, LongTextIsCut)
{
    fixtures::TempDir dir;
    MemTrace t;
    t.enable(true);
    const std::string big(12000, 'z');
    t.trace("%s", big.c_str());
    ASSERT_TRUE(t.flush(dir.file("t").c_str()));
    const auto r = records(dir.read("t"));
    ASSERT_EQ(r.size(), 1u);
    // 12000 characters in, 9999 out: the text is cut, not rejected.
    EXPECT_EQ(r[0].second, std::string(9999, 'z'));
}

TEST(MemTrace, SeveralThreadsTraceEnableAndFlush)
{
    fixtures::TempDir dir;
    const std::string file = dir.file("mt.bin");
    MemTrace t;
    t.enable(true);
    std::atomic<bool> stop{false};
    std::vector<std::thread> pool;
    // Four writers each trace 500 numbered entries, 2000 in all.
    for (int k = 0; k < 4; ++k)
        pool.emplace_back(
            [&t, k]
            {
                for (int i = 0; i < 500; ++i)
                    t.trace("w%d-%d", k, i);
            });
    // Keeps calling enable(true) while tracing and flushing go on, so enabling must not lose or
    // disturb entries.
    std::jthread toggler(
        [&]
        {
            while (!stop.load())
                t.enable(true);
        });
    std::jthread flusher(
        [&]
        {
            // Twenty flushes during the writing each append some of the entries to the same file.
            for (int i = 0; i < 20; ++i)
                t.flush(file.c_str());
        });
    for (auto& th : pool)
        th.join();
    flusher.join();
    stop = true;
    toggler.join();
    // The last flush writes whatever the concurrent flushes left.
    ASSERT_TRUE(t.flush(file.c_str()));
    const auto r = records(dir.read("mt.bin"));
    ASSERT_EQ(r.size(), 2000u);
    std::vector<int> next(4, 0);
    for (const auto& [h, text] : r)
    {
        // Works because k is a single digit: "w3-17" gives 3.
        const int k = text[1] - '0';
        // Each writer's entries must appear in the order traced, with no gap or repeat across the
        // many flushes.
        EXPECT_EQ(text, "w" + std::to_string(k) + "-" + std::to_string(next[k]++));
    }
}
