// The library's own string: an IString0 with positions counted from 1;
// a search that finds nothing answers 0. Never handed to the program.
#pragma once
#include <plinth/istring0.hpp>

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <utility>

// The 1-based counterpart of IString0: the overloads below either forward to IString0 with the
// same arguments or map positions before they reach it.
class IString : public IString0
{
public:
    IString() = default;
    // One constructor per integer type lets each integral argument find an exact match, so no call
    // is ambiguous among the radix conversions.
    IString(char c) : IString0(c) {}
    IString(const char* text) : IString0(text) {}
    IString(const IString0& other) : IString0(other) {}
    IString(IString0&& other) noexcept : IString0(std::move(other)) {}
    IString(const IBuffer0& buffer) : IString0(buffer) {}
    IString(int value, int radix = 10) : IString0(value, radix) {}
    IString(unsigned value, int radix = 10) : IString0(value, radix) {}
    IString(long value, int radix = 10) : IString0(value, radix) {}
    IString(unsigned long value, int radix = 10) : IString0(value, radix) {}
    IString(long long value, int radix = 10) : IString0(value, radix) {}
    IString(unsigned long long value, int radix = 10) : IString0(value, radix) {}
    IString(double value) : IString0(value) {}
    IString(unsigned long n, char c) : IString0(n, c) {}
    IString(const IString& other) = default;
    IString(IString&& other) noexcept = default;

    IString& operator=(const IString& other) = default;
    IString& operator=(IString&& other) noexcept = default;
    IString& operator=(const char* text);

    IString& operator+=(const IString0& other);
    // The cast selects the IString0 overload above; without it, this operator would call itself
    // forever.
    IString& operator+=(const IString& other)
    {
        return *this += static_cast<const IString0&>(other);
    }
    // The text is made an IString0 first, so that the IString0 overload does the work.
    IString& operator+=(const char* text) { return *this += IString0(text); }
    IString operator+(const IString0& other) const;
    // As with +=, the cast sends the call to the IString0 version rather than back into this one.
    IString operator+(const IString& other) const
    {
        return *this + static_cast<const IString0&>(other);
    }
    IString operator+(const char* text) const { return *this + IString0(text); }

    // Position 0 sounds a tone and reads position 1. Any integer type is taken
    // as it is, so that the text conversion never competes with these.
    template <std::integral T> char operator[](T pos) const { return at(position(pos)); }
    // The non-const form hands back a reference into the text. A negative signed position turns
    // into UINT64_MAX through position, so at sees a value beyond any text length instead of a
    // small unsigned number.
    template <std::integral T> char& operator[](T pos) { return at(position(pos)); }

    // This implicit conversion lets an IString go wherever a const char* is wanted, and it gives
    // text().
    operator const char*() const { return text(); }

    IString& leftJustify(uint32_t n, char c = ' ');
    IString& rightJustify(uint32_t n, char c = ' ');
    IString& upperCase();
    IString& lowerCase();
    IString& strip(char c = ' ');
    IString& d2x();
    IString& d2c();
    IString& c2x();
    // The static forms take s as const, so they build and return a new IString and leave s as it
    // was.
    static IString leftJustify(const IString& s, uint32_t n, char c = ' ');
    static IString rightJustify(const IString& s, uint32_t n, char c = ' ');
    static IString upperCase(const IString& s);
    static IString lowerCase(const IString& s);
    static IString strip(const IString& s, char c = ' ');
    static IString d2x(const IString& s);
    static IString d2c(const IString& s);
    static IString c2x(const IString& s);

    // Ends the text before position pos.
    IString& remove(uint32_t pos);
    // Removes count characters from position pos on.
    IString& remove(uint32_t pos, uint32_t count);
    // Present for the same reason as in IBuffer0: an int count would otherwise be ambiguous
    // between the bool and uint32_t forms.
    IString& remove(uint32_t pos, int count);
    static IString remove(const IString& s, uint32_t pos);
    static IString remove(const IString& s, uint32_t pos, uint32_t count);

    IString& subString(uint32_t start, uint32_t length);
    IString& subString(uint32_t start);

    // The search starts at position 1 by default, the first character in this class's counting.
    uint32_t indexOf(char c, uint32_t start = 1) const;

    static IString lineFrom(std::istream& in, char delimiter = '\n');

    IString word(int n, const char* delimiters) const;

private:
    // Positions are widened to 64 bits, so any unsigned integral type passes through unchanged and
    // a negative one cannot become a small valid position.
    template <std::integral T> static uint64_t position(T pos)
    {
        if constexpr (std::is_signed_v<T>)
            return pos < 0 ? UINT64_MAX : uint64_t(pos);
        else
            return uint64_t(pos);
    }
    char at(uint64_t pos) const;
    char& at(uint64_t pos);
};

bool operator==(const IString& a, const IString& b);
bool operator!=(const IString& a, const IString& b);
bool operator==(const IString& a, const char* b);
bool operator!=(const IString& a, const char* b);
bool operator==(const char* a, const IString& b);
bool operator!=(const char* a, const IString& b);
// This operator lets plain text stand on the left of +, which the member operators cannot provide.
IString operator+(const char* a, const IString& b);

std::ostream& operator<<(std::ostream& out, const IString& string);
std::istream& operator>>(std::istream& in, IString& string);
