/*
 * Turns armctl's reader options into an open reader session. parseReaderOptions collects --port,
 * --device and --speed and checks the port with parseReaderPort. openReader parses the port again
 * and registers the hardware drivers with a setting lookup. That lookup answers from the
 * command-line values first and falls back to the workstation's settings through
 * readWorkstationSetting.
 */
#include "cli/ReaderPort.h"

#include "links/drivers/HardwareDrivers.h"

#include <stdexcept>

#ifdef TKM_HAS_SETTINGS
#include "settings/WorkstationSettings.h"
#endif

namespace tkm::cli {

// Settings are read afresh on each call. An absent key gives an invalid QVariant and so nullopt;
// any stored value comes back as its text.
std::optional<std::string> readWorkstationSetting(const std::string& key) {
#ifdef TKM_HAS_SETTINGS
    const QSettings settings = workstationSettings();
    const QVariant value = settings.value(QString::fromStdString(key));
    if (value.isValid())
        return value.toString().toStdString();
#else
    (void)key;
#endif
    return std::nullopt;
}

std::optional<ReaderPortName> parseReaderPort(const std::string& text) {
    // Only three letters followed by one or two digits can be valid, so anything shorter than 4 or
    // longer than 5 characters is refused at once.
    if (text.size() < 4 || text.size() > 5)
        return std::nullopt;
    std::string kind = text.substr(0, 3);
    // Only ASCII letters are upper-cased, so "com3", "Com3" and "COM3" all give the same kind.
    for (char& c : kind)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    int16_t type = 0;
    if (kind == "COM")
        type = PortTypeSerial;
    else if (kind == "USB")
        type = PortTypeUsb;
    else
        return std::nullopt;
    int number = 0;
    for (std::size_t i = 3; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    // "COM05" is refused so that each port has a single spelling. "COM16" parses to 16 and fails
    // the range check.
    if (number > 15 || (text.size() == 5 && text[3] == '0'))
        return std::nullopt;
    return ReaderPortName{static_cast<int16_t>(number), type};
}

ReaderOptions parseReaderOptions(const std::vector<std::string>& args) {
    ReaderOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool option = args[i] == "--port" || args[i] == "--device" || args[i] == "--speed";
        // The word after an option is always taken as its value, even when it starts with "--". An
        // option with nothing after it throws, and a repeated option keeps its last value.
        if (option && i + 1 < args.size()) {
            (args[i] == "--port"     ? options.port
             : args[i] == "--device" ? options.device
                                     : options.speed) = args[i + 1];
            ++i;
        } else if (option) {
            throw std::invalid_argument(args[i] + " needs a value");
        } else {
            options.rest.push_back(args[i]);
        }
    }
    // The speed is checked before the port, so a bad --speed is reported even when --port is
    // missing too.
    if (!options.speed.empty() && options.speed != "auto" && options.speed != "standard")
        throw std::invalid_argument("--speed is auto or standard");
    if (options.port.empty())
        throw std::invalid_argument("--port COMn or USBn is required");
    const auto port = parseReaderPort(options.port);
    if (!port)
        throw std::invalid_argument("unknown port " + options.port + " (COM0..COM15, USB0..USB15)");
    // --device is refused for a USB port, because it stands only for a COM port's device file.
    if (!options.device.empty() && port->type != PortTypeSerial)
        throw std::invalid_argument("--device names the device file of a COM port");
    return options;
}

std::unique_ptr<OneWireNetwork> openReader(const ReaderOptions& options) {
    // `options` must already have passed parseReaderOptions, which throws for a port that does not
    // parse; the optional is dereferenced without a check.
    const ReaderPortName port = *parseReaderPort(options.port);
    DriverResolver resolver;
    // Copied into locals so that the lookup below captures its own copies by value instead of
    // referring to `options`.
    const std::string device = options.device;
    const std::string speed = options.speed;
    addHardwareDrivers(resolver,
                       [device, speed](const std::string& key) -> std::optional<std::string> {
                           // The speed key takes --speed when it was given. Every other key takes
                           // --device when it was given, else the setting. Example: with "--device
                           // /dev/ttyS0", every key except the speed yields /dev/ttyS0.
                           if (key == ReaderSpeedSetting)
                               return speed.empty() ? readWorkstationSetting(key) : speed;
                           if (!device.empty())
                               return device;
                           return readWorkstationSetting(key);
                       });
    // Every session opens with option 3, as the window does.
    return std::make_unique<OneWireNetwork>(static_cast<uint8_t>(port.number),
                                            static_cast<uint8_t>(port.type), 3, resolver);
}

} // namespace tkm::cli
