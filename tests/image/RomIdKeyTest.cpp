/*
 * Checks which part of a 16-hex-digit ROM id keyFromRomId keeps for each layout, and that text
 * which is no ROM id passes through for a call panel.
 */
#include "image/RomIdKey.h"

#include <gtest/gtest.h>

using namespace tkm;

TEST(RomIdKey, EachLayoutKeepsItsPartOfTheId) {
    const std::string id = "3D0000A112345601";
    const struct {
        ImageFormat format;
        const char* key;
    } cases[] = {
        {ImageFormat::CallPanel, "123456"},
        {ImageFormat::Kbx, "A1123456"},
        {ImageFormat::Ks700, "3D0000A112345601"},
        {ImageFormat::Unknown, "3D0000A112345601"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyFromRomId(c.format, id), c.key) << int(c.format);
    EXPECT_EQ(keyFromRomId(ImageFormat::CallPanel, "нет ключа"), "нет ключа");
}
