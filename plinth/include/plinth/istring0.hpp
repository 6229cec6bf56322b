// A zero-terminated text kept in an IBuffer0; positions count from 0 and a
// search that finds nothing answers all bits set (IBuffer0::npos).
#pragma once
#include <plinth/ibuffer0.hpp>

#include <cstdint>
#include <iosfwd>
#include <utility>

class IString0 : public IBuffer0
{
public:
    // The largest signed 32-bit value; d2c splits long numbers after its digits.
    static const char* const maxLong;

    IString0();
    IString0(char c);
    IString0(const IBuffer0& buffer);
    IString0(const IString0& other);
    IString0(IString0&& other) noexcept;
    IString0(const char* text);
    IString0(int value, int radix = 10);
    IString0(unsigned value, int radix = 10);
    IString0(long value, int radix = 10);
    IString0(unsigned long value, int radix = 10);
    IString0(long long value, int radix = 10);
    IString0(unsigned long long value, int radix = 10);
    IString0(double value);
    IString0(unsigned long n, char c);

    IString0& operator=(const IString0& other);
    IString0& operator=(IString0&& other) noexcept;
    IString0& operator=(const char* text);

    IString0& operator+=(const IString0& other);
    IString0 operator+(const IString0& other) const;
    bool operator==(const IString0& other) const;

    using IBuffer0::operator[];

    IString0& leftJustify(uint32_t n, char c = ' ');
    IString0& rightJustify(uint32_t n, char c = ' ');
    IString0& upperCase();
    IString0& lowerCase();

    IString0& remove(uint32_t pos, bool cut);
    IString0& remove(uint32_t pos, uint32_t count);
    IString0& remove(uint32_t pos, int count);
    IString0& strip(char c = ' ');
    IString0& stripLeading(char c = ' ');
    IString0& subString(uint32_t start, uint32_t length);
    IString0& subString(uint32_t start);

    uint32_t length() const;
    static uint32_t lengthOf(const char* text);

    const char* text() const;
    const char* data() const { return text(); }
    const char* operator&() const { return text(); }

    uint32_t indexOf(char c, uint32_t start = 0) const;
    uint32_t indexOfAnyBut(const IString0& characters, uint32_t start = 0) const;

    // One line up to the delimiter (consumed, not kept), at most 999 characters;
    // the rest of a longer line stays in the stream for the next call.
    static IString0 lineFrom(std::istream& in, char delimiter = '\n');

    bool isDigits() const;
    int32_t asInt() const;
    double asDouble() const;

    int numWords(const char* delimiters) const;
    IString0 word(int n, const char* delimiters) const;

    IString0& d2c();
    IString0& c2x();
    IString0& d2x();
    IString0& decimalMath(uint8_t digit);
    IString0& binaryMath(uint8_t digit);

protected:
    const IBuffer0& buffer() const { return *this; }
    IBuffer0& buffer() { return *this; }

private:
    void setText(const char* text, uint32_t length); // the bytes and a zero
};

std::ostream& operator<<(std::ostream& out, const IString0& string);
std::istream& operator>>(std::istream& in, IString0& string);
