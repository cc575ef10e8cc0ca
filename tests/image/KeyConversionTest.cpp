// Keys carried between sites of different layouts: what each layout keeps of each length.

#include "image/KeyConversion.h"

#include <gtest/gtest.h>

namespace tkm {
namespace {

struct ConversionCase {
    const char* key;
    const char* callPanel;
    const char* kbx;
    const char* ks700;
};

const ConversionCase conversionCases[] = {
    {"123456", "123456", "00123456", ""},
    {"AB123456", "123456", "AB123456", ""},
    // CRC byte, six serial bytes, family code.
    {"E1A5B4C3D2123401", "D21234", "C3D21234", "E1A5B4C3D2123401"},
    {"", "", "", ""},
    {"12345", "", "", ""},
    {"1234567", "", "", ""},
    {"123456789", "", "", ""},
    {"E1A5B4C3D212340", "", "", ""},
};

TEST(KeyConversion, EachLayoutKeepsItsPartOfTheKey) {
    for (const auto& c : conversionCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(convertTransferredKey(c.key, ImageFormat::CallPanel), c.callPanel);
        EXPECT_EQ(convertTransferredKey(c.key, ImageFormat::Kbx), c.kbx);
        EXPECT_EQ(convertTransferredKey(c.key, ImageFormat::Ks700), c.ks700);
        EXPECT_EQ(convertTransferredKey(c.key, ImageFormat::Unknown), "");
    }
}

} // namespace
} // namespace tkm
