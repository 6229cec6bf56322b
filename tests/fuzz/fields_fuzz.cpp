// Texts typed into the editor's number fields, through the readings that
// decide whether a field takes its text and the value it then stores.
//
// Input: eight bytes (a range's lowest and highest value, two 32-bit
// little-endian numbers, which also read as one double), then the text.
// Oracle, written from the fields' rules apart from the code under test:
// - a whole decimal number is blanks, one optional sign, digits, blanks; a
//   whole real number has digits with at most one point (a digit before or
//   after it) and an optional exponent with digits; whole hexadecimal digits
//   may follow "0x"; blanks alone read whole, as 0;
// - a field of a range takes a whole number within it, every digit counted:
//   the card's 16-bit fields -32768 to 32767, its 8-bit fields 0 to 255 (in
//   decimal and in hexadecimal), and the input's own range;
// - a taken decimal text stores its own number, a taken hexadecimal text its
//   own value; a real text stores the nearest float, the largest float of
//   its sign beyond the float range and beyond that of a double;
// - any double narrowed for a float field: the same rule, NaN stays NaN.
#include "fuzz/FuzzCheck.hpp"
#include "fuzz/NumberReferences.hpp"

#include <model/CardLayout.hpp>
#include <text/IStringConv.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>

namespace
{

// The values of a card field of `bits` bits, read signed or unsigned.
struct Range
{
    int64_t low;
    int64_t high;
};
constexpr Range kSigned16{-(int64_t{1} << 15), (int64_t{1} << 15) - 1};
constexpr Range kUnsigned8{0, (int64_t{1} << 8) - 1};

bool blank(char c)
{
    return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0';
}

// The text without the blanks around it.
std::string_view middle(std::string_view s)
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool decimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool hexadecimalDigit(char c)
{
    return decimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool allOf(std::string_view s, bool (*digit)(char))
{
    for (char c : s)
        if (!digit(c))
            return false;
    return true;
}

// A number read whole; `beyond` when it lies past every 32-bit range (its
// value is then only its sign).
struct Reading
{
    int64_t value = 0;
    bool beyond = false;
};

// The digits without leading zeros as a number, or beyond once they are
// more than `most` digits.
Reading digitsValue(std::string_view digits, int base, std::size_t most)
{
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.size() > most)
        return {0, true};
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    FUZZ_CHECK(ec == std::errc() && end == digits.data() + digits.size(), std::string(digits));
    return {int64_t(v), false};
}

std::optional<Reading> wholeDecimal(std::string_view text)
{
    std::string_view s = middle(text);
    if (s.empty())
        return Reading{};
    const bool negative = s.front() == '-';
    if (s.front() == '-' || s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || !allOf(s, decimalDigit))
        return std::nullopt;
    Reading r = digitsValue(s, 10, 11);
    if (negative)
        r.value = -r.value;
    if (r.beyond)
        r.value = negative ? -1 : 1;
    return r;
}

std::optional<Reading> wholeHexadecimal(std::string_view text)
{
    std::string_view s = middle(text);
    if (s.empty())
        return Reading{};
    if (s.starts_with("0x") || s.starts_with("0X"))
        s.remove_prefix(2);
    if (s.empty() || !allOf(s, hexadecimalDigit))
        return std::nullopt;
    return digitsValue(s, 16, 9);
}

// Digits with at most one point and a digit on either side of it, then
// "e" or "E", a sign and digits.
bool wholeReal(std::string_view text)
{
    std::string_view s = middle(text);
    if (s.empty())
        return true;
    if (s.front() == '-' || s.front() == '+')
        s.remove_prefix(1);
    const std::size_t e = s.find_first_of("eE");
    std::string_view mantissa = s.substr(0, e);
    if (e != std::string_view::npos)
    {
        std::string_view exponent = s.substr(e + 1);
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
            exponent.remove_prefix(1);
        if (exponent.empty() || !allOf(exponent, decimalDigit))
            return false;
    }
    const std::size_t point = mantissa.find('.');
    const std::string_view before = mantissa.substr(0, point);
    const std::string_view after =
        point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    return before.size() + after.size() > 0 && allOf(before, decimalDigit) &&
           allOf(after, decimalDigit);
}

// The float a whole real text stores: the C library's reading, then the
// field's narrowing.
float storedReal(std::string_view text)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string s(middle(text));
    return fuzz::refFloat(s.empty() ? 0.0 : strtod_l(s.c_str(), nullptr, c));
}

