/*
 * Table-driven tests that pin how IStringConv turns text into numbers and back. They cover hex and
 * decimal parsing with their overflow rules, hex and real formatting that must read back to the
 * same value, width fitting and ASCII-only case folding. They also cover the whole-text and range
 * checks a field uses before it takes input. Each row pairs an input with its exact expected
 * result, so changing a row changes what callers may rely on.
 */
#include <text/IStringConv.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{

TEST(IStringConv, HexTextToNumber)
{
    struct Case
    {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"ff", 0xff},
        {"0xff", 0xff},
        {"0XFF", 0xff},
        {"18", 0x18},
        {"4e", 0x4e},
        {" 0x1F", 0x1f},
        {"", 0},
        {"0x", 0},
        {"zz", 0},
        {"12g4", 0x12},
        {"0x00", 0},
        {"-1", 0},
        {"1ffffffff", 0xffffffff},
        {"0x123456789", 0x23456789},
    };
    // x2d takes leading blanks and a 0x or 0X prefix, stops at the first non-hex character, and
    // gives 0 when no digit is read. Overflow keeps the low 32 bits, so "0x123456789" gives
    // 0x23456789. "12g4" stops at g and gives 0x12, and "-1" gives 0 because no sign is taken.
    for (const auto& c : cases)
        EXPECT_EQ(IStringConv::x2d(c.text), c.value) << '"' << c.text << '"';
}

TEST(IStringConv, NumberToHexTextReadsBack)
{
    // d2x writes lower-case hex with no prefix, while hexText adds "0x". A negative int shows its
    // 32-bit pattern, so -1 becomes "ffffffff".
    EXPECT_EQ(IStringConv::d2x(0), "0");
    EXPECT_EQ(IStringConv::d2x(16), "10");
    EXPECT_EQ(IStringConv::d2x(255), "ff");
    EXPECT_EQ(IStringConv::d2x(-1), "ffffffff");
    EXPECT_EQ(IStringConv::hexText(0x1ff), "0x1ff");
    for (uint32_t v : {0u, 1u, 0x18u, 0x4eu, 0xffu, 0x80000000u})
        EXPECT_EQ(IStringConv::x2d(IStringConv::d2x(v)), v);
}

