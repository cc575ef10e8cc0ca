// armctl eeprom: the 8192 bytes of an AT24C64 to or from a file, through the EEPROM adapter
// named by --adapter or by the workstation's setting "AT24C64/Адаптер" ("sim:FILE" for the
// simulated EEPROM, otherwise an I2C bus device such as /dev/i2c-1).

#include "cli/CommandGroups.h"
#include "cli/ImageFiles.h"
#include "cli/ReaderPort.h"
#include "cli/TerminalProgress.h"
#include "core/Errors.h"
#include "eeprom/At24c64Adapter.h"
#include "eeprom/At24c64Transfer.h"

#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tkm::cli {

namespace {

// Number of pages in the whole EEPROM, used as the progress total: one step per page.
constexpr int Pages = static_cast<int>(At24c64Size / At24c64PageSize);

int usage(const std::string& problem) {
    std::cerr << "armctl eeprom: " << problem << '\n';
    return ExitUsage;
}

} // namespace

int runEeprom(const std::vector<std::string>& args) {
    std::string adapterSetting;
    std::vector<std::string> words;
    // "--adapter" takes the next word as its value only when one follows. Standing last, it drops
    // into `words` and fails the count check.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--adapter" && i + 1 < args.size())
            adapterSetting = args[++i];
        else
            words.push_back(args[i]);
    }
    if (words.size() != 2 || (words[0] != "read" && words[0] != "write"))
        return usage("expected read|write and a file");
    // The command-line adapter wins; the workstation setting is read only when none was given.
    if (adapterSetting.empty())
        adapterSetting = readWorkstationSetting("AT24C64/Адаптер").value_or("");
    if (adapterSetting.empty())
        return usage("no EEPROM adapter: give --adapter, or set one with "
                     "'armctl ports set EEPROM SPEC'");
    const bool write = words[0] == "write";
    const std::string& file = words[1];

    // For a read, readAt24c64 fills this 0xFF-filled buffer. For a write, it is replaced by the
    // file's contents, and readDeviceImage throws invalid_argument on a bad file, which exits with
    // the usage status.
    std::vector<uint8_t> image(At24c64Size, 0xFF);
    if (write) {
        try {
            image = readDeviceImage(file, At24c64Size);
        } catch (const std::invalid_argument& error) {
            return usage(error.what());
        }
    }

    const auto adapter = openAt24c64(adapterSetting);
    {
        TerminalProgress progress(write ? "EEPROM write" : "EEPROM read", Pages);
        At24c64Hooks hooks;
        if (write) {
            // The write's pauses go through this hook, so each pause steps the progress as well as
            // sleeping.
            hooks.sleep = [&](std::chrono::milliseconds pause) {
                std::this_thread::sleep_for(pause);
                progress.step();
            };
            writeAt24c64(*adapter, image, hooks);
        } else {
            hooks.progress = [&](int) { progress.step(); };
            readAt24c64(*adapter, image, hooks);
        }
    }
    // The file is written only after the whole read has finished.
    if (!write)
        writeDeviceImage(file, image);
    std::cout << (write ? "written " : "read ") << image.size() << " bytes\n";
    return ExitOk;
}

} // namespace tkm::cli
