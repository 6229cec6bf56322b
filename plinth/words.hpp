// Word splitting shared by the string classes: words are runs of characters
// between delimiters; leading delimiters are skipped, empty words never occur.
// The text ends at its first zero byte or after `size` bytes.
#pragma once
#include <cstddef>
#include <cstring>

namespace plinth_words
{

inline bool isDelimiter(char c, const char* delimiters)
{
    return c != 0 && std::strchr(delimiters, c) != nullptr;
}

// Finds word n (from 0); false when there is none.
inline bool find(const char* text, size_t size, const char* delimiters, long n, size_t& begin,
                 size_t& length)
{
    if (text == nullptr || delimiters == nullptr || n < 0)
        return false;
    const size_t end = ::strnlen(text, size);
    size_t i = 0;
    for (long k = 0;; ++k)
    {
        while (i < end && isDelimiter(text[i], delimiters))
            ++i;
        if (i >= end)
            return false;
        const size_t start = i;
        while (i < end && !isDelimiter(text[i], delimiters))
            ++i;
        if (k == n)
        {
            begin = start;
            length = i - start;
            return true;
        }
    }
}

// The number of words, in one pass: a word begins where a character that is
// no delimiter follows a delimiter or the start.
inline int count(const char* text, size_t size, const char* delimiters)
{
    if (text == nullptr || delimiters == nullptr)
        return 0;
    const size_t end = ::strnlen(text, size);
    int n = 0;
    bool inWord = false;
    for (size_t i = 0; i < end; ++i)
    {
        const bool delimiter = isDelimiter(text[i], delimiters);
        if (!delimiter && !inWord)
            ++n;
        inWord = !delimiter;
    }
    return n;
}

} // namespace plinth_words
