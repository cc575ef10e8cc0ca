/*
 * Checks that recogniseFormat tells KBX, call-panel and KS700 images apart, rejects other contents
 * and sizes, and prefers KBX when an image would pass the call-panel checks too.
 */
#include "image/FormatRecognition.h"
#include "image/ImageFactory.h"
#include "image/ImageGeometry.h"

#include "checksums/Checksums.h"

#include <gtest/gtest.h>

namespace tkm {
namespace {

// A page whose last byte passes both the 1-Wire CRC-8 and the record checksum.
bool makePagePassBoth(uint8_t* page) {
    // The first two bytes are searched by brute force, at most 65536 tries, until the CRC-8 of the
    // first 31 bytes equals the record checksum. That value then goes into byte 31.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            page[0] = static_cast<uint8_t>(a);
            page[1] = static_cast<uint8_t>(b);
            const auto crc = static_cast<uint8_t>(oneWireCrc(std::span(page, 31), 0, Crc8));
            if (crc == recordChecksum(page)) {
                page[31] = crc;
                return true;
            }
        }
    }
    return false;
}

TEST(Recognition, TellsTheLayoutsApart) {
    // Zeros pass every CRC-8 check, because the CRC of zeros is 0.
    EXPECT_EQ(recogniseFormat(ByteImage(8192, 0x00)), ImageFormat::Kbx); // CRC-8 of zeros is 0
    EXPECT_EQ(recogniseFormat(ByteImage(8192, 0xFF)), ImageFormat::Unknown);
    EXPECT_EQ(recogniseFormat(newKbxImage()), ImageFormat::Kbx);
    EXPECT_EQ(recogniseFormat(newCallPanelImage(4, "HU333")), ImageFormat::CallPanel);
    EXPECT_EQ(recogniseFormat(newKs700Image()), ImageFormat::Ks700);
    // An image whose size is not 8192 bytes is never recognised.
    EXPECT_EQ(recogniseFormat(ByteImage(100, 0)), ImageFormat::Unknown);
}

// Four 32-byte pages at the start are made to satisfy both page checks at once.
TEST(Recognition, KbxWinsOverCallPanel) {
    ByteImage image(8192, 0x33);
    for (int p = 0; p < 4; ++p)
        ASSERT_TRUE(makePagePassBoth(image.data() + 32 * p));
    EXPECT_EQ(recogniseFormat(image), ImageFormat::Kbx);
}

TEST(Recognition, Ks700NeedsDigitsInTheEngineerPassword) {
    ByteImage image = newKs700Image();
    // Byte 4 is one of the engineer password digits. The value 9 passes, but 10 is no digit and
    // makes the image unknown.
    image[4] = 9;
    EXPECT_EQ(recogniseFormat(image), ImageFormat::Ks700);
    image[4] = 10;
    EXPECT_EQ(recogniseFormat(image), ImageFormat::Unknown);
}

} // namespace
} // namespace tkm
