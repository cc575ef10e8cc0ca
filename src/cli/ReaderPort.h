#pragma once
// Opening a reader port from armctl's command line: "--port COM0" or "--port USB3", with
// "--device PATH" naming the serial device file of a COM port directly and "--speed
// auto|standard" overriding the workstation's speed setting.

#include "links/OneWireNetwork.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tkm::cli {

struct ReaderPortName {
    int16_t number = 0;
    int16_t type = 0;
};

// "COM0".."COM15" and "USB0".."USB15" (either case); nullopt for anything else.
std::optional<ReaderPortName> parseReaderPort(const std::string& text);

struct ReaderOptions {
    std::string port;              // --port
    std::string device;            // --device (COM ports only)
    std::string speed;             // --speed: "auto" or "standard"; empty: the setting
    std::vector<std::string> rest; // words that are not reader options
};

// Takes --port, --device and --speed out of `args`; throws std::invalid_argument on a bad
// option.
ReaderOptions parseReaderOptions(const std::vector<std::string>& args);

// The workstation's setting `key` ("Порты/COM0"); nullopt when unset or when the build has no
// settings.
std::optional<std::string> readWorkstationSetting(const std::string& key);

// A session on the reader, with the real-reader backends; the device file of "COMn" comes
// from --device, else the workstation's setting "Порты/COMn", else /dev/ttyUSBn; the speed
// from --speed, else the setting "Порты/Скорость".
std::unique_ptr<OneWireNetwork> openReader(const ReaderOptions& options);

} // namespace tkm::cli
