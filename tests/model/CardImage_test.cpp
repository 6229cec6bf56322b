// Card image: little-endian fields, texts, bounds, and the record CRCs.
#include <model/CardImage.hpp>
#include <model/crc16.hpp>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace card;

TEST(CardImage, FieldsAreLowByteFirst)
{
    CardImage img;
    img.put16(kCfgConstant, kConstantValue); // odd offset
    EXPECT_EQ(img.data()[495], 1);
    EXPECT_EQ(img.data()[496], 0);
    // The value -2 becomes 0xFFFE and is stored low byte first as FE FF; the same bytes read back
    // as -2 when signed and as 0xFFFE when unsigned.
    img.put16(kCfgPortCount, static_cast<uint16_t>(-2));
    EXPECT_EQ(img.data()[2], 0xFE);
    EXPECT_EQ(img.data()[3], 0xFF);
    EXPECT_EQ(img.getS16(kCfgPortCount), -2);
    EXPECT_EQ(img.getU16(kCfgPortCount), 0xFFFE);
    // The value 0x00012345 at offset 12 is stored as 45 23 01 00, so byte 12 holds 0x45 and byte
    // 14 holds 0x01.
    img.put32(kCfgFlags, 0x00012345);
    EXPECT_EQ(img.data()[12], 0x45);
    EXPECT_EQ(img.data()[14], 0x01);
    EXPECT_EQ(img.getU32(kCfgFlags), 0x00012345u);
    img.putF32(kCfgRot1Park, 1.0f); // 0x3F800000
    EXPECT_EQ(img.data()[37], 0x3F);
    // The float's top byte 0x3F lands at the higher address, 37, and 0x80 at 36.
    EXPECT_EQ(img.data()[36], 0x80);
    EXPECT_EQ(img.getF32(kCfgRot1Park), 1.0f);
    // portAddressHighOffset(4) must resolve to byte 353.
    img.putU8(portAddressHighOffset(4), 0xA5);
    EXPECT_EQ(img.getU8(353), 0xA5);
}

TEST(CardImage, TextsAreCutAndZeroPadded)
{
    CardImage img;
    const std::size_t off = longNameOffset(2, 3);
    // The 19-character text is cut to the 16-byte field.
    img.putText(off, kNameLongWidth, "0123456789abcdefXYZ");
    EXPECT_EQ(img.getText(off, kNameLongWidth), "0123456789abcdef");
    EXPECT_EQ(img.data()[off + 16], 0); // the zero byte after the field stays
    // A shorter text zero-fills the rest of the field, so no tail of the earlier text survives.
    img.putText(off, kNameLongWidth, "ab");
    EXPECT_EQ(img.getText(off, kNameLongWidth), "ab");
    for (std::size_t i = 2; i < kNameLongWidth; ++i)
        EXPECT_EQ(img.data()[off + i], 0);
    img.putText(kCfgPortTitle, kCfgPortTitleWidth, std::string("\xE4\xF6", 2)); // bytes as they are
    EXPECT_EQ(img.getText(kCfgPortTitle, kCfgPortTitleWidth), std::string("\xE4\xF6", 2));
}

// The image ends at byte 2047: a word at 2047 would need byte 2048 and throws, while a word at
// 2046 fits.
TEST(CardImage, FieldsOutsideTheImageThrow)
{
    CardImage img;
    EXPECT_THROW(img.getU16(2047), std::out_of_range);
    EXPECT_THROW(img.put32(2046, 0), std::out_of_range);
    EXPECT_THROW(img.putText(2040, 16, "x"), std::out_of_range);
    // An offset of SIZE_MAX must throw rather than wrap around when the field's width is added.
    EXPECT_THROW(img.getU8(SIZE_MAX), std::out_of_range);
    EXPECT_NO_THROW(img.getU16(2046));
}

TEST(CardImage, BlocksViewTheImage)
{
    CardImage img;
    // Block 3 starts at 3 * 256, so this write lands at byte 773.
    img.blocks()[3][5] = 0x77;
    EXPECT_EQ(img.data()[3 * 256 + 5], 0x77);
}

namespace
{
CardImage sealedImage()
{
    CardImage img;
    img.put16(kCfgLength, kCfgLengthValue);
    img.put16(kCfgConstant, kConstantValue);
    img.put16(kNameLength, kNameLengthValue);
    img.put16(kNameConstant, kConstantValue);
    img.putText(longNameOffset(1, 0), kNameLongWidth, "Dipole");
    storeImageCrc(img);
    return img;
}
} // namespace

TEST(CardImageCrc, StoreThenCheck)
{
    CardImage img = sealedImage();
    // The configuration CRC covers bytes 0 to 496 from seed 0; the name CRC covers 1161 bytes
    // starting at 768, that is bytes 768 to 1928.
    EXPECT_EQ(img.getU16(kCfgCrc), crc16(0, img.data(), 497));
    EXPECT_EQ(img.getU16(kNameCrc), crc16(0, img.data() + 768, 1161));
    EXPECT_EQ(checkImageCrc(img), 1);

    // Any content, once sealed, checks.
    for (std::size_t i = 0; i < CardImage::size(); ++i)
        img.data()[i] = static_cast<unsigned char>(i * 7 + 3);
    // Filling the image changes covered bytes, so the check returns 0 until the CRCs are stored
    // again.
    EXPECT_EQ(checkImageCrc(img), 0);
    storeImageCrc(img);
    EXPECT_EQ(checkImageCrc(img), 1);
}

TEST(CardImageCrc, CoveredBytesMatterOthersDoNot)
{
    const CardImage sealed = sealedImage();
    // Each offset lies inside one of the two covered ranges, so flipping a single bit there fails
    // the check.
    for (std::size_t i : {0u, 12u, 494u, 495u, 496u, 768u, 1000u, 1928u})
    {
        CardImage img = sealed;
        img.data()[i] ^= 0x01;
        EXPECT_EQ(checkImageCrc(img), 0) << "byte " << i;
    }
    // These bytes lie outside both covered ranges, so overwriting them leaves the check at 1.
    for (std::size_t i : {499u, 767u, 1931u, 2047u})
    {
        CardImage img = sealed;
        img.data()[i] = 0xFF;
        EXPECT_EQ(checkImageCrc(img), 1) << "byte " << i;
    }
    // Length words other than 499 / 1163 pass as long as the CRCs match.
    CardImage img = sealed;
    img.put16(kCfgLength, 1);
    img.put16(kNameLength, 2);
    storeImageCrc(img);
    EXPECT_EQ(checkImageCrc(img), 1);
    // A damaged stored CRC fails.
    img.data()[kNameCrc + 1] ^= 0x80;
    EXPECT_EQ(checkImageCrc(img), 0);
    // The check also takes the image as a raw char pointer and gives the same result.
    EXPECT_EQ(checkImageCrc(reinterpret_cast<const char*>(sealed.data())), 1);
}
