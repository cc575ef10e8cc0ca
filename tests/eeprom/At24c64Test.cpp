/*
 * These tests cover whole-image transfers to a 24C64 EEPROM through SimulatedEeprom, a chip kept
 * in a file, and the error paths around them. writeAt24c64 and readAt24c64 take a chip, an image
 * of At24c64Size bytes and a set of hooks; Counts fills those hooks to record each reported
 * position, each pump and each sleep with its length. The fixture gives every test its own
 * temporary folder, named from the random seed and the test name, and removes the folder
 * afterwards. The other tests cover a missing or short backing file, a write refused partway
 * through, an out-of-range address, adapter settings and the I2C byte order.
 */
#include "core/Errors.h"
#include "eeprom/At24c64Transfer.h"
#include "eeprom/I2cEeprom.h"
#include "eeprom/SimulatedEeprom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace tkm;
namespace fs = std::filesystem;

namespace {

class At24c64Test : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("eeprom-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }

    // Each byte is i*7 plus the number of its 256-byte block, so equal offsets in different blocks
    // differ: byte 0 is 0 while byte 256 is 1.
    static std::vector<uint8_t> pattern() {
        std::vector<uint8_t> image(At24c64Size);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        return image;
    }

    fs::path dir_;
};

struct Counts {
    int pumps = 0;
    int sleeps = 0;
    std::chrono::milliseconds slept{0};
    std::vector<int> positions;
    // The hooks are passed in this order: a position callback, a pump callback and a sleep
    // callback.
    At24c64Hooks hooks() {
        return {[this](int p) { positions.push_back(p); }, [this] { ++pumps; },
                [this](std::chrono::milliseconds d) {
                    ++sleeps;
                    slept += d;
                }};
    }
};

} // namespace

TEST_F(At24c64Test, WriteThenReadGivesTheSameImageAndSurvivesReopening) {
    const auto image = pattern();
    Counts written;
    {
        SimulatedEeprom eeprom(file("chip.bin"));
        writeAt24c64(eeprom, image, written.hooks());
    }
    // Writing pumps and sleeps 50 ms 256 times, 12800 ms in all, and reports no positions.
    EXPECT_EQ(written.pumps, 256);
    EXPECT_EQ(written.sleeps, 256);
    EXPECT_EQ(written.slept, std::chrono::milliseconds(256 * 50));
    EXPECT_TRUE(written.positions.empty());

    auto adapter = openAt24c64("sim:" + file("chip.bin"));
    std::vector<uint8_t> back(At24c64Size, 0);
    Counts read;
    readAt24c64(*adapter, back, read.hooks());
    EXPECT_EQ(back, image);
    // Reading pumps 256 times, reports positions 0 to 255 and never sleeps.
    EXPECT_EQ(read.pumps, 256);
    EXPECT_EQ(read.sleeps, 0);
    ASSERT_EQ(read.positions.size(), 256u);
    EXPECT_EQ(read.positions.front(), 0);
    EXPECT_EQ(read.positions.back(), 255);
}

TEST_F(At24c64Test, NewOrShortFileReadsAsErasedBeyondItsEnd) {
    {
        // The file holds only two bytes, so every address past them reads as 0xFF.
        std::ofstream shortFile(file("short.bin"), std::ios::binary);
        shortFile << "AB";
    }
    std::vector<uint8_t> image(At24c64Size, 0);
    {
        SimulatedEeprom eeprom(file("short.bin"));
        EXPECT_EQ(eeprom.memory()[0], 'A');
        EXPECT_EQ(eeprom.memory()[1], 'B');
        EXPECT_EQ(eeprom.memory()[2], 0xFF);
        readAt24c64(eeprom, image, {});
    }
    // Reading never writes the file.
    EXPECT_EQ(fs::file_size(file("short.bin")), 2u);
    {
        SimulatedEeprom fresh(file("new.bin"));
        EXPECT_EQ(fresh.memory()[8191], 0xFF);
        readAt24c64(fresh, image, {});
    }
    // A read on a missing file leaves it missing.
    EXPECT_FALSE(fs::exists(file("new.bin")));

    // The first write makes the file whole, keeping what it held.
    {
        SimulatedEeprom eeprom(file("short.bin"));
        // writeByte returns 0 on success.
        EXPECT_EQ(eeprom.writeByte(100, 0x42), 0);
    }
    std::ifstream in(file("short.bin"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), At24c64Size);
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(bytes[100], 0x42);
    EXPECT_EQ(bytes[8191], 0xFF);
    // No file ending in .part is left behind in the folder.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
}

TEST_F(At24c64Test, RefusedWriteStopsWithErrorAndKeepsWhatWasWritten) {
    SimulatedEeprom eeprom(file("chip.bin"));
    // Writes from the 101st byte on fail, so the writer throws "Ошибка записи", bytes 0..99 hold
    // the pattern and byte 100 stays 0xFF.
    eeprom.failWritesAfter(100);
    try {
        writeAt24c64(eeprom, pattern(), {});
        FAIL() << "write reported success";
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), "Ошибка записи");
    }
    EXPECT_EQ(eeprom.memory()[99], pattern()[99]);
    EXPECT_EQ(eeprom.memory()[100], 0xFF);
}

TEST_F(At24c64Test, ReadFailureKeepsTheImageByte) {
    SimulatedEeprom eeprom(file("chip.bin"));
    uint8_t byte = 0x42;
    // Address 8192 lies past the chip: the read returns nonzero and leaves the byte as it was, and
    // a write there also fails.
    EXPECT_NE(eeprom.readByte(8192, &byte), 0);
    EXPECT_EQ(byte, 0x42);
    EXPECT_NE(eeprom.writeByte(8192, 0), 0);
}

TEST_F(At24c64Test, ImageOfAnotherSizeIsAPreconditionFailure) {
    SimulatedEeprom eeprom(file("chip.bin"));
    std::vector<uint8_t> small(100);
    // An image of any other size fails the precondition in both directions.
    EXPECT_THROW(writeAt24c64(eeprom, small, {}), AssertionFailure);
    EXPECT_THROW(readAt24c64(eeprom, small, {}), AssertionFailure);
}

TEST_F(At24c64Test, SettingsThatNameNoUsableAdapterFailClearly) {
    // An empty setting and a sim: prefix with no path are refused; a path that names no device
    // fails with a message that includes the path.
    EXPECT_THROW(openAt24c64(""), AppError);
    EXPECT_THROW(openAt24c64("sim:"), AppError);
    try {
        openAt24c64(file("no-such-i2c-bus"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-i2c-bus"), std::string::npos);
    }
}

// The two-byte word address goes high byte first, and a byte write is that address followed by the
// data byte.
TEST(I2cEncoding, WordAddressGoesHighByteFirst) {
    EXPECT_EQ(i2c::wordAddress(0x1F3A), (std::array<uint8_t, 2>{0x1F, 0x3A}));
    EXPECT_EQ(i2c::byteWrite(0x0102, 0xEE), (std::array<uint8_t, 3>{0x01, 0x02, 0xEE}));
}
