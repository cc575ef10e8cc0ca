// The onewire-emu program as a user runs it: the terminal path on the first line, devices
// touched and lifted by commands on standard input or the control pipe, the DS1996 file
// written back on quit, the adapter's counters on "stats", and devices that ignore overdrive.

#include "DeviceRack.h"
#include "links/Ds1996Transfer.h"
#include "links/OneWireNetwork.h"
#include "links/drivers/HardwareDrivers.h"
#include "links/sim/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using namespace tkm;

namespace {

class EmulatorProcess {
  public:
    explicit EmulatorProcess(const std::vector<std::string>& args) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // Should silencing fail, the emulator's chatter merely shows.
            [[maybe_unused]] const auto* quiet = std::freopen("/dev/null", "w", stderr);
            std::vector<char*> argv{const_cast<char*>(ONEWIRE_EMU)};
            for (const auto& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(ONEWIRE_EMU, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = ::fdopen(in[1], "w");
        fromChild_ = ::fdopen(out[0], "r");
    }
    ~EmulatorProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (toChild_)
            std::fclose(toChild_);
        if (fromChild_)
            std::fclose(fromChild_);
    }

    std::string line() {
        char buffer[512];
        if (fromChild_ == nullptr || std::fgets(buffer, sizeof buffer, fromChild_) == nullptr)
            return {};
        std::string text = buffer;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    // Sends one command and returns the first line of its reply.
    std::string command(const std::string& text) {
        std::fprintf(toChild_, "%s\n", text.c_str());
        std::fflush(toChild_);
        return line();
    }
    int quit() {
        std::fprintf(toChild_, "quit\n");
        std::fflush(toChild_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
    FILE* toChild_ = nullptr;
    FILE* fromChild_ = nullptr;
};

std::string readRomText(OneWireNetwork& network) {
    RomId id{};
    if (!readRom(network, id))
        return "none";
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | id[static_cast<std::size_t>(i)];
    return emu::romIdText(value);
}

TEST(OnewireEmuProgram, ServesTouchesLiftsAndSavesTheMemoryFile) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("onewire-emu-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "ds1996.bin").string();
    std::filesystem::remove(file); // starts as erased memory and is created on saving

    const std::string key = "3D0000001234560C";
    const std::string control = (folder / "control").string();
    EmulatorProcess emulator(
        {"--ds1996", file, "--key", key, "--turnaround", "0.1", "--control", control});
    const std::string path = emulator.line();
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;

    DriverResolver resolver;
    resolver.add(PortTypeSerial,
                 serialAdapterFactory([&](const std::string&) { return std::optional(path); }));
    std::vector<uint8_t> image(DS1996ImageSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i ^ (i >> 8));
    {
        OneWireNetwork network(0, PortTypeSerial, 3, resolver);
        EXPECT_EQ(readRomText(network), emu::romIdText(emu::defaultDs1996Id()));

        EXPECT_EQ(emulator.command("touch " + key).rfind("ok", 0), 0u);
        EXPECT_EQ(readRomText(network), key);
        {
            std::ofstream(control) << "remove\n"; // the same commands through the pipe
        }
        EXPECT_EQ(emulator.line().rfind("ok", 0), 0u);
        EXPECT_EQ(readRomText(network), "none");
        EXPECT_EQ(emulator.command("touch nonsense").rfind("error", 0), 0u);

        EXPECT_EQ(
            emulator.command("touch " + emu::romIdText(emu::defaultDs1996Id())).rfind("ok", 0), 0u);
        writeDs1996(&network, image);
    }
    EXPECT_EQ(emulator.quit(), 0);

    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, image);
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// The value after `name` in a "stats" reply.
uint64_t statsValue(const std::string& stats, const std::string& name) {
    const auto at = stats.find(" " + name + " ");
    return at == std::string::npos ? UINT64_MAX : std::stoull(stats.substr(at + name.size() + 2));
}

} // namespace

TEST(OnewireEmuProgram, StatsAndDevicesThatIgnoreOverdrive) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("onewire-emu-overdrive-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> image(DS1996ImageSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 5 + 1);
    for (const bool follows : {true, false}) {
        const std::string file = (folder / (follows ? "a.bin" : "b.bin")).string();
        std::vector<std::string> args{"--ds1996", file};
        if (!follows)
            args.push_back("--no-overdrive");
        EmulatorProcess emulator(args);
        const std::string path = emulator.line();
        ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
        DriverResolver resolver;
        resolver.add(PortTypeSerial,
                     serialAdapterFactory([&](const std::string&) { return std::optional(path); }));
        {
            OneWireNetwork network(0, PortTypeSerial, 3, resolver);
            writeDs1996(&network, image);
        }
        const std::string stats = emulator.command("stats");
        EXPECT_EQ(stats.rfind("bus_s ", 0), 0u) << stats;
        EXPECT_GT(statsValue(stats, "answers"), 256u) << stats;
        EXPECT_EQ(statsValue(stats, "lost"), 0u) << stats;
        // Following, the pages went at overdrive; not, only the id of OVERDRIVE MATCH ROM.
        if (follows)
            EXPECT_GE(statsValue(stats, "overdrive_slots"), 2 * DS1996ImageSize * 8) << stats;
        else
            EXPECT_EQ(statsValue(stats, "overdrive_slots"), 64u) << stats;
        EXPECT_EQ(emulator.quit(), 0);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), image);
    }
    std::filesystem::remove_all(folder);
}
