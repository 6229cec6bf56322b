// Reference readings of number texts for the oracles, written from the
// documented rules rather than from the code under test.
#pragma once
#include <cfloat>
#include <cstdint>
#include <string_view>

namespace fuzz
{

inline bool blankOrControl(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The index after the leading blanks and one sign; `negative` for a minus.
inline std::size_t afterSign(std::string_view s, bool& negative)
{
    std::size_t i = 0;
    while (i < s.size() && blankOrControl(s[i]))
        ++i;
    negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    return i;
}

// Decimal text as a field takes it: blanks, one sign, the digits; the value
// modulo 2^32 (two's complement), so a narrower field gets its lower bits.
inline int32_t refDecimalBits(std::string_view s)
{
    bool negative = false;
    std::size_t i = afterSign(s, negative);
    uint64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = (v * 10 + uint64_t(s[i] - '0')) & 0xFFFFFFFFu;
    return int32_t(uint32_t(negative ? (0x100000000u - v) & 0xFFFFFFFFu : v));
}

// A real number as a float field stores it: a value beyond the float range,
// an infinity too (a text beyond the range of a double reads as one),
// becomes the largest float of its sign; NaN stays NaN.
inline float refFloat(double d)
{
    if (d > double(FLT_MAX))
        return FLT_MAX;
    if (d < -double(FLT_MAX))
        return -FLT_MAX;
    return float(d);
}

} // namespace fuzz
