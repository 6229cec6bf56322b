/*
 * Implements a text string on top of IBuffer0 whose stored bytes may or may not end in a zero
 * byte: length() does not count a final zero byte, and text() calls terminate() before handing out
 * the contents. Numbers are formatted with std::to_chars and parsed in the C locale. Most edits
 * build the new text in a std::string and store it again through setText. A second group converts
 * between decimal digits, big-endian raw bytes and hexadecimal: d2c turns a decimal string into
 * bytes with the help of binaryMath, c2x turns bytes into hex, and decimalMath multiplies decimal
 * text by 256 and adds a byte value.
 */
#include <plinth/istring0.hpp>

#include "words.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <locale.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// d2c compares against the first ten characters; strlen gives 11, so the leading group of digits
// is at most 10 long.
const char* const IString0::maxLong = "2147483647L";

namespace
{
// Formats a magnitude with an optional minus sign; a radix outside 2 to 36 falls back to 10. The
// 72-byte buffer holds the 64 binary digits of the largest value.
std::string numberText(unsigned long long magnitude, bool negative, int radix)
{
    if (radix < 2 || radix > 36)
        radix = 10;
    char digits[72];
    auto r = std::to_chars(digits, digits + sizeof digits, magnitude, radix);
    std::string s(negative ? "-" : "");
    s.append(digits, r.ptr);
    return s;
}

std::string signedText(long long value, int radix)
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest long long exact: -9223372036854775808
    // gives the magnitude 9223372036854775808, which a signed negation could not represent.
    const unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value);
    return numberText(magnitude, negative, radix);
}

locale_t cLocale()
{
    // Created on the first call and kept for the process, so asInt and asDouble parse '.' and
    // plain digits whatever the global locale is.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char hexDigits[] = "0123456789ABCDEF";
} // namespace

void IString0::setText(const char* text, uint32_t length)
{
    fill(text, length, nullptr, 1, nullptr, 0, 0);
}

IString0::IString0() : IBuffer0(char(0)) {}

IString0::IString0(char c) : IBuffer0(c) {}

IString0::IString0(const IBuffer0& buffer) : IBuffer0(buffer) {}

IString0::IString0(const IString0& other) : IBuffer0(other) {}

IString0::IString0(IString0&& other) noexcept : IBuffer0(std::move(other)) {}

IString0::IString0(const char* text) : IBuffer0(text) {}

// The narrower integer constructors widen to long long or unsigned long long and share that
// formatting.
IString0::IString0(int value, int radix) : IString0(static_cast<long long>(value), radix) {}

IString0::IString0(unsigned value, int radix)
    : IString0(static_cast<unsigned long long>(value), radix)
{
}

IString0::IString0(long value, int radix) : IString0(static_cast<long long>(value), radix) {}

IString0::IString0(unsigned long value, int radix)
    : IString0(static_cast<unsigned long long>(value), radix)
{
}

IString0::IString0(long long value, int radix)
{
    const std::string s = signedText(value, radix);
    setText(s.data(), uint32_t(s.size()));
}

IString0::IString0(unsigned long long value, int radix)
{
    const std::string s = numberText(value, false, radix);
    setText(s.data(), uint32_t(s.size()));
}

IString0::IString0(double value)
{
    char digits[64];
    // General format with 16 significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20".
    auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 16);
    setText(digits, uint32_t(r.ptr - digits));
}

IString0::IString0(unsigned long n, char c)
{
    // Fills n copies of c and then writes a zero byte right after them.
    fill(nullptr, uint32_t(n), nullptr, 1, nullptr, 0, c);
    IBuffer0::operator[](uint32_t(n)) = 0;
}

IString0& IString0::operator=(const IString0& other)
{
    IBuffer0::operator=(other);
    return *this;
}

IString0& IString0::operator=(IString0&& other) noexcept
{
    IBuffer0::operator=(std::move(other));
    return *this;
}

IString0& IString0::operator=(const char* text)
{
    IBuffer0::operator=(text);
    return *this;
}