TEST(IStringConv, DecimalLikeStrtolSaturating)
{
    // asInt32 follows strtol: it takes leading blanks and a sign, stops at the first non-digit and
    // gives 0 with no digit. Out-of-range values clamp to INT32_MAX or INT32_MIN.
    EXPECT_EQ(IStringConv::asInt32("  -42x"), -42);
    EXPECT_EQ(IStringConv::asInt32("+7"), 7);
    EXPECT_EQ(IStringConv::asInt32("abc"), 0);
    EXPECT_EQ(IStringConv::asInt32("-"), 0);
    EXPECT_EQ(IStringConv::asInt32("2147483647"), 2147483647);
    EXPECT_EQ(IStringConv::asInt32("2147483648"), INT32_MAX);
    EXPECT_EQ(IStringConv::asInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(IStringConv::asInt32("-99999999999999999999"), INT32_MIN);
}

// For fields: the lower bits of the number itself, never a bound.
TEST(IStringConv, DecimalForAFieldKeepsTheLowerBits)
{
    struct Case
    {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"  -42x", -42},
        {"+7", 7},
        {"abc", 0},
        {"-", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967297", 1},
        {"-4294967297", -1},
        {"-2147483648", INT32_MIN},
        {"99999999999999999999", 1661992959}, // (10^20 - 1) mod 2^32
    };
    // asInt32Wrapped keeps the low 32 bits of the full value: "2147483648" is 2^31 and reads as
    // INT32_MIN, "4294967297" is 2^32 + 1 and reads as 1, and its negation reads as -1.
    for (const Case& c : cases)
        EXPECT_EQ(IStringConv::asInt32Wrapped(c.text), c.value) << c.text;
}

TEST(IStringConv, FittingToAWidth)
{
    // leftJustify pads and cuts on the right, with a blank as the default fill. rightJustify pads
    // and cuts on the left, so "abc" in width 2 keeps "bc".
    EXPECT_EQ(IStringConv::leftJustify("ab", 5, '*'), "ab***");
    EXPECT_EQ(IStringConv::leftJustify("abc", 2), "ab");
    EXPECT_EQ(IStringConv::leftJustify("", 2), "  ");
    EXPECT_EQ(IStringConv::rightJustify("ab", 5, '.'), "...ab");
    EXPECT_EQ(IStringConv::rightJustify("abc", 2, '0'), "bc");
    EXPECT_EQ(IStringConv::rightJustify("5", 2, '0'), "05");
}

TEST(IStringConv, AsciiCaseFoldingOnly)
{
    // Bytes above 0x7f such as \xe4 and \xc4 are left as they are, and equalsIgnoreCase does not
    // pair them.
    EXPECT_EQ(IStringConv::upperCase("abZ1\xe4"), "ABZ1\xe4");
    EXPECT_EQ(IStringConv::lowerCase("ABz1\xc4"), "abz1\xc4");
    EXPECT_TRUE(IStringConv::equalsIgnoreCase("AntNamesPort1", "antnamesport1"));
    EXPECT_FALSE(IStringConv::equalsIgnoreCase("a", "ab"));
    EXPECT_FALSE(IStringConv::equalsIgnoreCase("\xe4", "\xc4"));
}

TEST(IStringConv, RealLikeStrtodBeyondTheRangeAndBack)
{
    EXPECT_EQ(IStringConv::asDouble("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(IStringConv::asDouble(" -1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(IStringConv::asDouble("1e-999"), 0.0);
    // Unlike strtod, words such as inf are not taken, so the result is 0.
    EXPECT_EQ(IStringConv::asDouble("inf"), 0.0); // decimal numbers only
    // Parsing stops at the view's end rather than at a zero byte, so only "12." is seen.
    EXPECT_EQ(IStringConv::asDouble(std::string_view("12.5xyz", 3)),
              12.0); // the view's end ends the number
    for (double v : {0.0, -0.0, 1.0, 0.1, static_cast<double>(12.3f), 1e300, -4.9e-324})
        EXPECT_EQ(IStringConv::asDouble(IStringConv::fromDouble(v)), v)
            << IStringConv::fromDouble(v);
    EXPECT_EQ(IStringConv::fromDouble(12.5), "12.5");
}

// The park positions: a float on the card shows as its shortest text, and
// that text, typed back, gives the same float.
TEST(IStringConv, FloatsShowTheirShortestTextAndReadBack)
{
    constexpr float most = std::numeric_limits<float>::max();
    struct Row
    {
        double in; // what the field is given
        const char* text;
        float back; // the text read and narrowed
    };
    const Row rows[] = {
        {12.3f, "12.3", 12.3f},
        {2.1f, "2.1", 2.1f},
        {359.9f, "359.9", 359.9f},
        {-0.5f, "-0.5", -0.5f},
        {0.0f, "0", 0.0f},
        {1e-45f, "1e-45", 1e-45f}, // the least float
        {most, "3.4028235e+38", most},
        {0.1, "0.1", 0.1f}, // a double that no float holds keeps its own text
        {12.300000190734863, "12.3", 12.3f},
    };
    for (const Row& r : rows)
    {
        // fromReal prints a double that equals some float with that float's shortest text. So
        // 12.300000190734863, which is 12.3f widened, prints as "12.3".
        const std::string text = IStringConv::fromReal(r.in);
        EXPECT_EQ(text, r.text) << r.in;
        EXPECT_EQ(IStringConv::toFloat(IStringConv::asDouble(text)), r.back) << text;
    }
    // Every float of a sweep reads back as itself.
    for (float f = -400.0f; f <= 400.0f; f += 0.37f)
        ASSERT_EQ(IStringConv::toFloat(IStringConv::asDouble(IStringConv::fromFloat(f))), f);

    // Typed values beyond the float range saturate; infinities stay.
    EXPECT_EQ(IStringConv::toFloat(IStringConv::asDouble("1e39")), most);
    EXPECT_EQ(IStringConv::toFloat(IStringConv::asDouble("-3.5e38")), -most);
    // A finite double beyond the float range, such as 1.7e308, clamps as well, while NaN passes
    // through toFloat as NaN.
    EXPECT_EQ(IStringConv::toFloat(1.7e308), most);
    EXPECT_EQ(IStringConv::toFloat(IStringConv::asDouble("1e999")),
              std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(IStringConv::toFloat(std::numeric_limits<double>::quiet_NaN())));
    // A text beyond a double saturates as one beyond a float does.
    EXPECT_EQ(IStringConv::toFloatSaturated(IStringConv::asDouble("1e400")), most);
    EXPECT_EQ(IStringConv::toFloatSaturated(IStringConv::asDouble("-1e400")), -most);
    EXPECT_EQ(IStringConv::toFloatSaturated(12.5), 12.5f);
}

// A field takes a number only when its whole text is one.
TEST(IStringConv, WholeNumbersOnly)
{
    // Each row says whether the whole text, blanks around it allowed, reads as an int, a real or a
    // hex number. An empty or blank text counts as valid for all three.
    struct Row
    {
        const char* text;
        bool integer, real, hex;
    };
    const Row rows[] = {
        {"", true, true, true},         {"  ", true, true, true},
        {"42", true, true, true},       {" -5 ", true, true, false},
        {"+7", true, true, false},      {"12abc", false, false, true},
        {"90,5", false, false, false},  {"90.5", false, true, false},
        {"1e400", false, true, true},   {"1e", false, false, true},
        {"-", false, false, false},     {".", false, false, false},
        {"0x1A", false, false, true},   {"0x", false, false, false},
        {"zz", false, false, false},    {"1 2", false, false, false},
        {"-.5e-3", false, true, false}, {"\t9\n", true, true, true},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.text);
        // Hex refuses any sign and needs a digit after 0x, but accepts "12abc" and "1e400" because
        // every character is a hex digit. A comma is no decimal point for reals.
        EXPECT_EQ(IStringConv::readsWholeInt(r.text), r.integer);
        EXPECT_EQ(IStringConv::readsWholeReal(r.text), r.real);
        EXPECT_EQ(IStringConv::readsWholeHex(r.text), r.hex);
    }
}

// A field narrower than 32 bits takes only the numbers it holds; every digit
// counts, so no number beyond 32 bits wraps or saturates into the range.
TEST(IStringConv, WholeNumbersWithinARange)
{
    struct Row
    {
        const char* text;
        int32_t min, max;
        bool within;
    };
    const Row rows[] = {
        {"32767", -32768, 32767, true},
        {"32768", -32768, 32767, false},
        {"-32768", -32768, 32767, true},
        {"-32769", -32768, 32767, false},
        {"", -32768, 32767, true},
        {"12abc", -32768, 32767, false},
        {"4294967296", 0, 0, false},
        {"99999999999999999999", -1, 1, false},
        {"-0", 0, 255, true},
        {"-1", 0, 255, false},
        {"0", 1, 10, false},
        {"+10", 1, 10, true},
        {"2147483647", INT32_MIN, INT32_MAX, true},
        {"-2147483648", INT32_MIN, INT32_MAX, true},
        {"2147483648", INT32_MIN, INT32_MAX, false},
    };
    // Every digit is read, so "4294967296" is not wrapped to 0, and "-0" is 0 and so lies within 0
    // to 255.
    for (const Row& r : rows)
        EXPECT_EQ(IStringConv::readsWholeIntIn(r.text, r.min, r.max), r.within) << r.text;

    struct HexRow
    {
        const char* text;
        bool byte;
    };
    const HexRow hexRows[] = {
        {"ff", true},           {"0xFF", true}, {" 0x00ff ", true}, {"", true},
        {"100", false},         {"1ff", false}, {"zz", false},      {"0x", false},
        {"100000000ff", false}, // x2d would drop the high digits and give FF
    };
    // The full hex value is compared with the limit, so "100" and "1ff" exceed 0xFF, and blanks
    // around a prefixed text are allowed.
    for (const HexRow& r : hexRows)
        EXPECT_EQ(IStringConv::readsWholeHexUpTo(r.text, 0xFF), r.byte) << r.text;
}

} // namespace
