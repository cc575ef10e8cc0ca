// The emulated adapter against a 1-Wire server that nobody here wrote: owfs's owserver
// drives it as a real serial adapter, finds the DS1996 by searching, reads its memory and
// writes a page. Skipped when owserver and the ow-shell tools are not installed.

#include "EmulatedPort.h"
#include "links/sim/Ds1996Device.h"
#include "links/sim/SimulatedLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tkm;
using namespace std::chrono_literals;

namespace {

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

int freeTcpPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// owfs names a device by family, a dot and the six serial bytes as they leave the device.
std::string owfsName(uint64_t romId) {
    const sim::RomBytes bytes = sim::romIdBytes(romId);
    char name[16];
    std::snprintf(name, sizeof name, "%02X.%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5], bytes[6]);
    return name;
}

class OwServer {
  public:
    OwServer(const std::string& device, int tcpPort) {
        pid_ = ::fork();
        if (pid_ == 0) {
            // Should silencing fail, owserver's chatter merely shows.
            [[maybe_unused]] const auto* quietOut = std::freopen("/dev/null", "w", stdout);
            [[maybe_unused]] const auto* quietErr = std::freopen("/dev/null", "w", stderr);
            const std::string deviceArg = "--device=" + device;
            const std::string portArg = std::to_string(tcpPort);
            ::execlp("owserver", "owserver", deviceArg.c_str(), "-p", portArg.c_str(),
                     "--foreground", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~OwServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

  private:
    pid_t pid_ = -1;
};

TEST(OwserverPeer, FindsReadsAndWritesADS1996) {
    if (run("for p in owserver owdir owread owwrite; do command -v $p; done | wc -l") != "4\n")
        GTEST_SKIP() << "owserver and ow-shell are not installed";

    std::vector<uint8_t> memory(8192);
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<uint8_t>(i * 7 + 3);
    const uint64_t id = sim::makeRomId(0x0C, 0x00000019960A);
    auto device = std::make_shared<sim::Ds1996Device>(id, memory);
    sim::SimulatedLine line;
    line.attach(device);
    test::EmulatedPort port(line);

    const int tcpPort = freeTcpPort();
    OwServer server(port.path(), tcpPort);
    const std::string serverArg = " -s " + std::to_string(tcpPort) + " ";
    const std::string name = owfsName(id);

    std::string listing;
    for (int attempt = 0; attempt < 50 && listing.find(name) == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(100ms);
        listing = run("owdir" + serverArg + "/ 2>/dev/null");
    }
    ASSERT_NE(listing.find(name), std::string::npos) << listing;

    // owserver gives up on an exchange that a loaded machine delays too long; a person would
    // simply ask again, so the test does too before it judges the answer.
    std::string read;
    for (int attempt = 0; attempt < 5 && read.size() != memory.size(); ++attempt)
        read = run("owread" + serverArg + "/" + name + "/memory 2>/dev/null");
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), memory);

    const std::string page = "written-by-owserver-to-page-3-OK";
    ASSERT_EQ(page.size(), 32u);
    std::string pageNow;
    for (int attempt = 0; attempt < 5 && pageNow != page; ++attempt) {
        run("owwrite" + serverArg + "/" + name + "/pages/page.3 " + page + " 2>/dev/null");
        port.onLine([&] {
            const auto& now = device->memory();
            pageNow.assign(now.begin() + 96, now.begin() + 128);
        });
    }
    EXPECT_EQ(pageNow, page);
    port.onLine([&] {
        const auto& now = device->memory();
        EXPECT_EQ(now[95], memory[95]);
        EXPECT_EQ(now[128], memory[128]);
    });
}

} // namespace