IString0& IString0::operator+=(const IString0& other)
{
    const uint32_t n = length();
    if (n == 0)
    {
        // An empty string takes a copy of other, and appending an empty string to itself changes
        // nothing.
        if (this != std::addressof(other))
            IBuffer0::operator=(other);
        return *this;
    }
    // The source is read before this string is cut, so `a += a` doubles the text.
    const IBuffer0 source(other);
    // Keeps only the n text characters, so the appended bytes follow the last character directly.
    cutData(n);
    IBuffer0::operator+=(source);
    return *this;
}

IString0 IString0::operator+(const IString0& other) const
{
    IString0 sum(*this);
    sum += other;
    return sum;
}

bool IString0::operator==(const IString0& other) const
{
    // Compares up to the first zero byte of each text, so bytes after an embedded zero are not
    // compared.
    return std::strcmp(text(), other.text()) == 0;
}

IString0& IString0::leftJustify(uint32_t n, char c)
{
    const uint32_t len = length();
    // Pads on the right up to n characters and never shortens: "ab" with n 4 and '*' becomes
    // "ab**", while a text of 4 or more characters is left alone.
    if (len < n)
    {
        const std::string s = std::string(text(), len) + std::string(n - len, c);
        setText(s.data(), n);
    }
    return *this;
}

IString0& IString0::rightJustify(uint32_t n, char c)
{
    const uint32_t len = length();
    if (len < n)
    {
        // Pads on the left: "7" with n 3 and '0' becomes "007".
        const std::string s = std::string(n - len, c) + std::string(text(), len);
        setText(s.data(), n);
    }
    return *this;
}

IString0& IString0::upperCase()
{
    const uint32_t len = length();
    for (uint32_t i = 0; i < len; ++i)
    {
        char& ch = IBuffer0::operator[](i);
        // Only ASCII letters change; all other bytes, including those above 127, stay as they are.
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
    }
    return *this;
}

IString0& IString0::lowerCase()
{
    const uint32_t len = length();
    for (uint32_t i = 0; i < len; ++i)
    {
        char& ch = IBuffer0::operator[](i);
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    }
    return *this;
}

IString0& IString0::remove(uint32_t pos, bool cut)
{
    if (!cut)
    {
        IBuffer0::remove(pos, false);
        return *this;
    }
    // A position at or after the end leaves the text as it is.
    if (pos < length())
    {
        // Keeps pos + 1 bytes and turns the last of them into a terminator, so "hello" with pos 2
        // becomes "he".
        cutData(pos + 1);
        IBuffer0::operator[](pos) = 0;
    }
    return *this;
}

IString0& IString0::remove(uint32_t pos, uint32_t count)
{
    IBuffer0::remove(pos, count);
    return *this;
}

IString0& IString0::remove(uint32_t pos, int count)
{
    IBuffer0::remove(pos, count);
    return *this;
}

IString0& IString0::strip(char c)
{
    if (dataSize() == 0)
        return *this;
    const char* t = text();
    uint32_t begin = 0, end = length();
    // Trims c from both ends: "xxabx" with 'x' becomes "ab". Because end never passes begin, a
    // text made only of c becomes empty.
    while (begin < end && t[begin] == c)
        ++begin;
    while (end > begin && t[end - 1] == c)
        --end;
    if (begin != 0 || end != length())
    {
        const std::string s(t + begin, end - begin);
        setText(s.data(), uint32_t(s.size()));
    }
    return *this;
}

IString0& IString0::stripLeading(char c)
{
    if (dataSize() == 0)
        return *this;
    const char* t = text();
    const uint32_t len = length();
    uint32_t begin = 0;
    // "  12" with ' ' becomes "12"; trailing copies of c stay.
    while (begin < len && t[begin] == c)
        ++begin;
    if (begin != 0)
    {
        const std::string s(t + begin, len - begin);
        setText(s.data(), uint32_t(s.size()));
    }
    return *this;
}

IString0& IString0::subString(uint32_t start, uint32_t length)
{
    // The truncation applies to the result of the first removal, so length counts from the new
    // start of the text.
    remove(start, false);
    return remove(length, true);
}

IString0& IString0::subString(uint32_t start)
{
    return remove(start, false);
}

