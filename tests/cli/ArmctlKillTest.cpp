// Every armctl command that writes a file, killed at random points: afterwards the file is the
// old one or the new one, never short or empty, and nothing is left half made.

#include "checksums/Checksums.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so that armctl runs with the same environment variables as the test
// process.
extern char** environ;

namespace tkm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads the whole file as bytes. If the file is missing, the stream fails to open and the iterator
// is at its end at once, so the result is an empty image.
ByteImage contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return ByteImage(std::istreambuf_iterator<char>(in), {});
}

// The stream truncates and rewrites the existing file in place, so the file keeps its inode; the
// inode check after a real run depends on this.
void put(const fs::path& file, const ByteImage& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Starts armctl with `args` (output to /dev/null); kills it after `delay` unless it ended.
// Returns true when it ran to its end with exit status 0.
bool runArmctl(const std::vector<std::string>& args, std::chrono::microseconds delay) {
    // posix_spawn (not posix_spawnp) uses argv[0] as the path as given, with no PATH search, so
    // ARMCTL_PATH must name the binary itself.
    std::vector<std::string> words{ARMCTL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers point into the strings in `words`, so `words` must outlive the spawn call.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns false, just as a killed run does, so callers that ignore the result
    // treat it the same way.
    if (started != 0)
        return false;
    const auto deadline = Clock::now() + delay;
    int status = 0;
    // Polls every 200 µs instead of blocking, so the deadline can be checked. With a delay of 0, a
    // child still running at the first poll is killed at once.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        // SIGKILL cannot be caught, so armctl has no chance to clean up. The blocking waitpid
        // reaps the child, so the files are final before the caller reads them.
        if (Clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Death by a signal and a nonzero exit status both count as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ArmctlKill : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pid and the test name make the directory unique, so parallel runs and the tests in
        // this file do not share files.
        dir = fs::temp_directory_path() /
              ("armctl-kill-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    // A fixed seed gives the same sequence of draws on each run. The kill times still scale with
    // the run time measured each time.
    std::mt19937 random{4711};
};

// A command that writes `target`: before each run the target holds `before`; a run that ends
// leaves `after`, a killed one `before` or `after`.
struct Writer {
    // Shown through SCOPED_TRACE, so a failure names the command.
    const char* name;
    std::vector<std::string> args;
    std::string target;
    ByteImage before, after;
};

TEST_F(ArmctlKill, EveryImageWriterLeavesTheOldFileOrTheNewOne) {
    const ByteImage site = newCallPanelImage(4, "HU333");
    const std::string siteFile = (dir / "site.bin").string();
    put(siteFile, site);
    // Sets the same two values as the two edits below, so storeImage run in the test must give the
    // same bytes as armctl's output.
    std::ofstream(dir / "edits.json") << R"({"LockTime": 7, "CommonOpenCode": "0815"})";
    auto stored = loadImage(site, 0);
    std::get<CallPanelEdit>(stored.edit).settings.lockTime = 7;
    std::get<CallPanelEdit>(stored.edit).settings.commonOpenCode = "0815";
    const ByteImage firmwareFile = test::makeFirmwareFile("HU33", "HU331");
    put(dir / "fw.bin", firmwareFile);
    FirmwareFile firmware = readFirmwareFile(firmwareFile);
    unscrambleFirmware(firmware);
    // Fills byte i with i*13 mod 256; for example, i = 20 gives 260 mod 256 = 4. This is unlike
    // the 0xEE fill, so a read that wrote nothing cannot pass.
    ByteImage chip(8192);
    for (std::size_t i = 0; i < chip.size(); ++i)
        chip[i] = static_cast<uint8_t>(i * 13);
    put(dir / "chip.bin", chip);
    // Each writer's target starts with this 0xEE fill, which differs from every expected result.
    const ByteImage old(8192, 0xEE);

    const Writer writers[] = {
        {"image new",
         {"image", "new", "kbx", "-o", (dir / "new.bin").string()},
         (dir / "new.bin").string(),
         old,
         newKbxImage()},
        {"image store",
         {"image", "store", siteFile, (dir / "edits.json").string(), "-o",
          (dir / "stored.bin").string()},
         (dir / "stored.bin").string(),
         old,
         storeImage(site, stored)},
        {"firmware image",
         {"firmware", "image", (dir / "fw.bin").string(), "--site", siteFile, "-o",
          (dir / "carrier.bin").string()},
         (dir / "carrier.bin").string(),
         old,
         buildFirmwareImage(firmware, site)},
        {"eeprom read",
         {"eeprom", "read", "--adapter", "sim:" + (dir / "chip.bin").string(),
          (dir / "read.bin").string()},
         (dir / "read.bin").string(),
         old,
         chip},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        put(writer.target, writer.before);
        struct stat info {};
        // The inode is taken after `put`, so it belongs to the `before` file that a later rename
        // must replace.
        ASSERT_EQ(::stat(writer.target.c_str(), &info), 0);
        const ino_t inode = info.st_ino;
        const auto started = Clock::now();
        // This uncut run gives both the expected result and the length of a whole run, which
        // bounds the kill times below.
        ASSERT_TRUE(runArmctl(writer.args, std::chrono::seconds(30)));
        const auto duration = Clock::now() - started;
        EXPECT_EQ(contents(writer.target), writer.after);
        // Written aside and renamed into place: the old file was never truncated.
        ASSERT_EQ(::stat(writer.target.c_str(), &info), 0);
        EXPECT_NE(info.st_ino, inode);

        // Kill delays are uniform between 0 and the measured run time in µs, so kills land
        // anywhere from before the start to after the end.
        std::uniform_int_distribution<long> at(
            0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
        for (int trial = 0; trial < 12; ++trial) {
            put(writer.target, writer.before);
            // The result is ignored because the run may end before its kill time; either way the
            // file must be whole.
            runArmctl(writer.args, std::chrono::microseconds(at(random)));
            const ByteImage now = contents(writer.target);
            // The message gives the size, so a short or empty file is visible at once.
            ASSERT_TRUE(now == writer.before || now == writer.after)
                << "trial " << trial << ": " << now.size() << " bytes";
        }
        // What a killed run left beside the file goes with the next write.
        ASSERT_TRUE(runArmctl(writer.args, std::chrono::seconds(30)));
        // All the targets share `dir`, so this also sees leftovers from the earlier writers.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
    }
    // Reading the simulated EEPROM never wrote its file.
    EXPECT_EQ(contents(dir / "chip.bin"), chip);
}

TEST_F(ArmctlKill, AnEepromWriteLeavesTheChipWholeWithThePagesWrittenSoFar) {
    // The write pauses 50 ms after each 32 bytes, as the chip needs: 13 s in all.
    const ByteImage old(8192, 0x11), image(8192, 0x22);
    // A real run takes about 13 s at this rate.
    put(dir / "image.bin", image);
    const std::string chip = (dir / "chip.bin").string();
    // At 32 bytes per 50 ms, a 150 ms kill allows about 3 pages (96 bytes) and a 700 ms kill about
    // 14 pages (448 bytes). A 0 ms kill is expected to leave the old chip.
    for (const int milliseconds : {0, 150, 700}) {
        SCOPED_TRACE(milliseconds);
        put(chip, old);
        runArmctl({"eeprom", "write", "--adapter", "sim:" + chip, (dir / "image.bin").string()},
                  std::chrono::milliseconds(milliseconds));
        const ByteImage now = contents(chip);
        // The chip file never changes length, whenever the kill comes.
        ASSERT_EQ(now.size(), 8192u);
        // `written` is the offset of the first old byte, or 8192 if none is left. 0x11 and 0x22
        // differ, so the two checks below together require a new prefix followed by an old rest.
        const auto written = std::find(now.begin(), now.end(), 0x11) - now.begin();
        EXPECT_TRUE(
            std::all_of(now.begin(), now.begin() + written, [](uint8_t b) { return b == 0x22; }));
        EXPECT_TRUE(
            std::all_of(now.begin() + written, now.end(), [](uint8_t b) { return b == 0x11; }));
    }
}

TEST_F(ArmctlKill, AKilledConversionLeavesNothingAndARetryWorks) {
    const std::string jet = std::string(JET_SAMPLES) + "/nwind.mdb";
    // Skips instead of failing when the sample Jet database is absent.
    if (!fs::exists(jet))
        GTEST_SKIP() << "sample Jet files not found";
    const fs::path workspace = dir / "ws";
    const auto started = Clock::now();
    ASSERT_TRUE(runArmctl({"db", "convert", jet, workspace.string()}, std::chrono::seconds(60)));
    const auto duration = Clock::now() - started;
    // The reference output is read before the workspace is removed, so each trial starts with no
    // workspace present.
    const ByteImage converted = contents(workspace / "ZemkoARM.udl");
    fs::remove_all(workspace);

    std::uniform_int_distribution<long> at(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        // A run that ended before its kill time must give the same output as the first run.
        if (runArmctl({"db", "convert", jet, workspace.string()},
                      std::chrono::microseconds(at(random)))) {
            EXPECT_EQ(contents(workspace / "ZemkoARM.udl"), converted);
            fs::remove_all(workspace);
            continue;
        }
        // Killed: none of the workspace's files where the workspace goes, or, killed after the
        // workspace was moved into place, the whole of it.
        if (fs::exists(workspace / "ZemkoARM.udl")) {
            // Once the data-link file is in place, the database must be there too: the workspace
            // appears whole or not at all.
            EXPECT_EQ(contents(workspace / "ZemkoARM.udl"), converted);
            EXPECT_TRUE(fs::exists(workspace / "ZemkoARM.sqlite"));
            fs::remove_all(workspace);
            continue;
        }
        // Killed before the move: no database may exist where the workspace goes.
        EXPECT_FALSE(fs::exists(workspace / "ZemkoARM.sqlite"));
    }
    // A retry works and tidies up what killed runs left beside the workspace.
    ASSERT_TRUE(runArmctl({"db", "convert", jet, workspace.string()}, std::chrono::seconds(60)));
    // After the retry, `ws` must be the only entry in `dir`, so the retry cleared what the killed
    // runs left beside it.
    EXPECT_EQ(contents(workspace / "ZemkoARM.udl"), converted);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "ws");
    // The integrity check runs only where the sqlite3 shell is installed at this path.
    if (fs::exists("/usr/bin/sqlite3")) {
        // The paths are put in single quotes for the shell; they are made from the temp directory,
        // the pid and the test name.
        const std::string check = "sqlite3 '" + (workspace / "ZemkoARM.sqlite").string() +
                                  "' 'PRAGMA integrity_check' > '" + (dir / "check").string() + "'";
        EXPECT_EQ(std::system(check.c_str()), 0);
        // The check prints "ok" followed by a newline when the database is sound.
        EXPECT_EQ(contents(dir / "check"), (ByteImage{'o', 'k', '\n'}));
        fs::remove(dir / "check");
    }
}

} // namespace
} // namespace tkm
