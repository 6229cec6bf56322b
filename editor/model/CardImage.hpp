// The 2048-byte card image with little-endian field access, and the CRC
// operations of its two records. Layout constants: <model/CardLayout.hpp>.
#pragma once
#include <model/CardLayout.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CardImage
{
public:
    using Block = unsigned char[card::kBlockSize];

    CardImage() = default; // all zero
    // Copies card::kImageSize bytes.
    explicit CardImage(const unsigned char* bytes);

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return card::kImageSize; }
    // The image as eight transfer blocks.
    Block* blocks() { return reinterpret_cast<Block*>(bytes_.data()); }
    void clear() { bytes_.fill(0); }

    // Field access; an offset range outside the image throws std::out_of_range.
    uint8_t getU8(std::size_t offset) const;
    uint16_t getU16(std::size_t offset) const;
    int16_t getS16(std::size_t offset) const;
    uint32_t getU32(std::size_t offset) const;
    float getF32(std::size_t offset) const;
    // The characters up to the first zero byte, at most `width` of them.
    std::string getText(std::size_t offset, std::size_t width) const;

    void putU8(std::size_t offset, uint8_t value);
    void put16(std::size_t offset, uint16_t value); // low 16 bits of a signed value too
    void put32(std::size_t offset, uint32_t value);
    void putF32(std::size_t offset, float value);
    // Cut to `width` characters, the rest of the field zero.
    void putText(std::size_t offset, std::size_t width, std::string_view text);

    bool operator==(const CardImage&) const = default;

private:
    unsigned char* at(std::size_t offset, std::size_t width);
    const unsigned char* at(std::size_t offset, std::size_t width) const;

    std::array<unsigned char, card::kImageSize> bytes_{};
};

namespace card
{
// 1 when the CRCs stored at 497 and 1929 match their records, else 0.
int checkImageCrc(const unsigned char* image);
// Computes both record CRCs and stores them at 497 and 1929.
void storeImageCrc(unsigned char* image);

inline int checkImageCrc(const char* image)
{
    return checkImageCrc(reinterpret_cast<const unsigned char*>(image));
}
inline void storeImageCrc(char* image)
{
    storeImageCrc(reinterpret_cast<unsigned char*>(image));
}
inline int checkImageCrc(const CardImage& image)
{
    return checkImageCrc(image.data());
}
inline void storeImageCrc(CardImage& image)
{
    storeImageCrc(image.data());
}
} // namespace card
