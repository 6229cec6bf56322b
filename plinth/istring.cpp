/*
 * Adapts IString0 to positions that count from 1. Each member turns a position into the 0-based
 * index IString0 takes, calls the base and returns *this so calls chain. The static forms do the
 * same work on a copy. Position 0 is handled case by case: at sounds a tone and reads position 1,
 * the clamped forms treat 0 like 1, and the counted remove passes npos. Comparisons and streams
 * cast to a base class and use its operators.
 */
#include <plinth/PlinthExc.hpp>
#include <plinth/istring.hpp>
#include <plinth/thread.hpp>

#include <istream>
#include <ostream>

namespace
{
// 1-based position to 0-based index; position 0 stays out of range.
uint32_t index(uint32_t pos)
{
    // Position 3 gives index 2. Position 0 maps to npos instead of index 0, so it never reaches
    // the first character.
    return pos == 0 ? IBuffer0::npos : pos - 1;
}

// Unlike index, position 0 clamps to index 0, the same as position 1: subString(0) and
// subString(1) both start at the first character.
uint32_t clampStart(uint32_t start)
{
    return start == 0 ? 0 : start - 1;
}

void positionZeroTone()
{
    // Goes through beep, so the tone reaches the installed sink and the call returns when that
    // sink does.
    beep(1000, 500);
}
} // namespace

IString& IString::operator=(const char* text)
{
    IString0::operator=(text);
    return *this;
}

IString& IString::operator+=(const IString0& other)
{
    IString0::operator+=(other);
    return *this;
}

IString IString::operator+(const IString0& other) const
{
    IString sum(*this);
    sum += other;
    return sum;
}

char IString::at(uint64_t pos) const
{
    if (pos == 0)
    {
        positionZeroTone();
        pos = 1;
    }
    // A position past the 32-bit range yields 0 instead of reaching the base. For example, pos
    // 0x100000001 gives pos - 1 = 2^32, which is greater than UINT32_MAX.
    return pos - 1 > UINT32_MAX ? 0 : IString0::operator[](uint32_t(pos - 1));
}

char& IString::at(uint64_t pos)
{
    if (pos == 0)
    {
        positionZeroTone();
        pos = 1;
    }
    // This non-const form has no character to return for an overlong position, so it throws
    // indexOutOfRange where the const form gives 0.
    if (pos - 1 > UINT32_MAX)
        throw PlinthExc(PlinthExc::indexOutOfRange, PlinthExc::bufferIndex);
    return IString0::operator[](uint32_t(pos - 1));
}

IString& IString::leftJustify(uint32_t n, char c)
{
    IString0::leftJustify(n, c);
    return *this;
}

IString& IString::rightJustify(uint32_t n, char c)
{
    IString0::rightJustify(n, c);
    return *this;
}

IString& IString::upperCase()
{
    IString0::upperCase();
    return *this;
}

IString& IString::lowerCase()
{
    IString0::lowerCase();
    return *this;
}

IString& IString::strip(char c)
{
    IString0::strip(c);
    return *this;
}

IString& IString::d2x()
{
    IString0::d2x();
    return *this;
}

IString& IString::d2c()
{
    IString0::d2c();
    return *this;
}

IString& IString::c2x()
{
    IString0::c2x();
    return *this;
}

// Each static form copies s, applies the member form to the copy and returns it, so s is left as
// it was.
IString IString::leftJustify(const IString& s, uint32_t n, char c)
{
    return IString(s).leftJustify(n, c);
}

IString IString::rightJustify(const IString& s, uint32_t n, char c)
{
    return IString(s).rightJustify(n, c);
}

IString IString::upperCase(const IString& s)
{
    return IString(s).upperCase();
}

IString IString::lowerCase(const IString& s)
{
    return IString(s).lowerCase();
}

IString IString::strip(const IString& s, char c)
{
    return IString(s).strip(c);
}

IString IString::d2x(const IString& s)
{
    return IString(s).d2x();
}

IString IString::d2c(const IString& s)
{
    return IString(s).d2c();
}

IString IString::c2x(const IString& s)
{
    return IString(s).c2x();
}

IString& IString::remove(uint32_t pos)
{
    // Clamps pos 0 to the first character, unlike the counted forms below, which pass index(pos).
    IString0::remove(clampStart(pos), true);
    return *this;
}

IString& IString::remove(uint32_t pos, uint32_t count)
{
    // Position 0 becomes npos here, so remove(0, n) reaches the base with that index rather than
    // starting at the first character.
    IString0::remove(index(pos), count);
    return *this;
}

IString& IString::remove(uint32_t pos, int count)
{
    IString0::remove(index(pos), count);
    return *this;
}

IString IString::remove(const IString& s, uint32_t pos)
{
    return IString(s).remove(pos);
}

IString IString::remove(const IString& s, uint32_t pos, uint32_t count)
{
    return IString(s).remove(pos, count);
}

IString& IString::subString(uint32_t start, uint32_t length)
{
    IString0::subString(clampStart(start), length);
    return *this;
}

IString& IString::subString(uint32_t start)
{
    IString0::subString(clampStart(start));
    return *this;
}

uint32_t IString::indexOf(char c, uint32_t start) const
{
    const uint32_t i = IString0::indexOf(c, clampStart(start));
    // Converts the base's 0-based result back to a position, with 0 meaning not found. For
    // example, 'c' in "abc" gives base index 2 and returns 3.
    return i == npos ? 0 : i + 1;
}

IString IString::lineFrom(std::istream& in, char delimiter)
{
    return IString(IString0::lineFrom(in, delimiter));
}

IString IString::word(int n, const char* delimiters) const
{
    // Word n counts from 1 here and from 0 in the base; n of 0 or less passes -1 to the base.
    return IString(IString0::word(n <= 0 ? -1 : n - 1, delimiters));
}

bool operator==(const IString& a, const IString& b)
{
    return static_cast<const IString0&>(a) == static_cast<const IString0&>(b);
}

bool operator!=(const IString& a, const IString& b)
{
    return !(a == b);
}

bool operator==(const IString& a, const char* b)
{
    return static_cast<const IString0&>(a) == IString0(b);
}

bool operator!=(const IString& a, const char* b)
{
    return !(a == b);
}

bool operator==(const char* a, const IString& b)
{
    // Reversed operands reuse the IString-first forms, so both operand orders compare by the same
    // rule.
    return b == a;
}

bool operator!=(const char* a, const IString& b)
{
    return !(b == a);
}

IString operator+(const char* a, const IString& b)
{
    return IString(a) + b;
}

std::ostream& operator<<(std::ostream& out, const IString& string)
{
    return out << static_cast<const IString0&>(string);
}

std::istream& operator>>(std::istream& in, IString& string)
{
    // Reads into the IBuffer0 base, so extraction follows that class's operator>>.
    return in >> static_cast<IBuffer0&>(string);
}