uint32_t IString0::length() const
{
    const uint32_t n = dataSize();
    if (n == 0)
        return 0;
    // A final zero byte is the stored terminator and is not counted; data without one is all text.
    return IBuffer0::operator[](n - 1) == 0 ? n - 1 : n;
}

uint32_t IString0::lengthOf(const char* text)
{
    return text == nullptr ? 0 : uint32_t(std::strlen(text));
}

const char* IString0::text() const
{
    // With no data the literal "null" is returned instead of contents(), which is why several
    // methods here check length() or dataSize() first.
    if (dataSize() == 0)
        return "null";
    terminate();
    return contents();
}

uint32_t IString0::indexOf(char c, uint32_t start) const
{
    // Searches the stored bytes from start on; a start at or past the end gives npos.
    const uint32_t n = dataSize();
    for (uint32_t i = start; i < n; ++i)
    {
        if (IBuffer0::operator[](i) == c)
            return i;
    }
    return npos;
}

uint32_t IString0::indexOfAnyBut(const IString0& characters, uint32_t start) const
{
    return IBuffer0::indexOfAnyBut(characters.text(), characters.length(), start);
}

IString0 IString0::lineFrom(std::istream& in, char delimiter)
{
    // At most 999 characters are read per call; the rest of a longer line stays in the stream for
    // the next call.
    constexpr size_t maxChars = 999;
    std::string line;
    std::streambuf* sb = in.rdbuf();
    std::ios_base::iostate state = std::ios_base::goodbit;
    if (!in.good() || sb == nullptr)
    {
        in.setstate(std::ios_base::failbit);
        return IString0();
    }
    while (line.size() < maxChars)
    {
        const int c = sb->sbumpc();
        if (c == std::char_traits<char>::eof())
        {
            // End of input sets eofbit, and failbit only when nothing was read, so a last line
            // without a delimiter still counts as read.
            state |= std::ios_base::eofbit;
            if (line.empty())
                state |= std::ios_base::failbit;
            break;
        }
        // The delimiter is consumed but not stored.
        if (char(c) == delimiter)
            break;
        line.push_back(char(c));
    }
    // A piece of exactly the maximum that ends at the delimiter is the whole line.
    if (line.size() == maxChars && sb->sgetc() == std::char_traits<char>::to_int_type(delimiter))
        sb->sbumpc();
    // The flags are set once, after reading; a clean read leaves the stream state as it was.
    if (state != std::ios_base::goodbit)
        in.setstate(state);
    IString0 result;
    result.setText(line.data(), uint32_t(line.size()));
    return result;
}

bool IString0::isDigits() const
{
    const uint32_t len = length();
    // An empty text is not digits; signs, spaces and points also make the result false.
    if (len == 0)
        return false;
    const char* t = text();
    for (uint32_t i = 0; i < len; ++i)
    {
        if (!isDigit(t[i]))
            return false;
    }
    return true;
}

