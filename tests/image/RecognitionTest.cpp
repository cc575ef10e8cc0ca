#include "FormatRecognition.h"
#include "ImageFactory.h"
#include "ImageGeometry.h"

#include "CrcUnit.h"

#include <gtest/gtest.h>

namespace tkm {
namespace {

// A page whose last byte passes both the 1-Wire CRC-8 and the record checksum.
bool makePagePassBoth(uint8_t* page) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            page[0] = static_cast<uint8_t>(a);
            page[1] = static_cast<uint8_t>(b);
            const auto crc = static_cast<uint8_t>(TMCRC(std::span(page, 31), 0, Crc8));
            if (crc == RecordChecksum(page)) {
                page[31] = crc;
                return true;
            }
        }
    }
    return false;
}

TEST(Recognition, TellsTheLayoutsApart) {
    EXPECT_EQ(RecogniseFormat(ByteImage(8192, 0x00)), ImageFormat::Kbx); // CRC-8 of zeros is 0
    EXPECT_EQ(RecogniseFormat(ByteImage(8192, 0xFF)), ImageFormat::Unknown);
    EXPECT_EQ(RecogniseFormat(NewKbxImage()), ImageFormat::Kbx);
    EXPECT_EQ(RecogniseFormat(NewCallPanelImage(4, "HU333")), ImageFormat::CallPanel);
    EXPECT_EQ(RecogniseFormat(NewKs700Image()), ImageFormat::Ks700);
    EXPECT_EQ(RecogniseFormat(ByteImage(100, 0)), ImageFormat::Unknown);
}

TEST(Recognition, KbxWinsOverCallPanel) {
    ByteImage image(8192, 0x33);
    for (int p = 0; p < 4; ++p)
        ASSERT_TRUE(makePagePassBoth(image.data() + 32 * p));
    EXPECT_EQ(RecogniseFormat(image), ImageFormat::Kbx);
}

TEST(Recognition, Ks700NeedsDigitsInTheEngineerPassword) {
    ByteImage image = NewKs700Image();
    image[4] = 9;
    EXPECT_EQ(RecogniseFormat(image), ImageFormat::Ks700);
    image[4] = 10;
    EXPECT_EQ(RecogniseFormat(image), ImageFormat::Unknown);
}

} // namespace
} // namespace tkm
