/*
 * Keeps a fixed 2048-byte card image and gives checked, little-endian access to its fields, plus
 * the CRC check and store for its two records. Every getter and putter goes through the bounds
 * check in at(), so a field that runs past the image throws instead of touching memory. Wider
 * values are built from 16-bit halves, low half first. The CRC functions work on a raw byte
 * pointer, so they serve a CardImage and a plain buffer alike.
 */
#include <model/CardImage.hpp>

#include <model/crc16.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace
{
uint16_t loadU16(const unsigned char* p)
{
    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void storeU16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// The crc16 routine seeded with 0 over `length` bytes from `offset` of the image.
uint16_t regionCrc(const unsigned char* image, std::size_t offset, std::size_t length)
{
    return crc16(0, image + offset, static_cast<uint32_t>(length));
}
} // namespace

CardImage::CardImage(const unsigned char* bytes)
{
    // Reads exactly size() bytes from `bytes`, which must hold that many.
    std::memcpy(bytes_.data(), bytes, bytes_.size());
}

unsigned char* CardImage::at(std::size_t offset, std::size_t width)
{
    return const_cast<unsigned char*>(static_cast<const CardImage*>(this)->at(offset, width));
}

const unsigned char* CardImage::at(std::size_t offset, std::size_t width) const
{
    // Testing offset first keeps size - offset from wrapping; offset 2047 with width 2 throws,
    // since 2 > 1.
    if (offset > bytes_.size() || width > bytes_.size() - offset)
        throw std::out_of_range("card image field " + std::to_string(offset) + "+" +
                                std::to_string(width));
    return bytes_.data() + offset;
}

uint8_t CardImage::getU8(std::size_t offset) const
{
    return *at(offset, 1);
}

uint16_t CardImage::getU16(std::size_t offset) const
{
    return loadU16(at(offset, 2));
}

int16_t CardImage::getS16(std::size_t offset) const
{
    return static_cast<int16_t>(getU16(offset));
}

uint32_t CardImage::getU32(std::size_t offset) const
{
    const unsigned char* p = at(offset, 4);
    // Bytes 01 02 03 04 give 0x04030201.
    return static_cast<uint32_t>(loadU16(p)) | (static_cast<uint32_t>(loadU16(p + 2)) << 16);
}

float CardImage::getF32(std::size_t offset) const
{
    return std::bit_cast<float>(getU32(offset));
}

std::string CardImage::getText(std::size_t offset, std::size_t width) const
{
    const unsigned char* p = at(offset, width);
    // With no zero byte in the field, all `width` characters are taken.
    const unsigned char* end = std::find(p, p + width, 0);
    return std::string(p, end);
}

void CardImage::putU8(std::size_t offset, uint8_t value)
{
    *at(offset, 1) = value;
}

void CardImage::put16(std::size_t offset, uint16_t value)
{
    storeU16(at(offset, 2), value);
}

void CardImage::put32(std::size_t offset, uint32_t value)
{
    unsigned char* p = at(offset, 4);
    storeU16(p, static_cast<uint16_t>(value & 0xFFFF));
    storeU16(p + 2, static_cast<uint16_t>(value >> 16));
}

void CardImage::putF32(std::size_t offset, float value)
{
    put32(offset, std::bit_cast<uint32_t>(value));
}

void CardImage::putText(std::size_t offset, std::size_t width, std::string_view text)
{
    unsigned char* p = at(offset, width);
    // Width 2: "ABC" stores "AB"; "A" stores 'A' and one zero byte.
    const std::size_t n = std::min(width, text.size());
    std::memcpy(p, text.data(), n);
    std::memset(p + n, 0, width - n);
}

namespace card
{

int checkImageCrc(const unsigned char* image)
{
    // 1 only when both the record at 0 (bytes 0 to 496) and the one at 768 (bytes 768 to 1928)
    // match their stored words.
    return regionCrc(image, kConfigOffset, kCfgCrcSpan) == loadU16(image + kCfgCrc) &&
                   regionCrc(image, kNameOffset, kNameCrcSpan) == loadU16(image + kNameCrc)
               ? 1
               : 0;
}

void storeImageCrc(unsigned char* image)
{
    storeU16(image + kCfgCrc, regionCrc(image, kConfigOffset, kCfgCrcSpan));
    storeU16(image + kNameCrc, regionCrc(image, kNameOffset, kNameCrcSpan));
}

} // namespace card
