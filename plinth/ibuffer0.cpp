/*
 * Implements IBuffer0, an owned byte array: data_ holds bufSize_ bytes of capacity, rounded up to
 * a multiple of step_, plus one hidden zeroed byte, and the first dataSize_ of them are data.
 * Content is built by fill, which joins up to three pieces in a new allocation and only then hands
 * it to adopt, which frees the old bytes, so sources may lie inside the buffer. A size beyond the
 * cap or a failed allocation gives false and leaves the contents unchanged.
 */
#include <plinth/PlinthExc.hpp>
#include <plinth/ibuffer0.hpp>

#include "words.hpp"

#include <cstring>
#include <initializer_list>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

namespace
{
// Default rounding step: capacities grow in multiples of 100 bytes until step_ is changed.
constexpr uint32_t defaultStep = 100;

// One hidden byte after the buffer keeps room for a terminating zero.
char* allocate(uint32_t size)
{
    // The () zeroes every byte, the hidden one too; nothrow gives nullptr on failure instead of
    // throwing.
    return new (std::nothrow) char[size_t(size) + 1]();
}
} // namespace

// Leaves no allocation; the constructors call it before fill, so adopt's delete[] sees nullptr.
void IBuffer0::init()
{
    data_ = nullptr;
    bufSize_ = 0;
    dataSize_ = 0;
    step_ = defaultStep;
}

IBuffer0::IBuffer0()
{
    init();
}

// A nonzero c is stored with a following zero, two data bytes; a zero c is stored alone as one.
IBuffer0::IBuffer0(char c)
{
    init();
    const char bytes[2] = {c, 0};
    fill(bytes, c == 0 ? 1 : 2, nullptr, 0, nullptr, 0, 0);
}

IBuffer0::IBuffer0(const char* bytes, uint32_t count)
    : IBuffer0(static_cast<const void*>(bytes), count)
{
}

IBuffer0::IBuffer0(const void* data, uint32_t count)
{
    init();
    if (data != nullptr)
        fill(data, count, nullptr, 0, nullptr, 0, 0);
}

IBuffer0::IBuffer0(const IBuffer0& other)
{
    init();
    step_ = other.step_;
    fill(other.data_, other.dataSize_, nullptr, 0, nullptr, 0, 0);
}

// Empty first, then the move assignment takes other's bytes.
IBuffer0::IBuffer0(IBuffer0&& other) noexcept : IBuffer0()
{
    *this = std::move(other);
}

// The terminating zero counts as data: "ab" gives dataSize_ 3.
IBuffer0::IBuffer0(const char* text)
{
    init();
    if (text != nullptr)
        fill(text, uint32_t(std::strlen(text) + 1), nullptr, 0, nullptr, 0, 0);
}

IBuffer0::IBuffer0(uint32_t count, char fillByte)
{
    init();
    fill(nullptr, count, nullptr, 0, nullptr, 0, fillByte);
}

IBuffer0::~IBuffer0()
{
    delete[] data_;
}

IBuffer0& IBuffer0::clear()
{
    delete[] data_;
    data_ = nullptr;
    bufSize_ = dataSize_ = 0;
    return *this;
}

IBuffer0& IBuffer0::operator=(const IBuffer0& other)
{
    if (this != std::addressof(other))
    {
        step_ = other.step_;
        fill(other.data_, other.dataSize_, nullptr, 0, nullptr, 0, 0);
    }
    return *this;
}

IBuffer0& IBuffer0::operator=(IBuffer0&& other) noexcept
{
    if (this != std::addressof(other))
    {
        delete[] data_;
        data_ = other.data_;
        bufSize_ = other.bufSize_;
        dataSize_ = other.dataSize_;
        step_ = other.step_;
        other.data_ = nullptr;
        other.bufSize_ = other.dataSize_ = 0;
    }
    return *this;
}

IBuffer0& IBuffer0::operator=(const char* text)
{
    if (text == nullptr)
        return clear();
    fill(text, uint32_t(std::strlen(text) + 1), nullptr, 0, nullptr, 0, 0);
    return *this;
}

IBuffer0 IBuffer0::operator+(const IBuffer0& other) const
{
    IBuffer0 sum(*this);
    sum += other;
    return sum;
}

IBuffer0& IBuffer0::operator+=(const IBuffer0& other)
{
    // The pieces are read before the old bytes are freed, so `a += a` is whole.
    fill(data_, dataSize_, other.data_, other.dataSize_, nullptr, 0, 0);
    return *this;
}

// Reads outside what isValidDatIndex accepts give 0 instead of throwing, unlike the non-const
// overload.
char IBuffer0::operator[](uint32_t index) const
{
    return isValidDatIndex(index) ? data_[index] : 0;
}

