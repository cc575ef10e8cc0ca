#pragma once
// Checks used by the 1-Wire transfers and by the configuration image layouts.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tkm {

enum CrcType : int16_t { Crc8 = 0, Crc16 = 1 };

// 1-Wire CRC over `length` bytes starting from `seed`: type 0 is the CRC-8
// (x^8+x^5+x^4+1), type 1 the CRC-16 (x^16+x^15+x^2+1); both LSB first, not inverted.
uint16_t oneWireCrc(int16_t length, const uint8_t* buffer, uint16_t seed, int16_t type);
uint16_t oneWireCrc(std::span<const uint8_t> bytes, uint16_t seed, CrcType type);

// End-around-carry sum of bytes 0..30 of a 32-byte record, minus 0x55.
uint8_t recordChecksum(const uint8_t* record);

// Sum of (byte XOR 0xA5) over `count` bytes; 0 for a count of 0 or less.
uint8_t groupChecksum(const uint8_t* bytes, int32_t count);

} // namespace tkm
