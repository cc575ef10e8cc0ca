// armctl keys: watches the reader as the main window's status bar does and prints each
// change: the touched key's ROM id, "нет ключа", or the line's trouble. "keys find" searches
// the sites for a key instead.

#include "cli/CommandGroups.h"
#include "cli/KeysFindCommand.h"
#include "cli/ReaderPort.h"
#include "links/KeyPolling.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace tkm::cli {

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(200);

} // namespace

int runKeys(const std::vector<std::string>& args) {
#ifdef TKM_HAS_DATA_LAYER
    if (!args.empty() && args[0] == "find")
        return runKeysFind({args.begin() + 1, args.end()});
#endif
    ReaderOptions options;
    try {
        options = parseReaderOptions(args);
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
    auto network = openReader(options);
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

} // namespace tkm::cli
