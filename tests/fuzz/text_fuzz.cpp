// Texts typed into fields and read from files, through the number-text
// conversions and the library's string classes with fuzzed positions and
// lengths.
//
// Input: a run of operations; each takes an operation byte, two 16-bit
// numbers (positions, lengths, counts), a character, and a text up to the
// next 0xFF byte (or the end). Oracle: each result equals the reference
// result written out here from the classes' documented behaviour (std::string
// and the C library's strtol/strtod in the C locale).
#include "fuzz/FuzzCheck.hpp"
#include "fuzz/NumberReferences.hpp"

#include <plinth/PlinthExc.hpp>
#include <plinth/ibuffer0.hpp>
#include <plinth/istring.hpp>
#include <plinth/istring0.hpp>
#include <plinth/text.hpp>
#include <text/IStringConv.hpp>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// A cursor over the fuzz input. Past the end, `byte` yields 0, so a truncated input still forms a
// whole operation, filled with zeros.
struct Reader
{
    const uint8_t* p;
    const uint8_t* end;
    bool done() const { return p >= end; }
    uint8_t byte() { return p < end ? *p++ : 0; }
    uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
    std::string text()
    {
        // Example: bytes 'a', 'b', 0xFF, 'c' give "ab" and leave the cursor on 'c'. Embedded zero
        // bytes stay in the text, and with no 0xFF the rest of the input is taken.
        const uint8_t* stop = std::find(p, end, 0xFF);
        std::string s(p, stop);
        p = stop < end ? stop + 1 : end;
        return s;
    }
};

// ---- References -----------------------------------------------------------

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds 'A'–'F' onto 'a'–'f'. No other byte lands in that range, so only hex
    // letters map.
    const char l = char(c | 0x20);
    return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

uint32_t refX2d(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && fuzz::blankOrControl(s[i]))
        ++i;
    // A prefix is skipped only once, right after the leading blanks. Example: "  0x1G" gives 1,
    // since digits stop at 'G' and the value wraps in 32 bits.
    if (s.substr(i, 2) == "0x" || s.substr(i, 2) == "0X")
        i += 2;
    uint32_t v = 0;
    for (; i < s.size() && hexValue(s[i]) >= 0; ++i)
        v = v * 16 + uint32_t(hexValue(s[i]));
    return v;
}

locale_t cLocale()
{
    // Created once and shared, so the references never depend on the process locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

int32_t refAsInt32(const std::string& s)
{
    // Clamped into 32 bits: "99999999999" gives INT32_MAX, whether `long` saturated or not.
    const long v = strtol_l(s.c_str(), nullptr, 10, cLocale());
    return int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// strtoul where unsigned long has 32 bits: the magnitude saturates at all
// bits set, a minus sign negates it.
uint32_t refAsULong32(const std::string& s)
{
    bool negative = false;
    std::size_t i = fuzz::afterSign(s, negative);
    uint64_t m = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        m = std::min<uint64_t>(m * 10 + uint64_t(s[i] - '0'), uint64_t(UINT32_MAX) + 1);
    // Saturates before the sign is applied, so "-4294967296" also gives UINT32_MAX. "-1" gives 0 −
    // 1 = UINT32_MAX through the negation below.
    if (m > UINT32_MAX)
        return UINT32_MAX;
    return negative ? 0u - uint32_t(m) : uint32_t(m);
}

// strtod, without the forms the editor's texts never use: no "inf", "nan"
// or hexadecimal numbers (they read as far as their leading digits go).
double refAsDouble(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && fuzz::blankOrControl(s[i]))
        ++i;
    std::size_t j = i + (i < s.size() && (s[i] == '+' || s[i] == '-'));
    // strtod would read "inf" or "nan" here; the reference reads them as no number.
    if (j < s.size() && (s[j] == 'i' || s[j] == 'I' || s[j] == 'n' || s[j] == 'N'))
        return 0.0;
    std::string number = s;
    // Cuts a "0x" number down to its sign and leading zero, so strtod reads 0. Example: "-0x10"
    // becomes "-0", giving −0.0.
    if (j + 1 < s.size() && s[j] == '0' && (s[j + 1] == 'x' || s[j + 1] == 'X'))
        number = s.substr(0, j + 1);
    return strtod_l(number.c_str(), nullptr, cLocale());
}

std::vector<std::string> refWords(const std::string& s, const std::string& delimiters)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    // Words are maximal runs without a delimiter, so repeated delimiters give no empty words.
    // Example: "a,,b" with "," gives "a" and "b"; an empty text gives none.
    while ((at = s.find_first_not_of(delimiters, at)) != std::string::npos)
    {
        const std::size_t end = std::min(s.find_first_of(delimiters, at), s.size());
        words.push_back(s.substr(at, end - at));
        at = end;
    }
    return words;
}

