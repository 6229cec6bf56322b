/*
 * Tests IString0, a zero-terminated string with zero-based positions built on IBuffer0. A null
 * source gives length 0 and the text "null", while a default string has empty text and a one-byte
 * data size for its terminator. Several operations that clear a string also produce the "null"
 * form. The cases cover removal, substrings, searches, justification, case, self-append,
 * termination of raw bytes, number conversion under a comma locale, words, conversions between
 * decimal, hexadecimal and byte strings, and line reading in bounded pieces.
 */
#include "fixtures/ScopedLocale.hpp"

#include <plinth/PlinthExc.hpp>
#include <plinth/istring0.hpp>

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>

namespace
{
std::string str(const IString0& s)
{
    // length excludes the terminator, so only the visible characters are compared.
    return std::string(s.text(), s.length());
}
} // namespace

TEST(IString0, NullAndEmpty)
{
    IString0 fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.length(), 0u);
    EXPECT_STREQ(fromNull.text(), "null");
    IString0 empty;
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_STREQ(empty.text(), "");
    EXPECT_EQ(empty.dataSize(), 1u);
}

TEST(IString0, RemoveAndSubString)
{
    struct Case
    {
        const char* name;
        void (*op)(IString0&);
        const char* text;
    };
    // Positions are zero-based: subString(2,3) takes "cde", remove(4,false) keeps "ef" and
    // remove(2,true) keeps "ab". Removing from index 10 with cut false clears the string to its
    // "null" form, and counts past the end are clipped.
    const Case cases[] = {
        {"subString(2,3)", [](IString0& s) { s.subString(2, 3); }, "cde"},
        {"subString(2)", [](IString0& s) { s.subString(2); }, "cdef"},
        {"remove(4,false)", [](IString0& s) { s.remove(4, false); }, "ef"},
        {"remove(2,true)", [](IString0& s) { s.remove(2, true); }, "ab"},
        {"remove(10,false)", [](IString0& s) { s.remove(10, false); }, "null"},
        {"remove(1,2)", [](IString0& s) { s.remove(1u, 2u); }, "adef"},
        // at or after the length: unchanged, whatever the buffer size
        {"remove(6,true)", [](IString0& s) { s.remove(6, true); }, "abcdef"},
        {"remove(99,true)", [](IString0& s) { s.remove(99, true); }, "abcdef"},
        {"remove(100,true)", [](IString0& s) { s.remove(100, true); }, "abcdef"},
        {"remove(5000,true)", [](IString0& s) { s.remove(5000, true); }, "abcdef"},
        {"subString(1,5)", [](IString0& s) { s.subString(1, 5); }, "bcdef"},
        {"subString(1,100)", [](IString0& s) { s.subString(1, 100); }, "bcdef"},
        {"subString(0,1000)", [](IString0& s) { s.subString(0, 1000); }, "abcdef"},
    };
    for (const auto& c : cases)
    {
        IString0 s("abcdef");
        EXPECT_NO_THROW(c.op(s)) << c.name;
        EXPECT_STREQ(s.text(), c.text) << c.name;
    }
}

TEST(IString0, SearchesAreZeroBased)
{
    IString0 s("abcdef");
    EXPECT_EQ(s.indexOf('a'), 0u);
    EXPECT_EQ(s.indexOf('d', 1), 3u);
    // A start past the only match, a missing character or a start beyond the text all give npos.
    // indexOfAnyBut reports 3 for 'c' at index 2.
    EXPECT_EQ(s.indexOf('a', 1), IBuffer0::npos);
    EXPECT_EQ(s.indexOf('z'), IBuffer0::npos);
    EXPECT_EQ(s.indexOf('a', 100), IBuffer0::npos);
    EXPECT_EQ(s.indexOfAnyBut(IString0("ab")), 3u);
}

