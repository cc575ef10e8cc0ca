// armctl ds1996 and ds1977: a whole iButton memory to or from a file, through a reader port,
// with progress on the terminal. Exit status 0 only when the transfer completed.

#include "cli/CommandRegistry.h"
#include "cli/ImageFiles.h"
#include "cli/ReaderPort.h"
#include "cli/TerminalProgress.h"
#include "core/Errors.h"
#include "links/Ds1977Transfer.h"
#include "links/Ds1996Transfer.h"

#include <iostream>
#include <stdexcept>
#include <thread>

namespace tkm::cli {

namespace {

// Block size for DS1996 reads; the read's progress total is 2 * 8192 / 512 = 32.
constexpr int DS1996BlockSize = 512;

// Parsed command line of one transfer. `password` is set only by --password, and only for the
// DS1977.
struct TransferArgs {
    ReaderOptions reader;
    bool write = false;
    std::string file;
    std::optional<AccessPassword> password;
};

// Reader options are taken first, and only the words they leave are examined here. Without
// `takesPassword`, "--password" stays an ordinary word and fails the read|write-and-file check.
// Every problem is thrown as invalid_argument.
TransferArgs parseTransfer(const std::vector<std::string>& args, bool takesPassword) {
    TransferArgs parsed;
    parsed.reader = parseReaderOptions(args);
    std::vector<std::string> words;
    const auto& rest = parsed.reader.rest;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (takesPassword && rest[i] == "--password" && i + 1 < rest.size()) {
            parsed.password = parseAccessPassword(rest[++i]);
            if (!parsed.password)
                throw std::invalid_argument("a password is 16 hexadecimal digits");
        } else {
            words.push_back(rest[i]);
        }
    }
    if (words.size() != 2 || (words[0] != "read" && words[0] != "write"))
        throw std::invalid_argument("expected read|write and a file");
    parsed.write = words[0] == "write";
    parsed.file = words[1];
    return parsed;
}

// Parsing and, for a write, reading the file sit inside the try, so their errors exit with the
// usage status. Errors from opening the reader or from the transfer itself are not caught here and
// reach the caller. For a read, the image starts empty and the transfer fills it; the file is
// written only after the transfer returns.
template <typename Transfer>
int runTransfer(const char* group, const std::vector<std::string>& args, bool takesPassword,
                std::size_t imageSize, Transfer transfer) {
    TransferArgs parsed;
    std::vector<uint8_t> image;
    try {
        parsed = parseTransfer(args, takesPassword);
        if (parsed.write)
            image = readDeviceImage(parsed.file, imageSize);
    } catch (const std::invalid_argument& error) {
        std::cerr << "armctl " << group << ": " << error.what() << '\n';
        return ExitUsage;
    }
    auto network = openReader(parsed.reader);
    transfer(*network, parsed, image);
    if (!parsed.write)
        writeDeviceImage(parsed.file, image);
    std::cout << (parsed.write ? "written " : "read ") << image.size() << " bytes\n";
    return ExitOk;
}

int runDS1996(const std::vector<std::string>& args) {
    return runTransfer(
        "ds1996", args, false, DS1996ImageSize,
        [](OneWireNetwork& network, const TransferArgs& parsed, std::vector<uint8_t>& image) {
            if (parsed.write) {
                // The write's progress total is 256 steps, each step taken when writeDs1996 calls
                // back.
                TerminalProgress progress("DS1996 write", 256);
                writeDs1996(&network, image, [&] { progress.step(); });
            } else {
                TerminalProgress progress("DS1996 read", 2 * 8192 / DS1996BlockSize);
                readDs1996(&network, DS1996BlockSize, image, [&] { progress.step(); });
            }
        });
}

// The workstation's setting "DS1977/Пароль" (all zero when unset); a password given on the
// command line shows in the process list, the setting does not.
AccessPassword configuredPassword() {
    // An unset setting gives a default AccessPassword, but a setting that is present and malformed
    // throws instead of falling back.
    const auto text = readWorkstationSetting("DS1977/Пароль");
    if (!text)
        return AccessPassword{};
    const auto password = parseAccessPassword(*text);
    if (!password)
        throw AppError("Пароль DS1977 в настройках (DS1977/Пароль) должен состоять из 16 "
                       "шестнадцатеричных цифр");
    return *password;
}

int runDS1977(const std::vector<std::string>& args) {
    return runTransfer(
        "ds1977", args, true, DS1977ImageSize,
        [](OneWireNetwork& network, const TransferArgs& parsed, std::vector<uint8_t>& image) {
            // The transfer holds the strong pull-up once per page, which marks its progress.
            TerminalProgress progress(parsed.write ? "DS1977 write" : "DS1977 read", 511);
            // The transfer's pauses go through this hook, so each pause is a real sleep and one
            // progress step.
            const SleepFor sleep = [&](std::chrono::microseconds duration) {
                std::this_thread::sleep_for(duration);
                progress.step();
            };
            // A --password from the command line wins; the setting is read only without one, so a
            // malformed setting does not matter when --password is given.
            const AccessPassword password =
                parsed.password ? *parsed.password : configuredPassword();
            if (parsed.write)
                writeDs1977(&network, image, password, sleep);
            else
                readDs1977(&network, image, password, sleep);
        });
}

// These namespace-scope initializers register both groups before main runs. Their place among the
// other registered groups depends on the order in which the program's files are initialized.
const bool ds1996Registered = registerCommandGroup(
    {"ds1996",
     "  ds1996 read|write --port COMn|USBn [--device PATH] [--speed auto|standard] "
     "FILE\n"
     "      the 8192 bytes of a DS1996 on the reader to or from FILE",
     runDS1996});

const bool ds1977Registered = registerCommandGroup(
    {"ds1977",
     "  ds1977 read|write --port COMn|USBn [--device PATH] [--speed auto|standard]\n"
     "                    [--password HEX16] FILE\n"
     "      the 32704 user bytes of a DS1977 on the reader to or from FILE (the password\n"
     "      from --password, else the setting 'DS1977/Пароль', else all zero)",
     runDS1977});

} // namespace

} // namespace tkm::cli