bool within(const std::optional<Reading>& r, Range range)
{
    return r && !r->beyond && r->value >= range.low && r->value <= range.high;
}

std::string show(std::string_view text, Range range)
{
    return "'" + std::string(text) + "' in " + std::to_string(range.low) + ".." +
           std::to_string(range.high);
}

// A decimal field of `range` as the editor asks it (card::ValueRange) and
// as the oracle decides it.
void checkDecimalField(std::string_view text, const std::optional<Reading>& r, int32_t low,
                       int32_t high, Range want)
{
    const bool takes = IStringConv::readsWholeIntIn(text, low, high);
    FUZZ_CHECK(takes == within(r, want), show(text, want));
    if (takes)
        FUZZ_CHECK(IStringConv::asInt32(text) == r->value, "stored " + show(text, want));
}

void checkHexadecimalField(std::string_view text, const std::optional<Reading>& r, uint32_t high,
                           Range want)
{
    const bool takes = IStringConv::readsWholeHexUpTo(text, high);
    FUZZ_CHECK(takes == within(r, want), "hex " + show(text, want));
    if (takes)
        FUZZ_CHECK(IStringConv::x2d(text) == uint64_t(r->value), "stored hex " + show(text, want));
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t head[8] = {};
    std::memcpy(head, data, std::min<std::size_t>(size, sizeof head));
    const std::size_t skip = std::min<std::size_t>(size, sizeof head);
    const std::string_view text(reinterpret_cast<const char*>(data) + skip, size - skip);
    const int32_t low = int32_t(le32(head)), high = int32_t(le32(head + 4));

    const std::optional<Reading> decimal = wholeDecimal(text);
    const std::optional<Reading> hex = wholeHexadecimal(text);
    const bool real = wholeReal(text);
    FUZZ_CHECK(IStringConv::readsWholeInt(text) == decimal.has_value(),
               "decimal '" + std::string(text) + "'");
    FUZZ_CHECK(IStringConv::readsWholeHex(text) == hex.has_value(),
               "hex '" + std::string(text) + "'");
    FUZZ_CHECK(IStringConv::readsWholeReal(text) == real, "real '" + std::string(text) + "'");

    // The card's fields, with the ranges the editor gives them.
    checkDecimalField(text, decimal, card::kWordRange.min, card::kWordRange.max, kSigned16);
    checkDecimalField(text, decimal, card::kByteRange.min, card::kByteRange.max, kUnsigned8);
    checkHexadecimalField(text, hex, uint32_t(card::kByteRange.max), kUnsigned8);
    // Any range.
    checkDecimalField(text, decimal, low, high, {low, high});
    checkHexadecimalField(text, hex, uint32_t(high), {0, int64_t(uint32_t(high))});

    if (real)
    {
        const float got = IStringConv::toFloatSaturated(IStringConv::asDouble(text));
        FUZZ_CHECK(std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(storedReal(text)),
                   "stored real '" + std::string(text) + "' " + IStringConv::fromFloat(got));
    }
    const double d = std::bit_cast<double>(uint64_t(le32(head)) | uint64_t(le32(head + 4)) << 32);
    const float f = IStringConv::toFloatSaturated(d);
    FUZZ_CHECK(std::isnan(d)
                   ? std::isnan(f)
                   : std::bit_cast<uint32_t>(f) == std::bit_cast<uint32_t>(fuzz::refFloat(d)),
               IStringConv::fromDouble(d));
    return 0;
}