// A word case: the delimiters (the character, a blank for 0, and one more),
// the reference words of the text and the index asked for (-1 to 6).
struct Words
{
    // A zero character would end a C text, so a blank stands in for it as the first delimiter. `a
    // % 8 - 1` gives indexes from −1 to 6, and −1 is never there.
    Words(const std::string& t, char c, char more, uint16_t a)
        : delimiters(std::string(1, c ? c : ' ') + more), words(refWords(t, delimiters)),
          k(int(a % 8) - 1)
    {
    }
    bool there() const { return k >= 0 && std::size_t(k) < words.size(); }
    const std::string& wanted() const { return words[std::size_t(k)]; }

    std::string delimiters;
    std::vector<std::string> words;
    int k;
};

std::string refC2x(const std::string& s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Uppercase digits. The `unsigned char` keeps bytes above 0x7F from sign-extending into the
    // table lookup.
    for (unsigned char c : s)
        out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// Decimal digits to big-endian bytes, no leading zero byte.
std::string refD2c(const std::string& digits)
{
    std::vector<unsigned char> bytes; // little-endian while building
    for (char d : digits)
    {
        // Multiplies the little-endian number by 10 and adds the digit, carrying in base 256.
        // Example: "256" gives [2], then [25], then 25·10+6 = 256, which leaves [0] with carry 1,
        // so [0, 1], written big-endian as 01 00. Zeros never add a byte, so "0" gives an empty
        // string.
        unsigned carry = unsigned(d - '0');
        for (unsigned char& b : bytes)
        {
            const unsigned v = b * 10u + carry;
            b = static_cast<unsigned char>(v & 0xFF);
            carry = v >> 8;
        }
        while (carry)
        {
            bytes.push_back(static_cast<unsigned char>(carry & 0xFF));
            carry >>= 8;
        }
    }
    return std::string(bytes.rbegin(), bytes.rend());
}

bool allDigits(const std::string& s)
{
    // Empty is not all digits.
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string refDigits(uint32_t v, int radix)
{
    std::string out;
    // do-while, so 0 gives "0" and not an empty string; digits past 9 are lowercase.
    do
    {
        out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % uint32_t(radix)]);
        v /= uint32_t(radix);
    } while (v != 0);
    return out;
}

std::string cText(const std::string& s)
{
    // What a constructor taking a C text sees: everything before the first zero byte.
    return s.substr(0, s.find('\0'));
}

std::string show(const std::string& s)
{
    return "'" + s + "'";
}

// ---- Operations -------------------------------------------------------------

void expectText(const IString0& s, const std::string& want, const char* what)
{
    FUZZ_CHECK(std::string(s.text(), s.length()) == want,
               std::string(what) + " gave '" + s.text() + "' not " + show(want));
}

