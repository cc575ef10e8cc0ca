// armctl firmware: checks a firmware file against a site's call panel and writes the DS1996
// image that carries it, as the editor's firmware replacement does.

#include "cli/CommandGroups.h"
#include "cli/ImageFiles.h"

#include "core/Errors.h"
#include "image/Firmware.h"
#include "image/ImageCodec.h"
#include "image/ProgramCode.h"

#include <iostream>

namespace tkm::cli {

namespace {

// `changeConfiguration` off leaves the site image as it was; `siteOutput` is written only when it
// is on.
struct Options {
    std::string firmware, site, output, siteOutput;
    bool changeConfiguration = true;
    bool force = false; // write although the editor will not open the site's new image
};

int usageError(const std::string& message) {
    std::cerr << "armctl firmware: " << message << '\n';
    return ExitUsage;
}

int failed(const std::string& message) {
    std::cerr << message << '\n';
    return ExitFailed;
}

// Fills `options` from the words after "image"; an error text when they do not parse.
std::string parse(const std::vector<std::string>& args, Options& options) {
    // A value option takes the next word only when one follows. Standing last, it falls to the
    // starts_with("-") check and is reported as unknown. The first bare word is the firmware file,
    // and a second one is an error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--site" && hasValue)
            options.site = args[++i];
        else if (arg == "-o" && hasValue)
            options.output = args[++i];
        else if (arg == "--site-out" && hasValue)
            options.siteOutput = args[++i];
        else if (arg == "--no-config-change")
            options.changeConfiguration = false;
        else if (arg == "--force")
            options.force = true;
        else if (arg.starts_with("-"))
            return "unknown option " + arg;
        else if (options.firmware.empty())
            options.firmware = arg;
        else
            return "unexpected argument " + arg;
    }
    // The firmware, --site and -o are all required; an empty return means success.
    if (options.firmware.empty() || options.site.empty() || options.output.empty())
        return "usage: armctl firmware image FIRMWARE.bin --site SITE.bin -o DS1996.bin "
               "[--site-out NEW_SITE.bin] [--no-config-change] [--force]";
    return {};
}

// The site image must load as a call panel. The firmware is checked against that panel's program
// code before it is unscrambled; the new code and identifier are then read from the unscrambled
// firmware. The identifier goes into a copy of the site image before buildFirmwareImage runs, so
// the carrier is built from the updated copy. Any AppError from these steps exits with the failure
// status.
int image(const std::vector<std::string>& args) {
    Options options;
    if (const std::string error = parse(args, options); !error.empty())
        return usageError(error);
    const auto file = readWholeFile(options.firmware);
    if (!file)
        return usageError("cannot read " + options.firmware);
    const auto site = readWholeFile(options.site);
    if (!site)
        return usageError("cannot read " + options.site);

    ByteImage workingCopy(site->begin(), site->end());
    ByteImage carrier;
    try {
        const EditorContents contents = loadImage(*site, 0);
        const auto* panel = std::get_if<CallPanelEdit>(&contents.edit);
        if (!panel)
            return failed("Прошивка заменяется только у вызывных панелей");
        FirmwareFile firmware = readFirmwareFile(*file);
        checkFirmwareFitsPanel(firmware, panel->settings.programCode);
        unscrambleFirmware(firmware);
        if (options.changeConfiguration) {
            const std::string code = newProgramCode(firmware);
            // An unknown new program code stops here with nothing written unless --force is given.
            if (!isKnownProgramCode(code) && !options.force)
                return failed("Код программы новой прошивки " + code +
                              " неизвестен редактору: после замены прошивки конфигурация "
                              "объекта больше не откроется в редакторе. Ничего не записано; "
                              "--force записывает всё равно");
            setProgramIdentifier(workingCopy, newProgramIdentifier(firmware));
        }
        carrier = buildFirmwareImage(firmware, workingCopy);
    } catch (const AppError& error) {
        return failed(error.what());
    }

    // The carrier image is written first. If writing it fails, the site output is never attempted.
    if (!writeWholeFile(options.output, carrier))
        return failed("cannot write " + options.output);
    if (!options.siteOutput.empty()) {
        // With --no-config-change the working copy equals the input, so --site-out only draws a
        // warning and the exit status stays 0.
        if (!options.changeConfiguration) {
            std::cerr << "armctl firmware: --no-config-change: the site image is unchanged, "
                      << options.siteOutput << " not written\n";
        } else if (!writeWholeFile(options.siteOutput, workingCopy)) {
            return failed("cannot write " + options.siteOutput);
        }
    }
    return ExitOk;
}

} // namespace

int runFirmware(const std::vector<std::string>& args) {
    // "image" is the only subcommand; the words after it go to image().
    if (!args.empty() && args[0] == "image")
        return image({args.begin() + 1, args.end()});
    return usageError(args.empty() ? "missing subcommand (see armctl --help)"
                                   : "unknown subcommand " + args[0] + " (see armctl --help)");
}

} // namespace tkm::cli
