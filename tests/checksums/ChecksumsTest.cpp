/*
 * Checks the checksum functions against fixed values. recordChecksum works over a 32-byte record
 * and ignores its last byte. groupChecksum works over a run of bytes and gives 0 for a zero or
 * negative length. oneWireCrc comes in an 8-bit and a 16-bit kind; the tests check it on a ROM id
 * that ends in its own CRC, against standard check values, and with a seed carried from one call
 * to the next. record builds the 32-byte buffers for these tests.
 */
#include "checksums/Checksums.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace tkm;

namespace {

// The head bytes go at the start and fill covers the rest; for example record({1, 2}, 0xFF) is 1,
// 2 followed by thirty 0xFF bytes.
std::array<uint8_t, 32> record(std::initializer_list<uint8_t> head, uint8_t fill = 0) {
    std::array<uint8_t, 32> r{};
    r.fill(fill);
    std::size_t i = 0;
    for (uint8_t b : head)
        r[i++] = b;
    return r;
}

} // namespace

TEST(RecordChecksum, KnownValues) {
    EXPECT_EQ(recordChecksum(record({}, 0x00).data()), 0xAB);
    EXPECT_EQ(recordChecksum(record({}, 0xFF).data()), 0xAA);
    // The carry out of bit 7 comes back in at bit 0.
    EXPECT_EQ(recordChecksum(record({0x80, 0x80}).data()), 0xAC);
    EXPECT_EQ(recordChecksum(record({0x01}).data()), 0xAC);
    std::array<uint8_t, 32> ramp{};
    for (int i = 0; i < 31; ++i)
        ramp[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(recordChecksum(ramp.data()), 0x7D);
}

TEST(RecordChecksum, IgnoresByte31) {
    auto a = record({1, 2, 3});
    auto b = a;
    b[31] = 0x5A;
    EXPECT_EQ(recordChecksum(a.data()), recordChecksum(b.data()));
}

TEST(GroupChecksum, KnownValues) {
    const uint8_t zero = 0x00, five_a = 0x5A;
    const uint8_t four[] = {1, 2, 3, 4};
    const uint8_t a5a5[] = {0xA5, 0xA5};
    EXPECT_EQ(groupChecksum(&zero, 1), 0xA5);
    EXPECT_EQ(groupChecksum(&five_a, 1), 0xFF);
    EXPECT_EQ(groupChecksum(four, 4), 0x92);
    EXPECT_EQ(groupChecksum(a5a5, 2), 0x00);
    // A length of zero and a negative length both give 0, without reading the buffer.
    EXPECT_EQ(groupChecksum(four, 0), 0);
    EXPECT_EQ(groupChecksum(four, -3), 0);
}

TEST(OneWireCrc, Crc8OfRomIdEndingInItsCrcIsZero) {
    // A DS1990A ROM id from its datasheet: family 01, serial, CRC A2.
    const uint8_t rom[8] = {0x01, 0xB8, 0xC3, 0x04, 0x00, 0x00, 0x00, 0x00};
    uint8_t withCrc[8];
    std::copy(rom, rom + 7, withCrc);
    // The CRC of the first seven bytes goes into the eighth; the CRC over all eight must then be
    // zero, and flipping a single bit in byte 3 must change that.
    withCrc[7] = static_cast<uint8_t>(oneWireCrc(7, rom, 0, Crc8));
    EXPECT_EQ(oneWireCrc(8, withCrc, 0, Crc8), 0);
    withCrc[3] ^= 0x10;
    EXPECT_NE(oneWireCrc(8, withCrc, 0, Crc8), 0);
}

TEST(OneWireCrc, KnownCheckValues) {
    // Standard check values of the reflected polynomials over "123456789".
    const std::vector<uint8_t> digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(oneWireCrc(9, digits.data(), 0, Crc8), 0xA1);    // CRC-8/MAXIM
    EXPECT_EQ(oneWireCrc(9, digits.data(), 0, Crc16), 0xBB3D); // CRC-16/ARC
}

TEST(OneWireCrc, SeedCarriesAcrossCalls) {
    const std::vector<uint8_t> data{0x0F, 0x00, 0x00, 0x12, 0x34, 0x56};
    // The types are given as the numbers 0 and 1, so both CRC kinds are checked.
    for (int16_t type : {int16_t{0}, int16_t{1}}) {
        const uint16_t whole = oneWireCrc(6, data.data(), 0, type);
        const uint16_t first = oneWireCrc(2, data.data(), 0, type);
        // The CRC of the first 2 bytes, used as the seed for the other 4, must equal the CRC of
        // all 6 bytes taken at once.
        EXPECT_EQ(oneWireCrc(4, data.data() + 2, first, type), whole) << "type " << type;
    }
}