void conversions(uint8_t op, uint16_t a, uint16_t b, char c, const std::string& t)
{
    // Operations 6 and 11 have no case of their own and fall to the case conversion in `default`.
    switch (op % 12)
    {
    case 0:
        FUZZ_CHECK(IStringConv::x2d(t) == refX2d(t), show(t));
        break;
    case 1:
    {
        // Builds v from a and b, with a supplying the high 16 bits. Then d2x must match printf's
        // lowercase hex, and hexText must read back to v through x2d.
        const uint32_t v = uint32_t(a) << 16 | b;
        char expect[16];
        std::snprintf(expect, sizeof expect, "%x", v);
        FUZZ_CHECK(IStringConv::d2x(v) == expect, expect);
        FUZZ_CHECK(IStringConv::x2d(IStringConv::hexText(int32_t(v))) == v, expect);
        break;
    }
    case 2:
        // `asInt32` saturates as clamped strtol does, on the text before any zero byte.
        // `asInt32Wrapped` is checked against a separate reference.
        FUZZ_CHECK(IStringConv::asInt32(t) == refAsInt32(cText(t)), show(t));
        FUZZ_CHECK(IStringConv::asInt32Wrapped(t) == fuzz::refDecimalBits(t), show(t));
        break;
    case 3:
    {
        const double got = IStringConv::asDouble(t), want = refAsDouble(cText(t));
        // Compared bit for bit, so −0.0 and 0.0 count as different.
        FUZZ_CHECK(std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want), show(t));
        break;
    }
    case 4:
    {
        uint64_t bits = 0;
        // The first up to 8 bytes of the text become a double's bits in memory order; missing
        // bytes stay zero.
        std::memcpy(&bits, t.data(), std::min(t.size(), sizeof bits));
        const double d = std::bit_cast<double>(bits);
        if (std::isnan(d))
            break;
        // A number read from a text is stored saturated, infinities too.
        FUZZ_CHECK(std::bit_cast<uint32_t>(IStringConv::toFloatSaturated(d)) ==
                       std::bit_cast<uint32_t>(fuzz::refFloat(d)),
                   IStringConv::fromDouble(d));
        // Infinities have no text round trip to check, so only the saturation check above applies
        // to them.
        if (!std::isfinite(d))
            break;
        const std::string text = IStringConv::fromDouble(d);
        // The text from `fromDouble` must read back to exactly the same bits.
        FUZZ_CHECK(std::bit_cast<uint64_t>(IStringConv::asDouble(text)) == bits, text);
        // Finite values narrow the same way; toFloat keeps an infinity.
        const float f = IStringConv::toFloat(d);
        FUZZ_CHECK(std::bit_cast<uint32_t>(f) == std::bit_cast<uint32_t>(fuzz::refFloat(d)), text);
        // The float's own text must also round-trip to the same float.
        if (std::isfinite(f))
            FUZZ_CHECK(IStringConv::toFloat(IStringConv::asDouble(IStringConv::fromFloat(f))) == f,
                       IStringConv::fromFloat(f));
        break;
    }
    case 5:
    {
        // Truncates as well as pads. Example: "abcdef" at width 4 gives "abcd" and "cdef"; at
        // width 8 with '*' it gives "abcdef**" and "**abcdef".
        const std::size_t width = a % 512;
        std::string left = t.substr(0, width),
                    right = t.size() > width ? t.substr(t.size() - width) : t;
        left.append(width - left.size(), c);
        right.insert(0, width - right.size(), c);
        FUZZ_CHECK(IStringConv::leftJustify(t, width, c) == left, show(t));
        FUZZ_CHECK(IStringConv::rightJustify(t, width, c) == right, show(t));
        break;
    }
    case 7:
    case 8: // a number in a radix: the library's constructors
    {
        const int radix = int(c);
        const uint32_t u = uint32_t(a) << 16 | b;
        const int32_t v = int32_t(u);
        // A radix outside 2–36 makes the reference fall back to 10.
        const int r = radix >= 2 && radix <= 36 ? radix : 10;
        // The magnitude is taken as 0u − u, so INT32_MIN prints correctly. The unsigned
        // constructor below never shows a sign.
        const std::string want = (v < 0 ? "-" : "") + refDigits(v < 0 ? 0u - u : u, r);
        expectText(IString0(v, radix), want, "IString0(int, radix)");
        expectText(IString0(static_cast<unsigned long>(u), radix), refDigits(u, r),
                   "IString0(unsigned long, radix)");
        const Text x(long(v), radix);
        FUZZ_CHECK(!x.isNull() && std::string(x) == want, "Text(long, radix)");
        break;
    }
    case 9: // a real number with 16 significant digits
    {
        uint64_t bits = 0;
        std::memcpy(&bits, t.data(), std::min(t.size(), sizeof bits));
        const double d = std::bit_cast<double>(bits);
        if (!std::isfinite(d))
            break;
        char want[64];
        // The reference output is 16 significant digits in printf's %g form.
        std::snprintf(want, sizeof want, "%.16g", d);
        expectText(IString0(d), want, "IString0(double)");
        break;
    }
    case 10: // decimal text to number by the string classes
    {
        const std::string digits = cText(t);
        const IString0 s(digits.c_str());
        // `asInt` of an empty text is 0; otherwise it saturates like strtol. `Text::asLong` is
        // checked against 32-bit strtoul, which wraps negatives.
        FUZZ_CHECK(s.asInt() == (digits.empty() ? 0 : int32_t(refAsInt32(digits))),
                   "asInt " + show(digits));
        FUZZ_CHECK(s.isDigits() == allDigits(digits), "isDigits " + show(digits));
        const Text x(digits.c_str());
        FUZZ_CHECK(x.asLong() == refAsULong32(digits), "Text::asLong " + show(digits));
        break;
    }
    default:
    {
        // ASCII only: bytes outside a–z and A–Z stay as they are.
        std::string up = t, low = t;
        for (char& x : up)
            x = (x >= 'a' && x <= 'z') ? char(x - 32) : x;
        for (char& x : low)
            x = (x >= 'A' && x <= 'Z') ? char(x + 32) : x;
        FUZZ_CHECK(IStringConv::upperCase(t) == up && IStringConv::lowerCase(t) == low, show(t));
        FUZZ_CHECK(IStringConv::equalsIgnoreCase(up, low), show(t));
        break;
    }
    }
}

