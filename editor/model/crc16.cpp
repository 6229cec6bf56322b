/*
 * Computes a table-driven, MSB-first CRC-16 with polynomial 0x8005, its table built at compile
 * time.
 */
#include <model/crc16.hpp>

#include <array>

namespace
{
constexpr uint16_t kPolynomial = 0x8005;

constexpr std::array<uint16_t, 256> makeTable()
{
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
    {
        // Entry i is byte i placed in the high byte and run through eight shift-and-XOR steps.
        uint16_t r = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ kPolynomial : (r << 1));
        t[i] = r;
    }
    return t;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();
// Byte 1 reaches 0x8000 after seven shifts, and the eighth shift XORs in the polynomial.
static_assert(kTable[1] == kPolynomial);
} // namespace

uint16_t crc16(uint16_t crc, const unsigned char* data, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}
