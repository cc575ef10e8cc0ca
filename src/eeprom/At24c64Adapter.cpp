/*
 * Picks the AT24C64 adapter a setting names. A "sim:" prefix selects the file-backed simulator for
 * the rest of the string, and any other non-empty setting is used as an I2C bus device path.
 */
#include "eeprom/At24c64Adapter.h"

#include "eeprom/I2cEeprom.h"
#include "eeprom/SimulatedEeprom.h"

#include "core/Errors.h"

namespace tkm {

std::unique_ptr<At24c64Adapter> openAt24c64(const std::string& setting) {
    constexpr std::string_view simPrefix = "sim:";
    // The prefix is tested before the empty check, so "sim:" alone is reported as a missing
    // simulator file rather than a missing adapter.
    if (setting.starts_with(simPrefix)) {
        const std::string file = setting.substr(simPrefix.size());
        if (file.empty())
            throw AppError("Не указан файл эмулятора AT24C64");
        return std::make_unique<SimulatedEeprom>(file);
    }
    if (setting.empty())
        throw AppError("Не указан адаптер AT24C64");
    return std::make_unique<I2cEeprom>(setting);
}

} // namespace tkm