// The text and length of a string; "null" for no byte in use.
void expectString(const IString0& s, const std::optional<std::string>& want, const char* what)
{
    if (!want)
    {
        FUZZ_CHECK(s.dataSize() == 0 && s.length() == 0 && std::strcmp(s.text(), "null") == 0,
                   what);
        return;
    }
    FUZZ_CHECK(s.length() == want->size() && std::string(s.text(), s.length()) == *want,
               std::string(what) + " gave '" + std::string(s.text(), s.length()) + "' not " +
                   show(*want));
    FUZZ_CHECK(s.bufferSize() % 100 == 0 && s.bufferSize() >= s.dataSize(), what);
}

void strings(uint8_t op, uint16_t a, uint16_t b, char c, const std::string& raw)
{
    // `n` is the length of the text before any zero byte. Every case below works on that text.
    const std::string t = cText(raw); // what a text constructor takes
    IString0 s(t.c_str());
    const uint32_t n = t.size();
    switch (op % 16)
    {
    case 0: // subString(start, length): drop, then end the text
    {
        std::optional<std::string> want;
        // Past the end the result is the null string; within it, the length is clipped. Example:
        // "hello" at 1 with length 10 gives "ello", and at 6 gives null. IString counts from 1,
        // hence a + 1.
        if (a <= n)
            want = t.substr(a, b);
        expectString(s.subString(a, b), want, "subString");
        IString s1(t.c_str());
        expectString(s1.subString(uint32_t(a) + 1, b), want, "IString::subString");
        break;
    }
    case 1: // remove(pos, count)
    {
        std::string want = t;
        // Unlike `subString`, a start past the end leaves the text unchanged, and it does not
        // become null.
        if (a <= n)
            want.erase(a, b);
        expectString(s.remove(uint32_t(a), uint32_t(b)), want, "remove");
        IString s1(t.c_str());
        expectString(s1.remove(uint32_t(a) + 1, uint32_t(b)), want, "IString::remove");
        break;
    }
    case 2:
    {
        // This justify pads only and never truncates, unlike the `IStringConv` one above.
        const uint32_t width = a % 1024;
        std::string left = t, right = t;
        if (n < width)
        {
            left.append(width - n, c);
            right.insert(0, width - n, c);
        }
        expectString(IString0(t.c_str()).leftJustify(width, c), left, "leftJustify");
        expectString(s.rightJustify(width, c), right, "rightJustify");
        break;
    }
    case 3:
    {
        const std::size_t begin = std::min(t.find_first_not_of(c), t.size());
        const std::size_t end = t.find_last_not_of(c);
        // A zero character strips nothing, and a text made only of c strips to empty. Example:
        // "xxabxx" with 'x' gives "ab".
        const std::string want = end == std::string::npos || c == 0
                                     ? (c == 0 ? t : "")
                                     : t.substr(begin, end + 1 - begin);
        expectString(s.strip(c), want, "strip");
        break;
    }
    case 4:
    {
        // The search covers the terminating zero too, so c = 0 with a ≤ n finds n. Example: "abc"
        // gives 3 here, and 4 from IString, which counts from 1 and returns 0 for not found.
        const std::size_t at =
            a <= n ? std::string(t.c_str(), n + 1).find(c, a) : std::string::npos;
        FUZZ_CHECK(s.indexOf(c, a) == (at == std::string::npos ? IBuffer0::npos : uint32_t(at)),
                   "indexOf");
        const IString s1(t.c_str());
        FUZZ_CHECK(s1.indexOf(c, uint32_t(a) + 1) ==
                       (at == std::string::npos ? 0 : uint32_t(at) + 1),
                   "IString::indexOf");
        break;
    }
    case 5:
    {
        const Words w(t, c, ',', a);
        const std::string& delimiters = w.delimiters;
        const int k = w.k;
        FUZZ_CHECK(s.numWords(delimiters.c_str()) == int(w.words.size()), "numWords");
        std::optional<std::string> want;
        if (w.there())
            want = w.wanted();
        // IString0 counts words from 0 and IString from 1, so the IString check runs only for k ≥
        // 0.
        expectString(s.word(k, delimiters.c_str()), want, "word");
        if (k >= 0)
            expectString(IString(t.c_str()).word(k + 1, delimiters.c_str()), want, "IString::word");
        break;
    }
    case 6:
        // An empty text stays empty.
        expectString(s.c2x(), n ? refC2x(t) : t, "c2x");
        break;
    case 7:
    {
        // At most 60 digits. A text that is not all digits must come back unchanged from d2c. d2x
        // must equal the hex of d2c's bytes.
        const std::string digits = t.substr(0, 60);
        IString0 d(digits.c_str());
        if (!allDigits(digits))
            expectString(d.d2c(), digits, "d2c of a non-number");
        else
        {
            expectString(d.d2c(), refD2c(digits), "d2c");
            expectString(IString0(digits.c_str()).d2x(), refC2x(refD2c(digits)), "d2x");
        }
        break;
    }
    case 8: // the writable index throws exactly beyond the buffer
    {
        bool threw = false;
        try
        {
            // Writing within the buffer, even past the data, must not throw.
            s[uint32_t(a)] = c;
        }
        catch (const PlinthExc&)
        {
            threw = true;
        }
        FUZZ_CHECK(threw == (a >= s.bufferSize()), "operator[] at " + std::to_string(a));
        const IString0& cs = s;
        // The check fails only when a read at or beyond the buffer gives a nonzero byte. Bytes
        // between the data and the buffer end are not checked, since the write above may have set
        // them.
        if (a >= s.dataSize())
            FUZZ_CHECK(cs[uint32_t(a)] == 0 || a < s.bufferSize(), "const operator[]");
        break;
    }
    case 9:
    {
        std::string up = t;
        for (char& x : up)
            x = (x >= 'a' && x <= 'z') ? char(x - 32) : x;
        expectString(s.upperCase(), up, "upperCase");
        break;
    }
    case 10: // remove(pos, cut)
    {
        IString0 cut(t.c_str());
        // The cut keeps what comes before a. The drop keeps what comes from a on, so a = n gives
        // an empty string and a > n gives null.
        expectString(cut.remove(a, true), a < n ? t.substr(0, a) : t, "remove cut");
        std::optional<std::string> dropped;
        if (a <= n)
            dropped = t.substr(a);
        expectString(s.remove(a, false), dropped, "remove drop");
        break;
    }
    case 12: // fill(index, byte, count): the bytes before stay, the new ones follow
    {
        IBuffer0 buffer(t.data(), n);
        // Bytes between the old data end and `index` are not checked, only those before both of
        // them and the new ones.
        const uint32_t index = a % 2048, count = b % 2048;
        FUZZ_CHECK(buffer.fill(index, c, count), "fill");
        FUZZ_CHECK(buffer.dataSize() == index + count && buffer.bufferSize() % 100 == 0 &&
                       buffer.bufferSize() >= buffer.dataSize(),
                   "fill sizes");
        const std::string got(buffer.contents(), buffer.dataSize());
        FUZZ_CHECK(got.compare(0, std::min(index, n), t, 0, std::min(index, n)) == 0 &&
                       got.substr(index) == std::string(count, c),
                   "fill bytes");
        break;
    }
    case 13: // sizeBufferTo and setDataSize
    {
        IBuffer0 buffer(t.data(), n);
        // The buffer is rounded up to hundreds: 150 gives 200, and 0 gives 0. The data is clipped
        // to the new buffer.
        const uint32_t size = a % 4096;
        FUZZ_CHECK(buffer.sizeBufferTo(size), "sizeBufferTo");
        FUZZ_CHECK(buffer.bufferSize() == (size + 99) / 100 * 100 &&
                       buffer.dataSize() == std::min(n, buffer.bufferSize()) &&
                       std::string(buffer.contents(), buffer.dataSize()) ==
                           t.substr(0, buffer.dataSize()),
                   "sizeBufferTo " + std::to_string(size));
        const uint32_t data = b % 4096;
        // A data size equal to the buffer size fails. On failure the data size must stay as it
        // was.
        const bool fits = data < buffer.bufferSize();
        FUZZ_CHECK(buffer.setDataSize(data) == fits &&
                       buffer.dataSize() == (fits ? data : std::min(n, buffer.bufferSize())),
                   "setDataSize");
        break;
    }
    case 14: // indexOfAnyOf, indexOfAnyBut: the found index plus 1 for a set
    {
        const IBuffer0 buffer(t.data(), n);
        // The set is the first 0–3 characters of the text itself.
        const std::string set = t.substr(0, b % 4);
        std::size_t of = std::string::npos, but = std::string::npos;
        if (a < n && !set.empty())
        {
            of = t.find_first_of(set, a);
            // A one-character set gives the plain index, and a larger set gives it plus one.
            // Example: "abcab" with set "ab" from 0 gives 1 for any-of and 3 for any-but.
            if (of != std::string::npos && set.size() > 1)
                ++of;
        }
        if (a < n)
        {
            // An empty set makes any-but give 0. A start at or past n gives npos for both
            // searches.
            but = set.empty() ? 0 : t.find_first_not_of(set, a);
            if (!set.empty() && but != std::string::npos)
                ++but;
        }
        auto code = [](std::size_t v)
        { return v == std::string::npos ? IBuffer0::npos : uint32_t(v); };
        FUZZ_CHECK(buffer.indexOfAnyOf(set.data(), uint32_t(set.size()), a) == code(of),
                   "indexOfAnyOf");
        FUZZ_CHECK(buffer.indexOfAnyBut(set.data(), uint32_t(set.size()), a) == code(but),
                   "indexOfAnyBut");
        break;
    }
    case 15: // binaryMath: the bytes as a big-endian number, times 10 plus the digit
    {
        const std::string digits = t.substr(0, 40);
        if (!allDigits(digits))
            break;
        // At most 40 digits and one digit 0–9. Example: "25" with 6 must equal the bytes of "256",
        // which are 01 00.
        const uint8_t d = uint8_t(uint8_t(c) % 10);
        IString0 x(digits.c_str());
        // `x` itself is checked afterwards, so d2c and binaryMath must both change it in place.
        x.d2c().binaryMath(d);
        expectString(x, refD2c(digits + char('0' + d)), "binaryMath");
        break;
    }
    default:
    {
        IString0 joined(t.c_str());
        // Appends the text's own tail from a, which is empty once a reaches n.
        const std::string other = t.substr(std::min<std::size_t>(a, n));
        joined += IString0(other.c_str());
        expectString(joined, t + other, "operator+=");
        FUZZ_CHECK(IString(t.c_str()) + IString(other.c_str()) == (t + other).c_str(), "operator+");
        break;
    }
    }
}

