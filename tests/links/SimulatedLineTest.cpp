/*
 * Drives SimulatedLine directly, byte by byte and bit by bit, to check its model of a 1-Wire line.
 * Covered are wired-AND answers from several devices, SEARCH ROM, MATCH ROM selection, bus-time
 * accounting, shorts, device memory images, DS1977 pull-up timing and the overdrive ROM commands.
 * readRom and searchAll play the master's side using reset, touchByte and touchBit, so each test
 * can see what the attached devices answered. Every test builds its own line and devices, because
 * the line keeps time, speed and device state from one call to the next.
 */
#include "links/sim/SimulatedLine.h"
#include "checksums/Checksums.h"
#include "links/sim/Ds1977Device.h"
#include "links/sim/Ds1996Device.h"
#include "links/sim/PlainKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

using namespace tkm::sim;

namespace {

// With one device the bytes are its id in romIdBytes order; with several, each slot returns the
// AND of their bits.
RomBytes readRom(SimulatedLine& line) {
    EXPECT_EQ(line.reset(), LineReset::Presence);
    line.touchByte(0x33);
    RomBytes id{};
    for (auto& b : id)
        b = line.touchByte(0xFF);
    return id;
}

// The master's side of SEARCH ROM, one id per pass.
std::set<uint64_t> searchAll(SimulatedLine& line) {
    std::set<uint64_t> found;
    // lastDiscrepancy holds the highest bit where the previous pass took the 0 branch at a
    // disagreement; −1 on the first pass means no earlier choices to repeat.
    int lastDiscrepancy = -1;
    uint64_t last = 0;
    do {
        if (line.reset() != LineReset::Presence)
            break;
        line.touchByte(0xF0);
        uint64_t id = 0;
        int discrepancy = -1;
        // Per bit, the devices still listening send the bit and then its complement. 1 and 1 means
        // nobody answers, and 0 and 0 means they disagree at this bit. Any other pair means they
        // all agree and b is the bit.
        for (int bit = 0; bit < 64; ++bit) {
            const bool b = line.touchBit(true);
            const bool complement = line.touchBit(true);
            bool direction = b;
            if (b && complement)
                return found; // nobody left
            if (!b && !complement) {
                // Below the last discrepancy the previous id's bit is repeated, at it the 1 branch
                // is taken this time, and above it 0 is tried first and recorded. For two ids
                // differing first at bit 3, pass one takes 0 there and records 3; pass two takes 1
                // and records nothing, so the loop ends.
                direction =
                    bit < lastDiscrepancy ? ((last >> bit) & 1) != 0 : bit == lastDiscrepancy;
                if (!direction)
                    discrepancy = bit;
            }
            // Writing the chosen bit silences devices whose bit differs until the next reset.
            line.touchBit(direction);
            if (direction)
                id |= uint64_t{1} << bit;
        }
        found.insert(id);
        last = id;
        // The loop continues while some pass took a 0 branch, which leaves its 1 branch still to
        // walk.
        lastDiscrepancy = discrepancy;
    } while (lastDiscrepancy >= 0);
    return found;
}

} // namespace

TEST(SimulatedLine, TwoKeysAnswerReadRomWiredAnd) {
    SimulatedLine line;
    const uint64_t a = makeRomId(0x01, 0x112233445566);
    const uint64_t b = makeRomId(0x01, 0x665544332211);
    line.attach(std::make_shared<PlainKey>(a));
    EXPECT_EQ(readRom(line), romIdBytes(a));
    line.attach(std::make_shared<PlainKey>(b));
    const RomBytes garbled = readRom(line);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(garbled[i], romIdBytes(a)[i] & romIdBytes(b)[i]);
    // The mixed bytes fail the CRC-8 check, so oneWireCrc over all eight bytes is non-zero.
    EXPECT_NE(tkm::oneWireCrc(8, garbled.data(), 0, tkm::Crc8), 0);
}

TEST(SimulatedLine, SearchRomFindsEveryDevice) {
    SimulatedLine line;
    // The ids share serials across families and two differ only in the lowest serial bit, so the
    // search must branch both in the family byte and in the serial.
    const std::set<uint64_t> ids{makeRomId(0x01, 0x10), makeRomId(0x0C, 0x10),
                                 makeRomId(0x37, 0xFFFF00000001), makeRomId(0x01, 0x11)};
    line.attach(std::make_shared<PlainKey>(makeRomId(0x01, 0x10)));
    line.attach(std::make_shared<Ds1996Device>(makeRomId(0x0C, 0x10)));
    line.attach(std::make_shared<Ds1977Device>(makeRomId(0x37, 0xFFFF00000001)));
    line.attach(std::make_shared<PlainKey>(makeRomId(0x01, 0x11)));
    EXPECT_EQ(searchAll(line), ids);
}

