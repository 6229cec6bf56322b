// CRC-16 of the card image regions and of each transferred block:
// polynomial 0x8005, MSB first, no reflection, no final XOR (CRC-16/UMTS).
#pragma once
#include <cstdint>

// Continues from `crc` over `length` bytes; callers start from 0.
uint16_t crc16(uint16_t crc, const unsigned char* data, uint32_t length);