std::string textOf(const Text& x)
{
    // A null Text shows as "<null>", so the checks tell a null result apart from an empty one.
    return x.isNull() ? std::string("<null>") : std::string(static_cast<char*>(x));
}

void texts(uint8_t op, uint16_t a, uint16_t b, char c, const std::string& raw)
{
    const std::string t = cText(raw);
    Text x(t.c_str());
    const std::size_t n = t.size();
    switch (op % 8)
    {
    case 0:
    {
        Text y(t.c_str());
        const int pos = int(a % 512);
        // Unlike IString0's `remove`, a cut position equal to n drops everything and gives null,
        // not an empty text.
        FUZZ_CHECK(textOf(x.remove(pos, true)) == (std::size_t(pos) < n ? t.substr(0, pos) : t),
                   "remove cut");
        FUZZ_CHECK(textOf(y.remove(pos, false)) ==
                       (std::size_t(pos) < n ? t.substr(pos) : std::string("<null>")),
                   "remove drop");
        break;
    }
    case 1:
    {
        Text y(t.c_str());
        // A zero character is treated as never found, so both removes leave the text unchanged.
        const std::size_t at = c ? t.find(c) : std::string::npos;
        FUZZ_CHECK(textOf(x.remove(c, true)) == (at == std::string::npos ? t : t.substr(0, at)),
                   "remove char cut");
        FUZZ_CHECK(textOf(y.remove(c, false)) == (at == std::string::npos ? t : t.substr(at + 1)),
                   "remove char drop");
        break;
    }
    case 2:
    {
        // The pattern may be empty. An empty pattern is found at 0, so the cut gives "", the drop
        // gives the whole text, and `includes` is true.
        const std::string pattern = t.substr(std::min<std::size_t>(a % 64, n), b % 8);
        Text y(t.c_str());
        const std::size_t at = t.find(pattern);
        FUZZ_CHECK(textOf(x.remove(Text(pattern.c_str()), true)) ==
                       (at == std::string::npos ? t : t.substr(0, at)),
                   "remove text cut");
        FUZZ_CHECK(textOf(y.remove(Text(pattern.c_str()), false)) ==
                       (at == std::string::npos ? t : t.substr(at + pattern.size())),
                   "remove text drop");
        FUZZ_CHECK(Text(t.c_str()).includes(Text(pattern.c_str())) == (at != std::string::npos),
                   "includes");
        break;
    }
    case 3:
    {
        const Words w(t, c, ';', a);
        const std::string& delimiters = w.delimiters;
        const std::vector<std::string>& words = w.words;
        const int k = w.k;
        const bool there = w.there();
        FUZZ_CHECK(x.wordCount(delimiters.c_str()) == int(words.size()), "wordCount");
        // A missing word must be an empty Text, not a null one; `lastWord` follows the same rule.
        FUZZ_CHECK(textOf(x.word(k, delimiters.c_str())) == (there ? w.wanted() : ""), "word");
        FUZZ_CHECK(textOf(x.lastWord(delimiters.c_str())) == (words.empty() ? "" : words.back()),
                   "lastWord");
        if (there)
        {
            // `wordPos` must give the offset in the text where word k starts.
            const unsigned long pos = x.wordPos(k, delimiters.c_str());
            FUZZ_CHECK(t.compare(pos, w.wanted().size(), w.wanted()) == 0, "wordPos");
        }
        break;
    }
    case 4:
    {
        std::string digits, filtered;
        const std::string set = t.substr(0, a % 4);
        for (char ch : t)
        {
            if (ch >= '0' && ch <= '9')
                digits += ch;
            if (set.find(ch) == std::string::npos)
                filtered += ch;
        }
        FUZZ_CHECK(textOf(Text(t.c_str()).filterNumeric()) == digits, "filterNumeric");
        FUZZ_CHECK(textOf(x.filter(set.c_str())) == filtered, "filter");
        // True for an empty text, unlike `allDigits`, because no character there fails to be a
        // digit.
        FUZZ_CHECK(Text(t.c_str()).isNumeric() == (digits.size() == n), "isNumeric");
        break;
    }
    case 5:
    {
        const std::size_t begin = t.find_first_not_of(c);
        const std::size_t end = t.find_last_not_of(c);
        // A zero character strips nothing, and a text made only of c strips to empty.
        const std::string want = c == 0                       ? t
                                 : begin == std::string::npos ? ""
                                                              : t.substr(begin, end + 1 - begin);
        FUZZ_CHECK(textOf(x.strip(c)) == want, "strip");
        break;
    }
    case 6:
    {
        // The target is the low 7 bits of b, or 'x' when they are zero. A zero c must translate
        // nothing.
        const char to = char(b & 0x7F) ? char(b & 0x7F) : 'x';
        std::string want = t;
        if (c)
            std::replace(want.begin(), want.end(), c, to);
        FUZZ_CHECK(textOf(x.translate(c, to)) == want, "translate");
        break;
    }
    default:
    {
        const std::string other = t.substr(std::min<std::size_t>(a, n));
        Text joined(t.c_str());
        joined += Text(other.c_str());
        FUZZ_CHECK(textOf(joined) == t + other, "operator+=");
        // Two null Texts must not compare equal.
        FUZZ_CHECK(Text(t.c_str()) == Text(t.c_str()) && !(Text() == Text()), "operator==");
        // stripWord: the word and what follows it go; never longer than before.
        Text stripped(t.c_str());
        stripped.stripWord(int(a % 6), " ,");
        FUZZ_CHECK(stripped.length() <= n, "stripWord grew the text");
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, data + size};
    // At most 16 operations per input. Each takes six bytes (the operation, two 16-bit numbers and
    // the character) plus its text.
    for (int ops = 0; !in.done() && ops < 16; ++ops)
    {
        const uint8_t op = in.byte();
        const uint16_t a = in.u16(), b = in.u16();
        const char c = char(in.byte());
        const std::string t = in.text();
        // The top two bits choose the group: 0x00–0x7F go to conversions, 0x80–0xBF to strings,
        // and 0xC0–0xFF to texts. Example: 0x85 goes to strings and works as operation 5, the
        // words case.
        switch (op >> 6)
        {
        case 0:
        case 1:
            conversions(op, a, b, c, t);
            break;
        case 2:
            strings(op, a, b, c, t);
            break;
        default:
            texts(op, a, b, c, t);
            break;
        }
    }
    return 0;
}
