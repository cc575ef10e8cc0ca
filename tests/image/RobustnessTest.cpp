// Loading bytes from anywhere must end in values or a load error, never in a crash, and what
// loads must store (or be refused by a store check) without touching memory it does not own.

#include "core/Errors.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/Pages.h"
#include "image/TestImages.h"

#include <gtest/gtest.h>

#include <random>

namespace tkm {
namespace {

using test::mutate;

TEST(Robustness, MutatedImagesLoadOrFailCleanly) {
    std::mt19937 random(2024);
    const ByteImage seeds[] = {newKbxImage(), newCallPanelImage(4, "HU333"),
                               newCallPanelImage(3, "HA510"), newKs700Image()};
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        ByteImage image = seeds[round % 4];
        const bool callPanel = round % 4 == 1 || round % 4 == 2;
        mutate(image, random, callPanel);
        try {
            const auto contents = loadImage(image, 0);
            ++loaded;
            const ByteImage stored = storeImage(image, contents);
            EXPECT_EQ(storeImage(stored, loadImage(stored, 0)), stored) << round;
        } catch (const AppError&) {
        }
    }
    EXPECT_GT(loaded, 100);
}

} // namespace
} // namespace tkm
