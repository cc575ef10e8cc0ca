// Whole-or-nothing writes: a writer killed at any point leaves the old file or the new one,
// never a short or empty one, and the next write removes what the killed one left.

#include "core/AtomicFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tkm;
namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("atomic-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const char* name) const { return (dir / name).string(); }
    static std::vector<uint8_t> contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }
    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().string().ends_with(".part"))
                found.push_back(entry.path().filename().string());
        return found;
    }

    fs::path dir;
};

} // namespace

TEST_F(AtomicFileTest, AKilledWriterLeavesTheOldFileOrTheNewOne) {
    // Large enough that a kill often lands in the middle of a write.
    const std::vector<uint8_t> first(8 << 20, 'a'), second(8 << 20, 'b');
    const std::string target = path("image.bin");
    writeFileAtomically(target, first);
    std::mt19937 random(20240613);
    std::uniform_int_distribution<int> delay(0, 40000);
    int interrupted = 0;
    for (int trial = 0; trial < 25; ++trial) {
        const pid_t writer = ::fork();
        if (writer == 0) {
            for (bool flip = false;; flip = !flip)
                writeFileAtomically(target, flip ? first : second);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        const auto now = contents(target);
        ASSERT_TRUE(now == first || now == second)
            << "trial " << trial << ": " << now.size() << " bytes";
        interrupted += temporaries().empty() ? 0 : 1;
    }
    EXPECT_GT(interrupted, 0); // some kills did land inside a write
    // The next write removes what the killed writers left.
    writeFileAtomically(target, first);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(contents(target), first);
}

TEST_F(AtomicFileTest, TheReplacedFileKeepsItsPermissionsAndLinksAreFollowed) {
    const std::string target = path("site.bin");
    writeFileAtomically(target, std::vector<uint8_t>{1, 2, 3});
    ::chmod(target.c_str(), 0600);
    fs::create_symlink(target, path("link.bin"));
    writeFileAtomically(path("link.bin"), std::vector<uint8_t>{4, 5});
    EXPECT_TRUE(fs::is_symlink(path("link.bin")));
    EXPECT_EQ(contents(target), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A temporary whose writer still runs is left alone; one without a pid is an older
    // writer's and goes.
    std::ofstream(path("site.bin.1.part")) << "init is running";
    std::ofstream(path("site.bin.part")) << "left by an older writer";
    writeFileAtomically(target, std::vector<uint8_t>{6});
    EXPECT_EQ(temporaries(), std::vector<std::string>{"site.bin.1.part"});

    EXPECT_THROW(writeFileAtomically(path("no-such-folder/x.bin"), std::vector<uint8_t>{1}),
                 FileWriteError);
}
