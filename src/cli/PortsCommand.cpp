// armctl ports: which device file serves each serial reader port, the readers' speed and the
// EEPROM adapter, and setting them (the workstation's settings "Порты/COMn", unset ports using
// /dev/ttyUSBn, "Порты/Скорость", and "AT24C64/Адаптер").

#include "cli/CommandGroups.h"
#include "cli/ReaderPort.h"
#include "links/ReaderPorts.h"
#include "links/drivers/HardwareDrivers.h"

#include <algorithm>

#include <filesystem>
#include <functional>
#include <iostream>

#ifdef TKM_HAS_SETTINGS
#include "settings/WorkstationSettings.h"
#endif

namespace tkm::cli {

namespace {

#ifdef TKM_HAS_SETTINGS
// Changes the workstation's settings and writes them out; a failed write fails the command.
int changeSettings(const std::function<void(QSettings&)>& change) {
    QSettings settings = workstationSettings();
    change(settings);
    settings.sync();
    return settings.status() == QSettings::NoError ? ExitOk : ExitFailed;
}
#else
int noSettings() {
    std::cerr << "armctl ports: this build keeps no settings\n";
    return ExitFailed;
}
#endif

int listPorts() {
    for (int16_t n = 0; n <= 15; ++n) {
        const std::string path =
            serialDevicePath(n, [](const std::string& key) { return readWorkstationSetting(key); });
        std::cout << "COM" << n << '\t' << path
                  << (std::filesystem::exists(path) ? "" : "\t(missing)") << '\n';
    }
    std::cout << "SPEED\t"
              << (overdriveAllowed(
                      [](const std::string& key) { return readWorkstationSetting(key); })
                      ? "auto"
                      : "standard")
              << '\n';
    std::cout << "EEPROM\t" << readWorkstationSetting("AT24C64/Адаптер").value_or("(not set)")
              << '\n';
    return ExitOk;
}

// The port the window opens at its next start: its index in the window's port list.
int openAtStart(const std::string& name) {
    const auto& list = readerPortList();
    const auto found = std::find(list.begin(), list.end(), name == "off" ? list.front() : name);
    if (found == list.end()) {
        std::cerr << "armctl ports: expected 'open off|USBn|COMn'\n";
        return ExitUsage;
    }
#ifdef TKM_HAS_SETTINGS
    return changeSettings([&](QSettings& settings) {
        settings.setValue(QStringLiteral("Общие настройки/PortSelector/ItemIndex"),
                          int(found - list.begin()));
    });
#else
    return noSettings();
#endif
}

} // namespace

int runPorts(const std::vector<std::string>& args) {
    if (args.empty())
        return listPorts();
    if (args[0] == "open" && args.size() == 2)
        return openAtStart(args[1]);
    const bool set = args[0] == "set" && args.size() == 3;
    const bool unset = args[0] == "unset" && args.size() == 2;
    // A serial reader port, the readers' speed ("auto" or "standard"), or the EEPROM adapter
    // ("sim:FILE" or an I2C bus device).
    std::string name = args.size() >= 2 ? args[1] : std::string();
    const auto port = parseReaderPort(name);
    if (port && port->type == PortTypeSerial)
        name = "COM" + std::to_string(port->number);
    else if (name != "EEPROM" && name != "SPEED")
        name.clear();
    const bool badSpeed = set && name == "SPEED" && args[2] != "auto" && args[2] != "standard";
    if ((!set && !unset) || name.empty() || badSpeed) {
        std::cerr << "armctl ports: expected 'set COMn|EEPROM PATH', 'set SPEED auto|standard' "
                     "or 'unset COMn|SPEED|EEPROM'\n";
        return ExitUsage;
    }
#ifdef TKM_HAS_SETTINGS
    const QString key = name == "EEPROM"  ? QStringLiteral("AT24C64/Адаптер")
                        : name == "SPEED" ? QString::fromUtf8(ReaderSpeedSetting)
                                          : QStringLiteral("Порты/") + QString::fromStdString(name);
    return changeSettings([&](QSettings& settings) {
        if (set)
            settings.setValue(key, QString::fromStdString(args[2]));
        else
            settings.remove(key);
    });
#else
    return noSettings();
#endif
}

} // namespace tkm::cli
