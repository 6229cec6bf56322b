/*
 * Tests IString, whose positions count from 1. Searches return 1-based positions, with 0 for not
 * found, and const indexing reads 0 outside the text while out-of-range writes throw PlinthExc. It
 * also checks removal, substrings and words with 1-based arguments, static forms that work on a
 * copy, operators that mix IString with C strings, and the tone sounded when position 0 is used.
 */
#include <plinth/PlinthExc.hpp>
#include <plinth/istring.hpp>

#include "fixtures/ToneRecorder.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

TEST(IString, PositionsCountFromOne)
{
    IString s("abcdef");
    EXPECT_EQ(s.indexOf('d', 1), 4u);
    EXPECT_EQ(s.indexOf('d'), 4u);
    // Start 2 is past the only 'a', and start 7 is past the last character, so both give 0.
    EXPECT_EQ(s.indexOf('a', 2), 0u);
    EXPECT_EQ(s.indexOf('z', 1), 0u);
    EXPECT_EQ(s.indexOf('f', 6), 6u);
    EXPECT_EQ(s.indexOf('f', 7), 0u);
    EXPECT_EQ(s[1], 'a');
    EXPECT_EQ(s[6], 'f');
    EXPECT_EQ(s[7], 0);
    const IString& c = s;
    EXPECT_EQ(c[-1], 0);
    // Writes at -1 and 101 throw, unlike the const read at -1, which gives 0.
    EXPECT_THROW(s[-1] = 'x', PlinthExc);
    EXPECT_THROW(s[101] = 'x', PlinthExc);
    s[2] = 'B';
    EXPECT_STREQ(s.text(), "aBcdef");
}

TEST(IString, RemoveSubStringWord)
{
    // remove(n) keeps the characters before position n, and a position past the text changes
    // nothing; remove(2,3) drops "bcd".
    EXPECT_STREQ(IString("abcdef").remove(3).text(), "ab");
    EXPECT_STREQ(IString("abcdef").remove(7).text(), "abcdef");
    EXPECT_STREQ(IString("abcdef").remove(200).text(), "abcdef");
    EXPECT_STREQ(IString("abcdef").remove(2, 3u).text(), "aef");
    EXPECT_STREQ(IString::remove(IString("abcdef"), 2, 3u).text(), "aef");
    EXPECT_STREQ(IString("abcdef").subString(3, 2).text(), "cd");
    EXPECT_STREQ(IString("abcdef").subString(3).text(), "cdef");
    EXPECT_STREQ(IString("abcdef").subString(1, 50).text(), "abcdef");

    IString line(" one, two three");
    EXPECT_EQ(line.numWords(" ,"), 3);
    EXPECT_STREQ(line.word(1, " ,").text(), "one");
    EXPECT_STREQ(line.word(3, " ,").text(), "three");
    // Word numbers start at 1, so 0 or one past the last word gives the "null" text.
    EXPECT_STREQ(line.word(0, " ,").text(), "null");
    EXPECT_STREQ(line.word(4, " ,").text(), "null");
}

TEST(IString, StaticFormsWorkOnACopy)
{
    const IString s(" ab ");
    EXPECT_STREQ(IString::strip(s).text(), "ab");
    EXPECT_STREQ(IString::upperCase(s).text(), " AB ");
    EXPECT_STREQ(IString::lowerCase(IString("Q")).text(), "q");
    EXPECT_STREQ(IString::leftJustify(s, 6, '.').text(), " ab ..");
    EXPECT_STREQ(IString::rightJustify(s, 6, '.').text(), ".. ab ");
    EXPECT_STREQ(IString::d2x(IString("255")).text(), "FF");
    EXPECT_STREQ(IString::c2x(IString("A")).text(), "41");
    EXPECT_EQ(IString::d2c(IString("65")), "A");
    EXPECT_STREQ(s.text(), " ab ");
}

TEST(IString, OperatorsAndConversions)
{
    IString a("ab");
    a += a;
    EXPECT_EQ(a, "abab");
    EXPECT_EQ("x" + IString("y"), "xy");
    EXPECT_EQ(IString("x") + "y", IString("xy"));
    EXPECT_NE(IString("x"), "y");
    EXPECT_TRUE("x" != IString("y"));
    IString n(42);
    EXPECT_EQ(std::string(static_cast<const char*>(n)), "42");
    EXPECT_TRUE(IString("123").isDigits());
    EXPECT_EQ(IString("123").asInt(), 123);

    std::istringstream in("abc def");
    IString w;
    in >> w;
    EXPECT_EQ(w, "abc");
    EXPECT_EQ(w.length(), 3u);
    std::ostringstream out;
    out << w;
    EXPECT_EQ(out.str(), "abc");

    std::istringstream lines("first\nsecond");
    EXPECT_EQ(IString::lineFrom(lines), "first");
}

TEST(IString, PositionZeroSoundsToneAndReadsPositionOne)
{
    fixtures::ToneRecorder tones;
    IString s("abcdef");
    const IString& c = s;
    EXPECT_EQ(c[0], 'a');
    // Reading position 0 records one tone with the fixture's values and returns position 1. A
    // write at 0 records a second tone and changes position 1, while reading position 1 itself
    // sounds no tone.
    EXPECT_EQ(tones.tones(), (std::vector<fixtures::ToneRecorder::Tone>{{1000, 500}}));
    s[0] = 'A';
    EXPECT_STREQ(s.text(), "Abcdef");
    EXPECT_EQ(tones.count(), 2u);
    EXPECT_EQ(c[1], 'A');
    EXPECT_EQ(tones.count(), 2u);
}
