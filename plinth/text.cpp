/*
 * Text owns a heap copy of a NUL-terminated string in text_, or nullptr for no text. length gives
 * 0 both for null and for empty text, but operator== makes null unequal to everything, even
 * another null Text. Most changes rebuild the string through take, which allocates the new copy
 * before freeing the old, so a source pointing into text_ stays readable; keep narrows the text to
 * a range through take. The word methods leave splitting to plinth_words find and count, and word,
 * wordPos, wordPtr and lastWord share find's numbering. Case changes and digit tests look at ASCII
 * letters and digits only, whatever the locale.
 */
#include <plinth/text.hpp>

#include "words.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace
{
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

void Text::take(const char* text, unsigned long length)
{
    // text needs length readable bytes but no terminator. If new throws, the old text is kept.
    char* fresh = new char[length + 1];
    if (length > 0)
        std::memcpy(fresh, text, length);
    fresh[length] = 0;
    delete[] text_;
    text_ = fresh;
}

void Text::keep(unsigned long begin, unsigned long end)
{
    // Requires begin <= end <= length(): on "hello", keep(1, 3) gives "el".
    take(text_ + begin, end - begin);
}

Text::Text() : text_(nullptr) {}

Text::Text(const char* text) : text_(nullptr)
{
    if (text != nullptr)
        take(text, std::strlen(text));
}

Text::Text(const char* text, unsigned long length) : text_(nullptr)
{
    // strnlen stops at the first NUL within length, so Text("ab\0cd", 5) holds "ab".
    if (text != nullptr)
        take(text, ::strnlen(text, length));
}

Text::Text(unsigned long count, char c) : text_(nullptr)
{
    // A count of 0 leaves the text null, not empty.
    if (count > 0)
        take(std::string(count, c).c_str(), count);
}

Text::Text(long value, int radix) : text_(nullptr)
{
    // A radix outside 2..36 falls back to 10. 72 chars are more than the 65 that a 64-bit long
    // needs in base 2 with a sign; digits come out lowercase, so Text(-255, 16) gives "-ff".
    if (radix < 2 || radix > 36)
        radix = 10;
    char digits[72];
    auto r = std::to_chars(digits, digits + sizeof digits, value, radix);
    take(digits, static_cast<unsigned long>(r.ptr - digits));
}

Text::Text(const Text& other) : Text(other.text_) {}

Text::Text(Text&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}

Text::~Text()
{
    delete[] text_;
}

Text& Text::clear()
{
    delete[] text_;
    text_ = nullptr;
    return *this;
}

Text& Text::operator=(const char* text)
{
    // Assigning text_ to itself does nothing, while a pointer into the middle of text_ still works
    // because take copies before it frees.
    if (text == text_)
        return *this;
    if (text == nullptr)
        return clear();
    take(text, std::strlen(text));
    return *this;
}

Text& Text::operator=(const Text& other)
{
    return *this = other.text_;
}

Text& Text::operator=(Text&& other) noexcept
{
    if (this != std::addressof(other))
    {
        delete[] text_;
        text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
}

Text& Text::operator+=(const Text& other)
{
    // Appending null changes nothing; a null Text plus "x" gives "x".
    if (other.text_ == nullptr)
        return *this;
    // Built before the old text is freed, so `t += t` is whole.
    const std::string sum = std::string(text_ ? text_ : "") + other.text_;
    take(sum.data(), sum.size());
    return *this;
}

Text Text::operator+(const Text& other) const
{
    Text sum(*this);
    sum += other;
    return sum;
}

Text& Text::operator>>(const Text& other)
{
    // Copies other into this object: the data flows right to left, as in assignment.
    return *this = other;
}

unsigned long Text::length() const
{
    return text_ == nullptr ? 0 : std::strlen(text_);
}

// As strtoul with a 32-bit unsigned long: a magnitude beyond 32 bits gives
// all bits set, a negative number the negation of its magnitude.
uint32_t Text::asLong() const
{
    // Examples: "-5" gives 4294967291, "  42abc" gives 42, "5000000000" and "-5000000000" both
    // give UINT32_MAX, and "abc" gives 0.
    if (length() == 0)
        return 0;
    const char* p = text_;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    const unsigned long long v = std::strtoull(p, nullptr, 10);
    if (v > UINT32_MAX)
        return UINT32_MAX;
    return negative ? 0u - uint32_t(v) : uint32_t(v);
}

Text& Text::set(const char* text, unsigned long length)
{
    if (text == nullptr)
        return clear();
    take(text, ::strnlen(text, length));
    return *this;
}

Text& Text::remove(int position, bool cut)
{
    // With cut set, the first pos characters are kept; without it, everything from pos on is kept.
    // On "abcdef" with pos 2 this gives "ab" or "cdef". At or past the end, cut leaves the text as
    // it is and non-cut clears it.
    const unsigned long pos = position < 0 ? 0 : static_cast<unsigned long>(position);
    const unsigned long len = length();
    if (pos < len)
        cut ? keep(0, pos) : keep(pos, len);
    else if (!cut)
        clear();
    return *this;
}

Text& Text::remove(char c, bool cut)
{
    const char* hit = text_ == nullptr ? nullptr : std::strchr(text_, c);
    // strchr would find the terminator for c == 0, so 0 is ignored. On "key=val" with '=', cut
    // gives "key" and non-cut gives "val", the separator dropped either way.
    if (hit != nullptr && c != 0)
    {
        const unsigned long at = static_cast<unsigned long>(hit - text_);
        cut ? keep(0, at) : keep(at + 1, length());
    }
    return *this;
}

Text& Text::remove(const Text& other, bool cut)
{
    if (text_ == nullptr || other.text_ == nullptr)
        return *this;
    // Only the first match counts. An empty other matches at position 0, so cut gives "" and
    // non-cut leaves the text whole.
    const char* hit = std::strstr(text_, other.text_);
    if (hit != nullptr)
    {
        const unsigned long at = static_cast<unsigned long>(hit - text_);
        cut ? keep(0, at) : keep(at + other.length(), length());
    }
    return *this;
}

Text& Text::filter(const char* characters)
{
    if (text_ == nullptr || characters == nullptr)
        return *this;
    std::string s;
    for (const char* p = text_; *p; ++p)
    {
        if (std::strchr(characters, *p) == nullptr)
            s.push_back(*p);
    }
    take(s.data(), s.size());
    return *this;
}

Text& Text::filter(uint8_t mask)
{
    if (text_ == nullptr)
        return *this;
    std::string s;
    for (const char* p = text_; *p; ++p)
    {
        // Drops characters that have every mask bit set: mask 0x80 drops bytes from 0x80 up, and
        // mask 0 drops every character.
        if ((static_cast<uint8_t>(*p) & mask) != mask)
            s.push_back(*p);
    }
    take(s.data(), s.size());
    return *this;
}

Text& Text::filterNumeric()
{
    if (text_ == nullptr)
        return *this;
    std::string s;
    for (const char* p = text_; *p; ++p)
    {
        if (isDigit(*p))
            s.push_back(*p);
    }
    take(s.data(), s.size());
    return *this;
}

Text Text::word(int n, const char* delimiters) const
{
    size_t begin = 0, len = 0;
    // A word that is not found gives an empty Text, not a null one.
    if (!plinth_words::find(text_, length(), delimiters, n, begin, len))
        return Text("");
    return Text(text_ + begin, len);
}

Text Text::lastWord(const char* delimiters) const
{
    // Passes wordCount - 1 as the word number: 2 for three words, and -1 when there are none.
    return word(wordCount(delimiters) - 1, delimiters);
}

char Text::lastChar() const
{
    const unsigned long len = length();
    return len == 0 ? 0 : text_[len - 1];
}

int Text::wordCount(const char* delimiters) const
{
    return plinth_words::count(text_, length(), delimiters);
}

Text& Text::stripWord(int n, const char* delimiters)
{
    if (text_ == nullptr || delimiters == nullptr || n < 0)
        return *this;
    // Each pass moves wordStart to the next word: a delimiter is searched for from wordStart + 1,
    // then the spaces after it are skipped, and trailing spaces of copy are trimmed. The result
    // joins the part before word n to the part from the following word on. Example: "a b c" with "
    // " and n 1 gives "a c". If no delimiter follows the word reached, everything from its start
    // is dropped.
    std::string copy(text_);
    size_t wordStart = 0;
    bool more = true; // a current position remains
    size_t current = 0;
    for (int pass = 0; pass <= n; ++pass)
    {
        wordStart = current;
        const size_t next = wordStart + 1 <= copy.size()
                                ? copy.find_first_of(delimiters, wordStart + 1)
                                : std::string::npos;
        if (next == std::string::npos)
        {
            more = false;
            break;
        }
        current = next;
        while (current < copy.size() && copy[current] == ' ')
            ++current;
        const size_t last = copy.find_last_not_of(' ');
        copy.resize(last == std::string::npos ? 0 : last + 1);
        if (current > copy.size())
            current = copy.size();
    }
    std::string result = copy.substr(0, wordStart);
    if (more)
        result += copy.substr(current);
    take(result.data(), result.size());
    return *this;
}

Text& Text::upperCase()
{
    // Changes characters in place, without reallocating.
    for (char* p = text_; p && *p; ++p)
        *p = upper(*p);
    return *this;
}

Text& Text::lowerCase()
{
    for (char* p = text_; p && *p; ++p)
        *p = lower(*p);
    return *this;
}

bool Text::includes(uint8_t mask) const
{
    for (const char* p = text_; p && *p; ++p)
    {
        if (static_cast<uint8_t>(*p) & mask)
            return true;
    }
    return false;
}

bool Text::includes(const Text& other, bool caseSensitive) const
{
    if (text_ == nullptr || other.text_ == nullptr)
        return false;
    if (caseSensitive)
        return std::strstr(text_, other.text_) != nullptr;
    // Without case sensitivity, lowered copies are compared; an empty other is found in any
    // non-null text.
    Text a(*this), b(other);
    a.lowerCase();
    b.lowerCase();
    return std::strstr(a.text_, b.text_) != nullptr;
}

bool Text::isNumeric() const
{
    // True for null or empty text.
    for (const char* p = text_; p && *p; ++p)
    {
        if (!isDigit(*p))
            return false;
    }
    return true;
}

Text& Text::translate(char from, char to)
{
    for (char* p = text_; p && *p; ++p)
    {
        // Stops at the terminator, so a from of 0 changes nothing.
        if (*p == from)
            *p = to;
    }
    return *this;
}

unsigned long Text::wordPos(int n, const char* delimiters) const
{
    size_t begin = 0, len = 0;
    // Gives 0 both for a word that is not found and for one that starts at the beginning.
    return plinth_words::find(text_, length(), delimiters, n, begin, len) ? begin : 0;
}

char* Text::wordPtr(int n, const char* delimiters) const
{
    // The pointer is into text_ and dies with any change that goes through take.
    return text_ == nullptr ? nullptr : text_ + wordPos(n, delimiters);
}

Text& Text::strip(char c)
{
    if (text_ == nullptr)
        return *this;
    unsigned long begin = 0, end = length();
    // On "xxabxx" with 'x' this gives "ab"; text made only of c becomes empty, not null.
    while (begin < end && text_[begin] == c)
        ++begin;
    while (end > begin && text_[end - 1] == c)
        --end;
    keep(begin, end);
    return *this;
}

bool operator==(const Text& a, const Text& b)
{
    // Compares through Text's conversion to const char*. Two null Texts are unequal, so a != b is
    // true for them.
    const char* x = a;
    const char* y = b;
    return x != nullptr && y != nullptr && std::strcmp(x, y) == 0;
}

bool operator==(const Text& a, const char* b)
{
    const char* x = a;
    return x != nullptr && b != nullptr && std::strcmp(x, b) == 0;
}

bool operator==(const char* a, const Text& b)
{
    return b == a;
}

bool operator!=(const Text& a, const Text& b)
{
    return !(a == b);
}

bool operator!=(const Text& a, const char* b)
{
    return !(a == b);
}

bool operator!=(const char* a, const Text& b)
{
    return !(b == a);
}
