#pragma once

// Conversions of the platform's string class on std::string (bytes as they
// are, C locale whatever the user's locale).

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>

struct IStringConv
{
    // Hexadecimal text to number: leading blanks skipped, an optional "0x"
    // or "0X", then hex digits up to the first other character. No digit
    // gives 0. Higher digits than 32 bits hold are dropped (the value is taken
    // modulo 2^32); callers cut it to their field's width.
    static uint32_t x2d(std::string_view text)
    {
        std::size_t i = hexStart(text);
        uint32_t value = 0;
        for (; i < text.size(); ++i)
        {
            int d = hexDigit(text[i]);
            if (d < 0)
                break;
            value = (value << 4) | static_cast<uint32_t>(d);
        }
        return value;
    }

    // Number to hexadecimal digits, lower case, no leading zeros ("0" for 0).
    // A negative number shows its 32-bit two's complement.
    static std::string d2x(uint32_t value)
    {
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        do
        {
            out.insert(out.begin(), digits[value & 0xF]);
            value >>= 4;
        } while (value != 0);
        return out;
    }
    static std::string d2x(int32_t value) { return d2x(static_cast<uint32_t>(value)); }

    // "0x" followed by d2x: the form of the mask texts.
    static std::string hexText(int32_t value) { return "0x" + d2x(value); }

    // Decimal text to a signed 32-bit number in the manner of strtol: leading
    // blanks and one sign accepted, digits up to the first other character,
    // 0 without digits, the nearest bound beyond the range.
    static int32_t asInt32(std::string_view text)
    {
        std::size_t i = skipBlanks(text, 0);
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        int64_t value = 0;
        constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (value <= limit)
                value = value * 10 + (text[i] - '0');
        if (negative)
            return value >= limit ? std::numeric_limits<int32_t>::min()
                                  : static_cast<int32_t>(-value);
        return value >= limit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
    }

    // Decimal text to a number stored in a field: read as asInt32 reads it,
    // but a number beyond 32 bits keeps its lower 32 bits (two's complement)
    // where asInt32 takes the nearest bound, so that a caller cutting it to a
    // narrower field gets the number's own lower bits ("4294967297" gives 1,
    // "-1" gives -1, "2147483648" gives INT32_MIN).
    static int32_t asInt32Wrapped(std::string_view text)
    {
        std::size_t i = skipBlanks(text, 0);
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        uint32_t value = 0; // modulo 2^32
        for (; i < text.size() && isDigit(text[i]); ++i)
            value = value * 10u + static_cast<uint32_t>(text[i] - '0');
        return static_cast<int32_t>(negative ? 0u - value : value);
    }

    // Decimal text to a real number in the manner of strtod, always with the
    // point as the decimal separator: leading blanks, one sign, digits with at
    // most one point, an optional exponent (e or E, a sign, digits); the first
    // other character ends the number. 0.0 when no number leads. Beyond the
    // range of a double: infinity with the sign, or zero.
    static double asDouble(std::string_view text)
    {
        const std::size_t start = skipBlanks(text, 0);
        const std::size_t end = realEnd(text);
        if (end == start)
            return 0.0;
        const std::string number(text.substr(start, end - start));
        return strtod_l(number.c_str(), nullptr, cLocale());
    }

    // Whether the whole text is one number, blanks around it allowed: a
    // decimal integer (asInt32), a real number (asDouble) or hexadecimal
    // digits (x2d). A text of blanks alone reads whole, as 0.
    static bool readsWholeInt(std::string_view text)
    {
        std::size_t i = skipBlanks(text, 0);
        const std::size_t start = i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t digits = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return wholeFrom(text, start, digits, i);
    }
    static bool readsWholeReal(std::string_view text)
    {
        const std::size_t start = skipBlanks(text, 0);
        return wholeFrom(text, start, start, realEnd(text));
    }
    static bool readsWholeHex(std::string_view text)
    {
        const std::size_t start = skipBlanks(text, 0);
        std::size_t i = hexStart(text);
        const std::size_t digits = i;
        while (i < text.size() && hexDigit(text[i]) >= 0)
            ++i;
        return wholeFrom(text, start, digits, i);
    }

    // Whether the whole text reads (readsWholeInt) as a number from `min`
    // to `max`, counting every digit (no number is taken to a bound).
    static bool readsWholeIntIn(std::string_view text, int32_t min, int32_t max)
    {
        if (!readsWholeInt(text))
            return false;
        std::size_t i = skipBlanks(text, 0);
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        // Beyond 2^32 the number is beyond every 32-bit range: stop there.
        constexpr int64_t cap = int64_t{1} << 32;
        int64_t value = 0;
        for (; i < text.size() && isDigit(text[i]); ++i)
            value = std::min(cap, value * 10 + (text[i] - '0'));
        if (negative)
            value = -value;
        return value >= min && value <= max;
    }
    // Whether the whole text reads (readsWholeHex) as a value of at most
    // `max`, counting every digit (no digit dropped as x2d drops them).
    static bool readsWholeHexUpTo(std::string_view text, uint32_t max)
    {
        if (!readsWholeHex(text))
            return false;
        std::size_t i = hexStart(text);
        uint64_t value = 0;
        for (int d; i < text.size() && (d = hexDigit(text[i])) >= 0; ++i)
        {
            value = (value << 4) | static_cast<uint64_t>(d);
            if (value > max)
                return false;
        }
        return true;
    }