TEST(SimulatedLine, ResetsShortsAndBusTime) {
    SimulatedLine line;
    EXPECT_EQ(line.reset(), LineReset::NoPresence);
    line.attach(std::make_shared<PlainKey>(makeRomId(0x01, 1)));
    readRom(line);
    // The first reset, with no device, and the reset in readRom, plus nine bytes of eight slots
    // each for 0x33 and the id. As the next check shows, that is 2 × 960 + 9 × 520 = 6600 µs, and
    // the wait brings it to 7600 µs.
    EXPECT_EQ(line.now(), 2 * SimulatedLine::ResetTime + 9 * 8 * SimulatedLine::SlotTime);
    line.wait(std::chrono::microseconds{1000});
    EXPECT_EQ(line.now().count(), 2 * 960 + 9 * 520 + 1000);
    line.setShorted(true);
    // On a shorted line every slot reads 0, so writing 0xFF reads back 0x00.
    EXPECT_EQ(line.reset(), LineReset::Short);
    EXPECT_EQ(line.touchByte(0xFF), 0x00);
}

TEST(SimulatedLine, MatchRomSelectsOneOfSeveral) {
    SimulatedLine line;
    const uint64_t id = makeRomId(0x0C, 0x42);
    std::vector<uint8_t> memory(8192, 0x00);
    memory[0x100] = 0xA5;
    line.attach(std::make_shared<Ds1996Device>(id, memory));
    line.attach(std::make_shared<Ds1996Device>(makeRomId(0x0C, 0x43)));
    line.reset();
    // MATCH ROM with the first device's id leaves only that device listening; 0xF0 with address
    // bytes 0x00 then 0x01, low byte first, reads from 0x100, giving 0xA5 and then 0x00.
    line.touchByte(0x55);
    for (uint8_t b : romIdBytes(id))
        line.touchByte(b);
    for (uint8_t b : {0xF0, 0x00, 0x01})
        line.touchByte(b);
    EXPECT_EQ(line.touchByte(0xFF), 0xA5);
    EXPECT_EQ(line.touchByte(0xFF), 0x00);
}

TEST(SimulatedDevices, MemoryImages) {
    // A short image fills the start of memory and the rest reads 0xFF; an image of 8193 bytes is
    // rejected.
    Ds1996Device ds1996(makeRomId(0x0C, 1), {1, 2, 3});
    EXPECT_EQ(ds1996.memory().size(), Ds1996Device::MemorySize);
    EXPECT_EQ(ds1996.memory()[2], 3);
    EXPECT_EQ(ds1996.memory()[3], 0xFF);
    EXPECT_THROW(Ds1996Device(1, std::vector<uint8_t>(8193)), std::invalid_argument);
    // The DS1977 memory is larger than the user image, and the password control byte, which the
    // image does not reach, reads 0xFF; an image of 32769 bytes is rejected.
    Ds1977Device ds1977(makeRomId(0x37, 1), std::vector<uint8_t>(Ds1977Device::UserSize, 0));
    EXPECT_EQ(ds1977.memory().size(), Ds1977Device::MemorySize);
    EXPECT_EQ(ds1977.memory()[Ds1977Device::PasswordControlAddress], 0xFF);
    EXPECT_THROW(Ds1977Device(1, std::vector<uint8_t>(32769)), std::invalid_argument);
}

