// armctl's reader commands against the emulated serial adapter: the key id as the status bar
// shows it, DS1996 files written to and read from the device, the port settings, the EEPROM
// read, and the exit statuses.

#include "EmulatedPort.h"
#include "links/sim/Ds1996Device.h"
#include "links/sim/PlainKey.h"
#include "links/sim/SimulatedLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using namespace tkm;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

// `environment`: variable assignments for the run, "NAME=value ...".
Outcome armctl(const std::string& arguments, const std::string& environment = {}) {
    Outcome outcome;
    const std::string command =
        environment + " " + std::string(ARMCTL) + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        outcome.out += buffer;
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::vector<uint8_t> slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(ArmctlDeviceCommands, KeysAndDS1996Files) {
    sim::SimulatedLine line;
    test::EmulatedPort port(line);
    const std::string reader = "--port COM0 --device " + port.path();
    const auto folder =
        std::filesystem::temp_directory_path() / ("armctl-reader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    EXPECT_EQ(armctl("keys " + reader + " --once").out, "нет ключа\n");
    auto key = std::make_shared<sim::PlainKey>(0x3D0000001234560Cull);
    port.onLine([&] { line.attach(key); });
    EXPECT_EQ(armctl("keys " + reader + " --once").out, "3D0000001234560C\n");

    auto device = std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 0x77));
    port.onLine([&] {
        line.detachAll();
        line.attach(device);
    });
    std::vector<uint8_t> image(8192);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 31 + 7);
    spit(folder / "in.bin", image);
    EXPECT_EQ(armctl("ds1996 write " + reader + " " + (folder / "in.bin").string()).status, 0);
    EXPECT_EQ(armctl("ds1996 read " + reader + " " + (folder / "out.bin").string()).status, 0);
    EXPECT_EQ(slurp(folder / "out.bin"), image);

    spit(folder / "short.bin", std::vector<uint8_t>(100));
    EXPECT_EQ(armctl("ds1996 write " + reader + " " + (folder / "short.bin").string()).status, 2);
    EXPECT_EQ(armctl("ds1996 read --port COM99 x.bin").status, 2);
    EXPECT_EQ(armctl("ds1996 read " + reader + " --speed fast x.bin").status, 2);

    // --speed standard keeps the reader at standard speed: no overdrive command goes out.
    int asked = 0;
    port.onLine([&] { asked = device->overdriveCommands(); });
    EXPECT_GT(asked, 0); // the transfers above went at overdrive
    EXPECT_EQ(armctl("ds1996 read " + reader + " --speed standard " + (folder / "std.bin").string())
                  .status,
              0);
    EXPECT_EQ(slurp(folder / "std.bin"), image);
    port.onLine([&] { EXPECT_EQ(device->overdriveCommands(), asked); });
    port.onLine([&] { line.detachAll(); });
    EXPECT_EQ(armctl("ds1996 read " + reader + " " + (folder / "none.bin").string()).status, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "none.bin"));
    std::filesystem::remove_all(folder);
}

TEST(ArmctlDeviceCommands, PortSettingNamesTheDeviceFile) {
    sim::SimulatedLine line;
    test::EmulatedPort port(line);
    const auto config =
        std::filesystem::temp_directory_path() / ("armctl-config-" + std::to_string(::getpid()));
    auto run = [&](const std::string& arguments) {
        return armctl(arguments, "XDG_CONFIG_HOME=" + config.string());
    };

    EXPECT_EQ(run("ports set COM3 " + port.path()).status, 0);
    EXPECT_NE(run("ports").out.find("COM3\t" + port.path() + "\n"), std::string::npos);
    EXPECT_EQ(run("keys --port COM3 --once").out, "нет ключа\n");
    EXPECT_EQ(run("ports unset COM3").status, 0);
    EXPECT_NE(run("ports").out.find("COM3\t/dev/ttyUSB3"), std::string::npos);
    EXPECT_EQ(run("ports set USB3 /dev/null").status, 2);

    // The readers' speed.
    EXPECT_NE(run("ports").out.find("SPEED\tauto\n"), std::string::npos);
    EXPECT_EQ(run("ports set SPEED standard").status, 0);
    EXPECT_NE(run("ports").out.find("SPEED\tstandard\n"), std::string::npos);
    EXPECT_EQ(run("ports set SPEED fast").status, 2);
    EXPECT_EQ(run("ports unset SPEED").status, 0);
    EXPECT_NE(run("ports").out.find("SPEED\tauto\n"), std::string::npos);

    // The port the window opens at its next start, by its place in the window's list.
    EXPECT_EQ(run("ports open COM0").status, 0);
    // Spelled out rather than shared with the program: the window reads the same file, and
    // every engineer's settings are there.
    std::ifstream saved(config / "ZEMKO" / "АРМ Сервиса.conf");
    const std::string text((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_NE(text.find("PortSelector\\ItemIndex=17"), std::string::npos) << text;
    EXPECT_EQ(run("ports open COM16").status, 2);
    std::filesystem::remove_all(config);
}

TEST(ArmctlDeviceCommands, EepromReadThroughTheNamedAdapter) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("armctl-eeprom-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> memory(8192);
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<uint8_t>(i % 251);
    spit(folder / "chip.bin", memory);
    const std::string environment = "XDG_CONFIG_HOME=" + (folder / "config").string();

    EXPECT_EQ(armctl("eeprom read " + (folder / "x.bin").string(), environment).status, 2)
        << "no adapter configured";
    EXPECT_EQ(armctl("ports set EEPROM sim:" + (folder / "chip.bin").string(), environment).status,
              0);
    EXPECT_EQ(armctl("eeprom read " + (folder / "out.bin").string(), environment).status, 0);
    EXPECT_EQ(slurp(folder / "out.bin"), memory);
    EXPECT_EQ(armctl("eeprom write --adapter sim:" + (folder / "chip.bin").string() + " " +
                         (folder / "out.bin").string() + ".missing",
                     environment)
                  .status,
              2);
    std::filesystem::remove_all(folder);
}

} // namespace