    // The blanks that the readings skip: space and \t to \r.
    static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // The text without the blanks around it.
    static std::string_view trimBlanks(std::string_view text)
    {
        while (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isBlank(text.back()))
            text.remove_suffix(1);
        return text;
    }

private:
    // Where the hexadecimal digits begin: after blanks and an optional "0x".
    static std::size_t hexStart(std::string_view text)
    {
        std::size_t i = skipBlanks(text, 0);
        if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
            i += 2;
        return i;
    }

    // Where the real number that leads the text (after blanks) ends; the
    // start of the number when none leads.
    static std::size_t realEnd(std::string_view text)
    {
        std::size_t i = skipBlanks(text, 0);
        const std::size_t start = i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t digits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i)
            ++digits;
        if (i < text.size() && text[i] == '.')
            for (++i; i < text.size() && isDigit(text[i]); ++i)
                ++digits;
        if (digits == 0)
            return start;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            std::size_t j = i + 1;
            if (j < text.size() && (text[j] == '+' || text[j] == '-'))
                ++j;
            if (j < text.size() && isDigit(text[j]))
            {
                while (j < text.size() && isDigit(text[j]))
                    ++j;
                i = j;
            }
        }
        return i;
    }
    // A number from `start` whose digits begin at `digits` and end at `end`
    // reads whole when only blanks follow: with a digit, or with nothing at all.
    static bool wholeFrom(std::string_view text, std::size_t start, std::size_t digits,
                          std::size_t end)
    {
        if (skipBlanks(text, end) != text.size())
            return false;
        return end > digits || end == start;
    }

public:
    // A real number as the shortest decimal text that asDouble reads back as
    // the same value ("12.5", "100", "1e+20", "-0.25").
    static std::string fromDouble(double value)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }

    // A real number narrowed to the nearest float. A finite value beyond the
    // float range gives the largest float of its sign (the plain conversion
    // would be undefined there); infinities and NaN stay what they are.
    static float toFloat(double value)
    {
        constexpr double most = std::numeric_limits<float>::max();
        if (value > most)
            return value == std::numeric_limits<double>::infinity()
                       ? std::numeric_limits<float>::infinity()
                       : std::numeric_limits<float>::max();
        if (value < -most)
            return value == -std::numeric_limits<double>::infinity()
                       ? -std::numeric_limits<float>::infinity()
                       : std::numeric_limits<float>::lowest();
        return static_cast<float>(value);
    }

    // Whether a real number rounds to a finite float: up to half a step of
    // the largest float beyond it (3.4028235e+38, the largest float's own
    // text, is a little beyond the largest float).
    static bool roundsToFiniteFloat(double value)
    {
        // 2^128 - 2^103: halfway between the largest float and 2^128.
        constexpr double limit = 340282356779733661637539395458142568448.0;
        return value > -limit && value < limit;
    }

    // A number read from a text, narrowed as toFloat does, where a text
    // beyond the range of a double ("1e400", read as infinity) also gives
    // the largest float of its sign.
    static float toFloatSaturated(double value)
    {
        constexpr double most = std::numeric_limits<double>::max();
        return toFloat(value > most ? most : value < -most ? -most : value);
    }

    // A float as the shortest decimal text that asDouble and toFloat read
    // back as the same float ("12.3" for 12.3f, which as a double is
    // 12.300000190734863).
    static std::string fromFloat(float value)
    {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }

    // A real number that a float holds exactly as fromFloat writes it, any
    // other as fromDouble: the shortest text of what the value came from.
    static std::string fromReal(double value)
    {
        const float f = toFloat(value);
        return static_cast<double>(f) == value ? fromFloat(f) : fromDouble(value);
    }

    // The text fitted to exactly `width` characters: kept at the left, cut or
    // filled with `pad` on the right.
    static std::string leftJustify(std::string_view text, std::size_t width, char pad = ' ')
    {
        std::string out(text.substr(0, width));
        out.append(width - out.size(), pad);
        return out;
    }

    // The text fitted to exactly `width` characters: kept at the right (its
    // last `width` characters when longer), filled with `pad` on the left.
    static std::string rightJustify(std::string_view text, std::size_t width, char pad = ' ')
    {
        if (text.size() >= width)
            return std::string(text.substr(text.size() - width));
        std::string out(width - text.size(), pad);
        out.append(text);
        return out;
    }

    // ASCII case folding; other bytes stay as they are.
    static std::string upperCase(std::string_view text)
    {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    static std::string lowerCase(std::string_view text)
    {
        std::string out(text);
        for (char& c : out)
            c = fold(c);
        return out;
    }
    static bool equalsIgnoreCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (fold(a[i]) != fold(b[i]))
                return false;
        return true;
    }

private:
    static char fold(char c)
    {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
        return c;
    }
    static std::size_t skipBlanks(std::string_view text, std::size_t i)
    {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        return i;
    }
};
