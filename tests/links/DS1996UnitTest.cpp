#include "DS1996Unit.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

using namespace tkm;
using namespace tkm::test;

namespace {

const uint64_t Ds1996Id = sim::MakeRomId(0x0C, 0x0000001234ull);

struct DS1996Reader : SimReader {
    std::shared_ptr<sim::DS1996Device> device =
        std::make_shared<sim::DS1996Device>(Ds1996Id, patternImage(8192));
    std::unique_ptr<OneWireNetwork> network;
    int pumps = 0;
    PumpMessages pump = [this] { ++pumps; };

    DS1996Reader() {
        line.attach(device);
        network = open();
    }
};

} // namespace

TEST(DS1996Unit, WriteThenReadGivesTheSameImage) {
    DS1996Reader r;
    const auto image = patternImage(8192, 0x5A);
    WriteDS1996(r.network.get(), image, r.pump);
    EXPECT_EQ(r.pumps, 256);
    EXPECT_EQ(r.device->memory(), image);

    r.pumps = 0;
    std::vector<uint8_t> back;
    ReadDS1996(r.network.get(), 512, back, r.pump);
    EXPECT_EQ(r.pumps, 32);
    EXPECT_EQ(back, image);
}
