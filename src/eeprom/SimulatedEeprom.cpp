#include "eeprom/SimulatedEeprom.h"

#include "core/Errors.h"

namespace tkm {

namespace {
constexpr int Failed = -1;
}

SimulatedEeprom::SimulatedEeprom(std::string path) : path_(std::move(path)) {
    memory_.fill(0xFF); // erased
    {
        std::ifstream existing(path_, std::ios::binary);
        if (existing) {
            existing.read(reinterpret_cast<char*>(memory_.data()), memory_.size());
            if (existing.bad())
                throw AppError("Не удаётся прочитать файл EEPROM " + path_);
        }
    }
    // Rewrite the file whole, so a short or new file holds all 8192 bytes from now on.
    file_.open(path_, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    file_.write(reinterpret_cast<const char*>(memory_.data()), memory_.size());
    file_.flush();
    if (!file_)
        throw AppError("Не удаётся записать файл EEPROM " + path_);
}

int SimulatedEeprom::readByte(uint16_t address, uint8_t* byte) {
    if (address >= At24c64Size || byte == nullptr)
        return Failed;
    *byte = memory_[address];
    return 0;
}

int SimulatedEeprom::writeByte(uint16_t address, uint8_t data) {
    if (address >= At24c64Size)
        return Failed;
    if (writesLeft_) {
        if (*writesLeft_ == 0)
            return Failed;
        --*writesLeft_;
    }
    file_.seekp(address);
    file_.put(static_cast<char>(data));
    file_.flush();
    if (!file_)
        return Failed;
    memory_[address] = data;
    return 0;
}

} // namespace tkm