TEST(IString0, JustifyCaseStrip)
{
    EXPECT_STREQ(IString0("ab").leftJustify(5, '*').text(), "ab***");
    EXPECT_STREQ(IString0("ab").rightJustify(5, '.').text(), "...ab");
    // A width below the current length leaves the text as it is. Stripping every character gives
    // "", whereas a null source keeps "null".
    EXPECT_STREQ(IString0("abcdef").leftJustify(3, '*').text(), "abcdef");
    EXPECT_STREQ(IString0("aZ1x").upperCase().text(), "AZ1X");
    EXPECT_STREQ(IString0("aZ1X").lowerCase().text(), "az1x");
    EXPECT_STREQ(IString0("  a b  ").strip().text(), "a b");
    EXPECT_STREQ(IString0("xxxx").strip('x').text(), "");
    EXPECT_STREQ(IString0("--a-").stripLeading('-').text(), "a-");
    EXPECT_STREQ(IString0(static_cast<const char*>(nullptr)).strip().text(), "null");
}

TEST(IString0, AppendIncludingItself)
{
    IString0 a("abc");
    a += a;
    EXPECT_STREQ(a.text(), "abcabc");
    EXPECT_EQ(a.length(), 6u);
    // dataSize counts the terminator: 6 + 1.
    EXPECT_EQ(a.dataSize(), 7u);

    IString0 b(std::string(120, 'q').c_str());
    b += b;
    EXPECT_EQ(str(b), std::string(240, 'q'));

    IString0 empty;
    empty += IString0("x");
    EXPECT_STREQ(empty.text(), "x");
    EXPECT_STREQ((IString0("ab") + IString0("cd")).text(), "abcd");
    EXPECT_TRUE(IString0("ab") == IString0("ab"));
    EXPECT_FALSE(IString0("ab") == IString0("abc"));
}

TEST(IString0, TextIsTerminatedWhenBytesHoldNoZero)
{
    // 100 bytes fill the buffer exactly; the text still ends after them.
    const std::string raw(100, 'r');
    IString0 s(IBuffer0(raw.data(), 100));
    EXPECT_EQ(s.bufferSize(), 100u);
    EXPECT_EQ(s.length(), 100u);
    EXPECT_EQ(std::string(s.text()), raw);

    IString0 t("abc");
    // Writing over the zero extends the length to 4, but the later write past the data is not
    // counted, and the text still stops after 'x'.
    t[3] = 'x'; // over the terminating zero
    t[4] = 'y'; // beyond the data
    EXPECT_EQ(t.length(), 4u);
    EXPECT_STREQ(t.text(), "abcx");
}

TEST(IString0, Numbers)
{
    // The second argument is the radix, except with a char, which is repeated the given number of
    // times.
    EXPECT_STREQ(IString0(255, 16).text(), "ff");
    EXPECT_STREQ(IString0(-42).text(), "-42");
    EXPECT_STREQ(IString0(0xFFFFFFFFul, 10).text(), "4294967295");
    EXPECT_STREQ(IString0(5u, 2).text(), "101");
    EXPECT_STREQ(IString0(1.5).text(), "1.5");
    EXPECT_STREQ(IString0(0.1).text(), "0.1");
    EXPECT_STREQ(IString0(1e20).text(), "1e+20");
    EXPECT_STREQ(IString0(3ul, 'z').text(), "zzz");
    EXPECT_EQ(IString0("123").asInt(), 123);
    // asInt stops at the first non-digit, gives 0 for empty text and clamps overflow to INT32_MAX.
    EXPECT_EQ(IString0("-7x").asInt(), -7);
    EXPECT_EQ(IString0().asInt(), 0);
    EXPECT_EQ(IString0("99999999999").asInt(), INT32_MAX);
    EXPECT_DOUBLE_EQ(IString0("2.25").asDouble(), 2.25);
    EXPECT_TRUE(IString0("0123").isDigits());
    EXPECT_FALSE(IString0("12a").isDigits());
    EXPECT_FALSE(IString0().isDigits());
}

TEST(IString0, NumbersIgnoreCommaLocale)
{
    fixtures::ScopedLocale comma(LC_ALL);
    // When the fixture cannot set its locale, the test is skipped with the fixture's reason.
    if (!comma.active())
        GTEST_SKIP() << comma.missing();
    EXPECT_STREQ(IString0(1.5).text(), "1.5");
    EXPECT_DOUBLE_EQ(IString0("2.5").asDouble(), 2.5);
}