int32_t IString0::asInt() const
{
    if (length() == 0)
        return 0;
    // Parses a leading decimal integer and clamps it to the int32_t range: "3000000000" gives
    // INT32_MAX, "-5x" gives -5, and text without leading digits gives 0.
    const long long v = strtoll_l(text(), nullptr, 10, cLocale());
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

double IString0::asDouble() const
{
    if (length() == 0)
        return 0.0;
    // In the C locale "1.5" reads as 1.5 even where the global locale uses a comma.
    return strtod_l(text(), nullptr, cLocale());
}

int IString0::numWords(const char* delimiters) const
{
    return IBuffer0::numWords(delimiters);
}

IString0 IString0::word(int n, const char* delimiters) const
{
    return IString0(IBuffer0::word(n, delimiters));
}

IString0& IString0::c2x()
{
    const uint32_t len = length();
    if (len == 0)
        return *this;
    const char* t = text();
    std::string s;
    s.reserve(size_t(len) * 2);
    // Each byte becomes two upper-case hex digits, high nibble first: "AZ" becomes "415A".
    for (uint32_t i = 0; i < len; ++i)
    {
        const auto b = static_cast<unsigned char>(t[i]);
        s.push_back(hexDigits[b >> 4]);
        s.push_back(hexDigits[b & 0x0F]);
    }
    setText(s.data(), uint32_t(s.size()));
    return *this;
}

IString0& IString0::d2c()
{
    // Text that is not all digits is left unchanged.
    if (!isDigits())
        return *this;
    const std::string digits(text(), length());
    // The leading group that fits a signed 32-bit value, then one digit at a time.
    size_t lead = std::min<size_t>(digits.size(), std::strlen(maxLong) - 1);
    // "300" gives lead 3 and value 300. For "3000000000" the first ten digits sort above
    // "2147483647", so lead drops to 9 and the last digit goes through binaryMath.
    if (lead == 10 && digits.compare(0, 10, maxLong, 10) > 0)
        lead = 9;
    unsigned long value = std::strtoul(digits.substr(0, lead).c_str(), nullptr, 10);
    std::string bytes;
    // Splits value into big-endian bytes, so 300 gives 0x01 0x2C; a value of 0 leaves no bytes at
    // all.
    for (; value != 0; value >>= 8)
        bytes.insert(bytes.begin(), char(value & 0xFF));
    setText(bytes.data(), uint32_t(bytes.size()));
    // Each remaining digit multiplies the byte number by 10 and adds itself. "123456789012" takes
    // 1234567890 from the group, then adds 1 and 2 one at a time.
    for (size_t i = lead; i < digits.size(); ++i)
        binaryMath(uint8_t(digits[i] - '0'));
    return *this;
}

IString0& IString0::d2x()
{
    if (!isDigits())
        return *this;
    // "300" becomes the bytes 0x01 0x2C and then "012C".
    return d2c().c2x();
}

IString0& IString0::binaryMath(uint8_t digit)
{
    const uint32_t len = length();
    std::vector<unsigned char> bytes(text(), text() + len);
    if (dataSize() == 0)
        bytes.clear();
    // Treats the text as a big-endian base-256 number and replaces it with number * 10 + digit.
    // 0x1A (26) with digit 0 gives 260, stored as 0x01 0x04.
    unsigned carry = digit;
    for (size_t i = bytes.size(); i-- > 0;)
    {
        const unsigned v = bytes[i] * 10u + carry;
        bytes[i] = static_cast<unsigned char>(v & 0xFF);
        carry = v >> 8;
    }
    // Carry left over after the first byte becomes new leading bytes, so the number grows instead
    // of overflowing.
    while (carry != 0)
    {
        bytes.insert(bytes.begin(), static_cast<unsigned char>(carry & 0xFF));
        carry >>= 8;
    }
    setText(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
    return *this;
}

IString0& IString0::decimalMath(uint8_t digit)
{
    // Treats the text as decimal digits and replaces it with number * 256 + digit.
    const uint32_t len = dataSize() == 0 ? 0 : length();
    const char* t = text();
    uint32_t zeros = 0;
    while (zeros < len && zeros < 3 && t[zeros] == '0')
        ++zeros;
    // Width len + 3 - zeros holds number * 256 + digit.
    std::string out(size_t(len) + 3 - zeros, '0');
    // "255" with digit 0 has width 6 and becomes "065280". Up to three leading zeros shrink the
    // width, so repeated calls do not pile up zeros.
    unsigned carry = digit;
    size_t o = out.size();
    for (uint32_t i = len; i-- > 0;)
    {
        const unsigned v = unsigned(t[i] - '0') * 256u + carry;
        out[--o] = char('0' + v % 10);
        carry = v / 10;
    }
    // The remaining carry fills the leading positions, which become '0' once it runs out.
    while (o > 0)
    {
        out[--o] = char('0' + carry % 10);
        carry /= 10;
    }
    setText(out.data(), uint32_t(out.size()));
    return *this;
}

std::ostream& operator<<(std::ostream& out, const IString0& string)
{
    // Writes length() bytes rather than a C string, so embedded zero bytes are kept and an empty
    // string writes nothing.
    if (string.length() > 0)
        out.write(string.text(), string.length());
    return out;
}

std::istream& operator>>(std::istream& in, IString0& string)
{
    return in >> static_cast<IBuffer0&>(string);
}
