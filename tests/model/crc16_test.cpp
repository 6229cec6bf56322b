// CRC-16/UMTS: published check values, continuation, the table's first entry.
#include <model/crc16.hpp>

#include <gtest/gtest.h>
#include <string>

namespace
{
uint16_t crcOf(uint16_t start, const std::string& s)
{
    return crc16(start, reinterpret_cast<const unsigned char*>(s.data()),
                 static_cast<uint32_t>(s.size()));
}
} // namespace

TEST(Crc16, PublishedCheckValues)
{
    EXPECT_EQ(crcOf(0, "123456789"), 0xFEE8);
    EXPECT_EQ(crcOf(0, "abc"), 0xCADB);
    EXPECT_EQ(crcOf(0, std::string(1, '\x01')), 0x8005); // entry 1 is the polynomial
}

TEST(Crc16, NoBytesGiveTheStartValueAndPiecesContinue)
{
    EXPECT_EQ(crcOf(0, ""), 0);
    EXPECT_EQ(crcOf(0x1234, ""), 0x1234);
    EXPECT_EQ(crcOf(crcOf(0, "1234"), "56789"), 0xFEE8);
}