char& IBuffer0::operator[](uint32_t index)
{
    if (!isValidBufIndex(index))
        throw PlinthExc(PlinthExc::indexOutOfRange, PlinthExc::bufferIndex);
    return data_[index];
}

// With cut the first index bytes stay, otherwise they are dropped: on "abcdef", index 2 gives "ab"
// or "cdef". An index isValidDatIndex rejects empties the buffer only when cut is false.
IBuffer0& IBuffer0::remove(uint32_t index, bool cut)
{
    if (isValidDatIndex(index))
    {
        if (cut)
        {
            dataSize_ = index;
        }
        else
        {
            std::memmove(data_, data_ + index, dataSize_ - index);
            dataSize_ -= index;
        }
    }
    else if (!cut)
    {
        clear();
    }
    return *this;
}

// Removes count bytes at index, truncating when count reaches the end: on "abcdef", (1, 2) gives
// "adef" and (1, 9) gives "a".
IBuffer0& IBuffer0::remove(uint32_t index, uint32_t count)
{
    if (isValidDatIndex(index))
    {
        const uint32_t rest = dataSize_ - index;
        if (count >= rest)
        {
            dataSize_ = index;
        }
        else
        {
            std::memmove(data_ + index, data_ + index + count, rest - count);
            dataSize_ -= count;
        }
    }
    return *this;
}

IBuffer0& IBuffer0::remove(uint32_t index, int count)
{
    return count < 0 ? *this : remove(index, uint32_t(count));
}

IBuffer0& IBuffer0::cutData(uint32_t index)
{
    if (isValidDatIndex(index))
        dataSize_ = index;
    return *this;
}

int IBuffer0::numWords(const char* delimiters) const
{
    return plinth_words::count(data_, dataSize_, delimiters);
}

IBuffer0 IBuffer0::word(int n, const char* delimiters) const
{
    size_t begin = 0, length = 0;
    IBuffer0 result;
    if (plinth_words::find(data_, dataSize_, delimiters, n, begin, length))
        result.fill(data_ + begin, uint32_t(length), nullptr, 1, nullptr, 0, 0);
    return result;
}

uint32_t IBuffer0::indexOfAnyOf(const char* characters, uint32_t count, uint32_t start) const
{
    if (start >= dataSize_ || count == 0 || characters == nullptr)
        return npos;
    for (uint32_t i = start; i < dataSize_; ++i)
    {
        if (std::memchr(characters, data_[i], count) != nullptr)
            return count == 1 ? i : i + 1;
    }
    return npos;
}

uint32_t IBuffer0::indexOfAnyBut(const char* characters, uint32_t count, uint32_t start) const
{
    if (start >= dataSize_)
        return npos;
    if (count == 0 || characters == nullptr)
        return 0;
    for (uint32_t i = start; i < dataSize_; ++i)
    {
        if (std::memchr(characters, data_[i], count) == nullptr)
            return i + 1;
    }
    return npos;
}

// n must stay below bufSize_; the capacity is not changed.
bool IBuffer0::setDataSize(uint32_t n)
{
    if (n >= bufSize_)
        return false;
    dataSize_ = n;
    return true;
}

// Rounds n up to a multiple of step_, a step of 0 counting as 1: with step 100, 250 gives 300 and
// 0 gives 0. Sizes above 0xFFFFFFFE are refused with false.
bool IBuffer0::stepped(uint64_t n, uint32_t& size) const
{
    const uint64_t step = step_ == 0 ? 1 : step_;
    const uint64_t c = (n + step - 1) / step * step;
    if (c > 0xFFFFFFFEu)
        return false;
    size = uint32_t(c);
    return true;
}

// Takes ownership of data and frees the old bytes; callers copy from the old bytes before calling
// it.
void IBuffer0::adopt(char* data, uint32_t size, uint32_t dataSize)
{
    delete[] data_;
    data_ = data;
    bufSize_ = size;
    dataSize_ = dataSize;
}

bool IBuffer0::reallocate(uint32_t size)
{
    if (size == bufSize_)
        return true;
    const uint32_t keep = dataSize_ < size ? dataSize_ : size;
    if (size == 0)
    {
        adopt(nullptr, 0, 0);
        return true;
    }
    char* data = allocate(size);
    if (data == nullptr)
        return false;
    if (keep > 0)
        std::memcpy(data, data_, keep);
    adopt(data, size, keep);
    return true;
}

bool IBuffer0::sizeBufferTo(uint32_t n)
{
    uint32_t size = 0;
    return stepped(n, size) && reallocate(size);
}

bool IBuffer0::forceDataSize(uint32_t n)
{
    if (!sizeBufferTo(n))
        return false;
    return setDataSize(n);
}