// An adapter that drives single bits gives the pull-up right after the last password bit; the
// device reads only when it comes in time and lasts long enough.
TEST(SimulatedDevices, DS1977ReadNeedsThePullUpAfterTheLastPasswordBit) {
    // delay is the wait between the last password bit and switching the pull-up on, held is how
    // long it stays on, and reads is whether the page returns with a sound CRC and the stored
    // data.
    struct Case {
        std::chrono::microseconds delay;
        std::chrono::microseconds held;
        bool reads;
    };
    for (const Case c :
         {Case{std::chrono::microseconds{0}, std::chrono::microseconds{3000}, true},
          Case{std::chrono::microseconds{0}, std::chrono::microseconds{1000}, false},
          Case{std::chrono::microseconds{100}, std::chrono::microseconds{3000}, false}}) {
        SimulatedLine line;
        std::vector<uint8_t> memory(Ds1977Device::UserSize);
        for (std::size_t i = 0; i < memory.size(); ++i)
            memory[i] = static_cast<uint8_t>(i * 3);
        line.attach(std::make_shared<Ds1977Device>(makeRomId(0x37, 9), memory));
        line.reset();
        // SKIP ROM, then 0x69 with address 0x0040 sent low byte first, then password bytes 0 to 6
        // as zeros; byte 7 goes out as single bits so the pull-up can follow its last bit
        // directly.
        for (uint8_t b : {0xCC, 0x69, 0x40, 0x00, 0, 0, 0, 0, 0, 0, 0})
            line.touchByte(b);
        for (int bit = 0; bit < 8; ++bit)
            line.touchBit(false); // password byte 7 = 0
        // Only zero delay with 3000 µs held reads; 1000 µs held is too short, and 100 µs of delay
        // is too late.
        line.wait(c.delay);
        line.setStrongPullUp(true);
        line.wait(c.held);
        line.setStrongPullUp(false);
        uint8_t page[66];
        for (auto& b : page)
            b = line.touchByte(0xFF);
        // The first page's CRC covers the command and the address too.
        const uint8_t command[] = {0x69, 0x40, 0x00};
        const uint16_t seed = tkm::oneWireCrc(3, command, 0, tkm::Crc16);
        // The page holds 64 data bytes and then a CRC16 stored inverted, low byte first, so XORing
        // the computed CRC with the stored value gives 0xFFFF when the page is sound.
        const bool sound =
            (tkm::oneWireCrc(64, page, seed, tkm::Crc16) ^ (page[64] | page[65] << 8)) == 0xFFFF;
        EXPECT_EQ(sound && std::equal(page, page + 64, memory.begin() + 0x40), c.reads)
            << c.delay.count() << " " << c.held.count();
    }
}

// OVERDRIVE SKIP ROM and OVERDRIVE MATCH ROM put a device that can follow at overdrive: it
// answers overdrive resets only, until a standard reset brings it back. A device that cannot
// follow, and a plain key, simply stop listening.
TEST(SimulatedLine, OverdriveRomCommands) {
    const uint64_t ds1996Id = makeRomId(0x0C, 0x42);
    // Builds a DS1996 with overdrive turned off, so it hears the overdrive command but cannot
    // follow it.
    const auto ignoring = [ds1996Id] {
        auto device = std::make_shared<Ds1996Device>(ds1996Id);
        device->setOverdriveCapable(false);
        return device;
    };
    const struct {
        const char* name;
        std::function<std::shared_ptr<SimulatedDevice>()> make;
        bool follows;
    } devices[] = {
        {"DS1996", [ds1996Id] { return std::make_shared<Ds1996Device>(ds1996Id); }, true},
        {"DS1977", [] { return std::make_shared<Ds1977Device>(makeRomId(0x37, 1)); }, true},
        {"DS1996 that cannot follow", ignoring, false},
        {"plain key", [] { return std::make_shared<PlainKey>(makeRomId(0x01, 7)); }, false},
    };
    for (const auto& d : devices) {
        for (const bool match : {false, true}) {
            SimulatedLine line;
            const auto device = d.make();
            line.attach(device);
            ASSERT_EQ(line.reset(), LineReset::Presence);
            line.touchByte(match ? 0x69 : 0x3C);
            // The command byte goes out at standard speed and the line switches only afterwards,
            // so the match id bytes travel at overdrive speed.
            line.setSpeed(tkm::LineSpeed::Overdrive);
            if (match)
                for (uint8_t b : device->romBytes())
                    line.touchByte(b);
            const auto before = line.now();
            EXPECT_EQ(line.reset() == LineReset::Presence, d.follows) << d.name << match;
            // An overdrive reset takes OverdriveResetTime whether or not any device answers.
            EXPECT_EQ(line.now() - before, SimulatedLine::OverdriveResetTime);
            if (d.follows) {
                line.touchByte(0x33);
                for (uint8_t b : device->romBytes())
                    EXPECT_EQ(line.touchByte(0xFF), b) << d.name;
            }
            // The standard-speed reset inside readRom brings a follower back, so every device
            // answers READ ROM again. overdriveCommands is 1 even for a device that did not
            // follow.
            line.setSpeed(tkm::LineSpeed::Standard);
            EXPECT_EQ(readRom(line), device->romBytes()) << d.name;
            EXPECT_FALSE(device->inOverdrive());
            EXPECT_EQ(device->overdriveCommands(), 1);
        }
    }
}
