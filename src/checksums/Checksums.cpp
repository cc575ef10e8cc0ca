/*
 * Computes the 1-Wire CRC-8 and CRC-16 bit by bit, least significant bit first, and two byte-sum
 * checks over raw buffers. The span overload of oneWireCrc does the work, and the pointer overload
 * only guards its input and forwards to it. No state is shared between calls.
 */
#include "checksums/Checksums.h"

namespace tkm {

namespace {

// Shifts one byte through the CRC-8 a bit at a time: when the low bits of crc and byte differ, the
// shifted crc takes the reflected polynomial. From crc 0, byte 0x01 passes through 0x8C, 0x46,
// 0x23, 0x9D, 0xC2, 0x61 and 0xBC, ending at 0x5E.
uint8_t crc8Step(uint8_t crc, uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
        const bool mix = ((crc ^ byte) & 1) != 0;
        crc >>= 1;
        if (mix)
            crc ^= 0x8C; // x^8+x^5+x^4+1, reflected
        byte >>= 1;
    }
    return crc;
}

// The same loop as crc8Step, 16 bits wide.
uint16_t crc16Step(uint16_t crc, uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
        const bool mix = ((crc ^ byte) & 1) != 0;
        crc >>= 1;
        if (mix)
            crc ^= 0xA001; // x^16+x^15+x^2+1, reflected
        byte >>= 1;
    }
    return crc;
}

} // namespace

uint16_t oneWireCrc(int16_t length, const uint8_t* buffer, uint16_t seed, int16_t type) {
    // An empty or null buffer gives back the seed, cut to its low 8 bits for the CRC-8, so a
    // chained call over nothing keeps the running CRC.
    if (length <= 0 || buffer == nullptr)
        return type == Crc8 ? static_cast<uint8_t>(seed) : seed;
    // Any type other than Crc8 is cast as it stands and takes the CRC-16 path below.
    return oneWireCrc(std::span<const uint8_t>(buffer, static_cast<std::size_t>(length)), seed,
                      static_cast<CrcType>(type));
}

uint16_t oneWireCrc(std::span<const uint8_t> bytes, uint16_t seed, CrcType type) {
    if (type == Crc8) {
        // The seed's high byte is dropped, so a CRC-8 result always fits in the low byte.
        auto crc = static_cast<uint8_t>(seed);
        for (uint8_t b : bytes)
            crc = crc8Step(crc, b);
        return crc;
    }
    uint16_t crc = seed;
    for (uint8_t b : bytes)
        crc = crc16Step(crc, b);
    return crc;
}

uint8_t recordChecksum(const uint8_t* record) {
    unsigned s = 0;
    // Only bytes 0..30 are summed. A total above 255 loses 255, which is 256 off with the carry
    // put back as 1: 0xF0 + 0x20 = 0x110 becomes 0x11.
    for (int i = 0; i < 31; ++i) {
        s += record[i];
        if (s > 255)
            s -= 255; // the carry out of bit 7 comes back in at bit 0
    }
    // The subtraction wraps modulo 256: a sum of 0x11 gives 0xBC.
    return static_cast<uint8_t>(s - 0x55);
}

uint8_t groupChecksum(const uint8_t* bytes, int32_t count) {
    uint8_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum = static_cast<uint8_t>(sum + (bytes[i] ^ 0xA5));
    return sum;
}

} // namespace tkm
