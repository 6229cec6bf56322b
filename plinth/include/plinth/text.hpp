// A plain heap text owned by the object: null (no text) and "" are distinct.
// Words count from 0.
#pragma once
#include <cstdint>

class Text
{
public:
    Text();
    Text(const char* text);
    Text(const char* text, unsigned long length);
    Text(unsigned long count, char c);
    Text(long value, int radix);
    Text(const Text& other);
    // Marked noexcept so standard containers such as std::vector move Text elements instead of
    // copying them when they grow.
    Text(Text&& other) noexcept;
    ~Text();

    Text& clear();

    Text& operator=(const char* text);
    Text& operator=(const Text& other);
    Text& operator=(Text&& other) noexcept;

    Text& operator+=(const Text& other);
    Text operator+(const Text& other) const;
    // Note the direction: a >> b changes a and leaves b as it was, the reverse of a stream
    // extraction.
    Text& operator>>(const Text& other); // assigns the other text to this one

    // Hands out the owned pointer itself, so it is null for a null text and must be checked before
    // use as a C string. Since take frees the old text, the pointer is no longer valid after any
    // call that replaces the text.
    operator char*() const { return text_; }
    bool isNull() const { return text_ == nullptr; }

    unsigned long length() const;
    uint32_t asLong() const;

    Text& set(const char* text, unsigned long length);
    Text& remove(int position, bool cut);
    Text& remove(char c, bool cut);
    Text& remove(const Text& other, bool cut);
    Text& filter(const char* characters);
    Text& filter(uint8_t mask);
    Text& filterNumeric();

    Text word(int n, const char* delimiters) const;
    Text lastWord(const char* delimiters) const;
    char lastChar() const;
    int wordCount(const char* delimiters) const;
    Text& stripWord(int n, const char* delimiters);

    Text& upperCase();
    Text& lowerCase();
    bool includes(uint8_t mask) const;
    bool includes(const Text& other, bool caseSensitive = true) const;
    bool isNumeric() const;
    Text& translate(char from, char to);
    unsigned long wordPos(int n, const char* delimiters) const;
    char* wordPtr(int n, const char* delimiters) const;
    Text& strip(char c = ' ');

private:
    // Because the old text is freed only after the new one is made, a text can be set from a
    // pointer into its own characters.
    void take(const char* text, unsigned long length); // new text first, then free the old
    void keep(unsigned long begin, unsigned long end);

    char* text_;
};

bool operator==(const Text& a, const Text& b);
bool operator==(const Text& a, const char* b);
bool operator==(const char* a, const Text& b);
bool operator!=(const Text& a, const Text& b);
bool operator!=(const Text& a, const char* b);
bool operator!=(const char* a, const Text& b);
