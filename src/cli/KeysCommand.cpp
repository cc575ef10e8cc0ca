// armctl keys: watches the reader as the main window's status bar does and prints each
// change: the touched key's ROM id, "нет ключа", or the line's trouble.

#include "CommandRegistry.h"
#include "ReaderPort.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace tkm::cli {

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(200);
constexpr const char* ShortedText = "замыкание в линии";

// One poll of the reader: reset, then READ ROM with eleven read slots in one block.
std::string pollReader(OneWireNetwork& network) {
    try {
        if (!network.Reset())
            return "нет ключа";
        uint8_t frame[12];
        std::fill(std::begin(frame), std::end(frame), 0xFF);
        frame[0] = 0x33;
        if (network.ReadBlock(frame, 12) != 12)
            return ShortedText;
        std::string text;
        char hex[3];
        for (int i = 8; i >= 1; --i) {
            std::snprintf(hex, sizeof hex, "%02X", frame[i]);
            text += hex;
        }
        if (!RomCrcValid(frame + 1))
            text += " плохой";
        if (frame[11] != 0xFF || frame[10] != 0xFF || frame[0] != 0x33)
            text += " !!!";
        return text;
    } catch (const AppError& error) {
        const std::string message = error.what();
        return message == "1-Wire network is shorted." ? ShortedText : message;
    }
}

int runKeys(const std::vector<std::string>& args) {
    ReaderOptions options;
    try {
        options = ParseReaderOptions(args);
    } catch (const std::invalid_argument& error) {
        std::cerr << "armctl keys: " << error.what() << '\n';
        return ExitUsage;
    }
    bool once = false;
    for (const auto& word : options.rest) {
        if (word != "--once") {
            std::cerr << "armctl keys: unknown argument " << word << '\n';
            return ExitUsage;
        }
        once = true;
    }
    auto network = OpenReader(options);
    std::string shown;
    for (;;) {
        const std::string text = pollReader(*network);
        if (once) {
            std::cout << text << '\n';
            return ExitOk;
        }
        if (text != shown) {
            std::cout << text << std::endl;
            shown = text;
        }
        std::this_thread::sleep_for(PollInterval);
    }
}

const bool registered = RegisterCommandGroup(
    {"keys",
     "  keys --port COMn|USBn [--device PATH] [--once]\n"
     "      watch the reader and print each touched key's ROM id or the reader's state",
     runKeys});

} // namespace

} // namespace tkm::cli
