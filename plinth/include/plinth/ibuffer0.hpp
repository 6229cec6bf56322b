// A growable byte buffer that allocates in steps; positions count from 0.
#pragma once
#include <cstdint>
#include <iosfwd>

class IBuffer0
{
public:
    // All bits set: the answer of the searches when nothing is found.
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    IBuffer0();
    IBuffer0(char c);
    IBuffer0(const char* bytes, uint32_t count);
    IBuffer0(const void* data, uint32_t count);
    IBuffer0(const IBuffer0& other);
    IBuffer0(IBuffer0&& other) noexcept;
    IBuffer0(const char* text);
    IBuffer0(uint32_t count, char fillByte);
    virtual ~IBuffer0();

    IBuffer0& clear();

    IBuffer0& operator=(const IBuffer0& other);
    IBuffer0& operator=(IBuffer0&& other) noexcept;
    IBuffer0& operator=(const char* text);

    IBuffer0 operator+(const IBuffer0& other) const;
    IBuffer0& operator+=(const IBuffer0& other);

    char operator[](uint32_t index) const;
    char& operator[](uint32_t index); // throws PlinthExc at or beyond the buffer size

    IBuffer0& remove(uint32_t index, bool cut);
    IBuffer0& remove(uint32_t index, uint32_t count);
    // Without this overload, a plain int count such as remove(2, 3) would be ambiguous, since int
    // converts as readily to bool as to uint32_t.
    IBuffer0& remove(uint32_t index, int count);

    // The bytes allocated, which can be more than dataSize counts: the zero byte kept after the
    // data, and any gap beyond it, lie within this size.
    uint32_t bufferSize() const { return bufSize_; }
    uint32_t dataSize() const { return dataSize_; }
    uint32_t length() const { return dataSize_; }

    IBuffer0& cutData(uint32_t index);

    const char* contents() const { return data_; }
    char* contents() { return data_; }
    // The unary & is overloaded to give the bytes, so the address of an IBuffer0 object itself has
    // to be taken with std::addressof.
    const char* operator&() const { return data_; }
    char* operator&() { return data_; }

    int numWords(const char* delimiters) const;
    IBuffer0 word(int n, const char* delimiters) const;

    uint32_t indexOfAnyOf(const char* characters, uint32_t count, uint32_t start = 0) const;
    uint32_t indexOfAnyBut(const char* characters, uint32_t count, uint32_t start = 0) const;

    bool setDataSize(uint32_t n);
    bool sizeBufferTo(uint32_t n);
    bool forceDataSize(uint32_t n);

    bool fill(const void* a, uint32_t countA, const void* b, uint32_t countB, const void* c,
              uint32_t countC, char fillByte);
    bool fill(uint32_t index, char byte, uint32_t count);

protected:
    // Keeps a zero byte just after the bytes in use (there is always room for it).
    void terminate() const;

private:
    void init();
    void setAllocStep(uint32_t step) { step_ = step; }
    uint32_t getAllocStep() const { return step_; }
    bool copyData(void* destination, uint32_t count) const;
    // A buffer index may lie beyond the data, in the allocated room after it; a data index only
    // reaches the bytes in use.
    bool isValidBufIndex(uint32_t index) const { return index < bufSize_; }
    bool isValidDatIndex(uint32_t index) const { return index < dataSize_; }
    bool fill(uint32_t index, const void* bytes, uint32_t count);
    // The request is 64 bits wide, so a sum of two 32-bit counts, such as span's index + count,
    // can be handed over without wrapping first.
    bool stepped(uint64_t n, uint32_t& size) const;
    bool reallocate(uint32_t size);
    char* span(uint32_t index, uint32_t count); // sizes for index + count; the gap is zeroed
    void adopt(char* data, uint32_t size, uint32_t dataSize);

    // dataSize_ bytes are in use, followed by the zero byte that terminate keeps inside the
    // bufSize_ bytes allocated; step_ is the allocation step set by setAllocStep.
    char* data_;
    uint32_t bufSize_;
    uint32_t dataSize_;
    uint32_t step_;

    // Friend access lets the stream extractor work on the buffer's private members.
    friend std::istream& operator>>(std::istream& in, IBuffer0& buffer);
};

std::ostream& operator<<(std::ostream& out, const IBuffer0& buffer);
std::istream& operator>>(std::istream& in, IBuffer0& buffer);