// Counts are summed in 64 bits so they cannot wrap. The data length is that exact sum and the
// capacity is the sum rounded by stepped; failure keeps the old contents.
bool IBuffer0::fill(const void* a, uint32_t countA, const void* b, uint32_t countB, const void* c,
                    uint32_t countC, char fillByte)
{
    const uint64_t total = uint64_t(countA) + countB + countC;
    uint32_t size = 0;
    if (!stepped(total, size))
        return false;
    // Built in new bytes: the pieces may point into this buffer.
    char* data = size == 0 ? nullptr : allocate(size);
    if (size != 0 && data == nullptr)
        return false;
    char* p = data;
    for (auto [piece, count] : {std::pair{a, countA}, std::pair{b, countB}, std::pair{c, countC}})
    {
        if (count == 0)
            continue;
        if (piece != nullptr)
            std::memcpy(p, piece, count);
        else
            std::memset(p, fillByte, count);
        p += count;
    }
    adopt(data, size, uint32_t(total));
    return true;
}

// Sets capacity to index + count rounded up, which can shrink it, and ends the data exactly there;
// a gap after the old data is zeroed, so 3 bytes with span(5, 2) become 7 with bytes 3 and 4 zero.
char* IBuffer0::span(uint32_t index, uint32_t count)
{
    const uint64_t end = uint64_t(index) + count;
    uint32_t size = 0;
    if (!stepped(end, size) || !reallocate(size))
        return nullptr;
    if (index > dataSize_)
        std::memset(data_ + dataSize_, 0, index - dataSize_);
    dataSize_ = uint32_t(end);
    return data_ + index;
}

bool IBuffer0::fill(uint32_t index, char byte, uint32_t count)
{
    char* p = span(index, count);
    if (p != nullptr && count > 0)
        std::memset(p, byte, count);
    // An end of 0 frees the buffer, so span returns nullptr there though it succeeded.
    return p != nullptr || uint64_t(index) + count == 0;
}

bool IBuffer0::fill(uint32_t index, const void* bytes, uint32_t count)
{
    if (bytes == nullptr)
        return fill(index, char(0), count);
    // A source inside this buffer is copied before the buffer moves.
    const std::vector<char> copy(static_cast<const char*>(bytes),
                                 static_cast<const char*>(bytes) + count);
    char* p = span(index, count);
    if (p != nullptr && count > 0)
        std::memcpy(p, copy.data(), count);
    return p != nullptr || uint64_t(index) + count == 0;
}

// Copies at most dataSize_ bytes, fewer when count is smaller; false, copying nothing, for a null
// destination or no data.
bool IBuffer0::copyData(void* destination, uint32_t count) const
{
    if (destination == nullptr || dataSize_ == 0)
        return false;
    std::memcpy(destination, data_, count < dataSize_ ? count : dataSize_);
    return true;
}

// When dataSize_ equals bufSize_ the zero lands in the hidden byte allocate adds.
void IBuffer0::terminate() const
{
    if (data_ != nullptr && data_[dataSize_] != 0)
        data_[dataSize_] = 0;
}

std::ostream& operator<<(std::ostream& out, const IBuffer0& buffer)
{
    if (buffer.dataSize() > 0)
        out.write(buffer.contents(), buffer.dataSize());
    return out;
}

std::istream& operator>>(std::istream& in, IBuffer0& buffer)
{
    // An empty buffer first gets 128 zero bytes as room to read into.
    if (buffer.dataSize_ == 0)
        buffer.fill(nullptr, 128, nullptr, 0, nullptr, 0, 0);
    const std::streamsize width = in.width();
    in.width(0);
    uint32_t n = 0;
    std::streambuf* sb = in.rdbuf();
    std::ios_base::iostate state = std::ios_base::goodbit;
    for (;;)
    {
        if (width > 0 && n >= width)
            break;
        const int c = sb == nullptr ? std::char_traits<char>::eof() : sb->sgetc();
        if (c == std::char_traits<char>::eof())
        {
            state |= std::ios_base::eofbit;
            break;
        }
        // Leading whitespace is not skipped: it ends the read at once with failbit. The delimiter
        // stays in the stream.
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            break;
        // When the data room is used up, fill doubles it, keeping the n bytes and adding n zero
        // bytes.
        if (n == buffer.dataSize_ && !buffer.fill(buffer.data_, n, nullptr, n, nullptr, 0, 0))
        {
            state |= std::ios_base::badbit;
            break;
        }
        buffer.data_[n++] = char(c);
        sb->sbumpc();
    }
    buffer.dataSize_ = n;
    if (n == 0)
        state |= std::ios_base::failbit;
    if (state != std::ios_base::goodbit)
        in.setstate(state);
    return in;
}
