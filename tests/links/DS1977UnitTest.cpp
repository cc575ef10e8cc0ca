#include "DS1977Unit.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

using namespace tkm;
using namespace tkm::test;

namespace {

const uint64_t Ds1977Id = sim::MakeRomId(0x37, 0x0000005678ull);

struct DS1977Reader : SimReader {
    std::shared_ptr<sim::DS1977Device> device =
        std::make_shared<sim::DS1977Device>(Ds1977Id, patternImage(32704));
    std::unique_ptr<OneWireNetwork> network;
    AccessPassword password{};

    DS1977Reader() {
        line.attach(device);
        network = open();
    }
};

} // namespace

TEST(DS1977Unit, WriteThenReadGivesTheSameImage) {
    DS1977Reader r;
    const auto image = patternImage(32704, 0x33);
    WriteDS1977(r.network.get(), image, r.password, r.sleeper());
    EXPECT_EQ(std::vector<uint8_t>(r.device->memory().begin(), r.device->memory().begin() + 32704),
              image);
    std::vector<uint8_t> back;
    ReadDS1977(r.network.get(), back, r.password, r.sleeper());
    EXPECT_EQ(back, image);
}