TEST(IString0, Words)
{
    IString0 s(" one, two three");
    EXPECT_EQ(s.numWords(" ,"), 3);
    EXPECT_STREQ(s.word(1, " ,").text(), "two");
    // Word indices run from 0 to 2 here, so index 3 is out of range and yields the "null" form.
    IString0 none = s.word(3, " ,");
    EXPECT_EQ(none.length(), 0u);
    EXPECT_STREQ(none.text(), "null");
}

TEST(IString0, RadixConversions)
{
    IString0 bytes(IBuffer0("\x01\xAB", 2));
    // c2x writes two uppercase hex digits per byte. d2x pads its result to an even digit count, as
    // in "0100" for 00256, gives empty text for "0" and returns non-digit input unchanged.
    EXPECT_STREQ(bytes.c2x().text(), "01AB");
    struct Case
    {
        const char* in;
        const char* d2x;
    };
    const Case cases[] = {
        {"255", "FF"},
        {"4294967296", "0100000000"},
        {"0", ""},
        {"00256", "0100"},
        {"2147483648", "80000000"},
        {"9999999999", "02540BE3FF"},
        {"340282366920938463463374607431768211456", "0100000000000000000000000000000000"},
        {"12a", "12a"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(IString0(c.in).d2x().text(), c.d2x) << c.in;

    // A long decimal number and its bytes agree digit for digit.
    std::string digits = "1";
    for (int i = 0; i < 60; ++i)
        digits += "0";
    IString0 big(digits.c_str());
    // d2c turns the 61-digit number into bytes. Feeding them back through decimalMath, most
    // significant first, rebuilds the digits with leading zeros, which are stripped before
    // comparing.
    big.d2c();
    IString0 back;
    back = "";
    for (uint32_t i = 0; i < big.length(); ++i)
        back.decimalMath(uint8_t(big[i]));
    IString0 trimmed = back;
    trimmed.stripLeading('0');
    EXPECT_EQ(str(trimmed), digits);
}

TEST(IString0, ByteMath)
{
    IString0 b(IBuffer0("\x19", 1)); // 25
    // binaryMath multiplies the byte string by 10 and adds the digit.
    b.binaryMath(6);                 // 256
    EXPECT_EQ(str(b), std::string("\x01\x00", 2));
    IString0 d("255");
    // decimalMath multiplies the decimal text by 256 and adds the byte; likewise, "001" becomes 1
    // * 256 + 0.
    d.decimalMath(1); // 65281, width 3 + 3
    EXPECT_STREQ(d.text(), "065281");
    IString0 z("001");
    z.decimalMath(0); // 256, width 3 + 3 - 2
    EXPECT_STREQ(z.text(), "0256");
}

TEST(IString0, LineFromLongLineInPieces)
{
    const std::string longLine(2500, 'L');
    std::istringstream in(longLine + "\nshort\n" + std::string(999, 'e') + "\nlast");
    std::string whole;
    // Each call returns at most 999 characters, so the 2500-character line arrives in three
    // pieces, 999, 999 and 502, and the stream stays good between them.
    for (int i = 0; i < 3; ++i)
    {
        IString0 piece = IString0::lineFrom(in);
        EXPECT_LE(piece.length(), 999u);
        whole += str(piece);
    }
    EXPECT_EQ(whole, longLine);
    EXPECT_TRUE(in.good());
    EXPECT_STREQ(IString0::lineFrom(in).text(), "short");
    // After "last", which has no newline, one more call gives empty text and sets failbit.
    EXPECT_EQ(IString0::lineFrom(in).length(), 999u); // exactly 999: one piece
    EXPECT_STREQ(IString0::lineFrom(in).text(), "last");
    EXPECT_EQ(IString0::lineFrom(in).length(), 0u);
    EXPECT_TRUE(in.fail());
}

TEST(IString0, StreamOperators)
{
    std::istringstream in("abc def");
    IString0 s;
    in >> s;
    EXPECT_EQ(s.length(), 3u);
    EXPECT_STREQ(s.text(), "abc");
    std::ostringstream out;
    out << s << IString0("!");
    EXPECT_EQ(out.str(), "abc!");
    EXPECT_STREQ(IString0::maxLong, "2147483647L");
}
