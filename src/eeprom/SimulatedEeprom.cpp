/*
 * Backs the simulated chip with an in-memory array mirrored to a file. The constructor loads the
 * file, reads are served from memory, and each accepted write goes to the file before memory, so a
 * failed file write leaves memory unchanged. An optional countdown makes later writes fail.
 */
#include "eeprom/SimulatedEeprom.h"

#include "core/AtomicFile.h"
#include "core/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tkm {

namespace {
constexpr int Failed = -1;
}

SimulatedEeprom::SimulatedEeprom(std::string path) : path_(std::move(path)) {
    memory_.fill(0xFF); // erased
    std::ifstream existing(path_, std::ios::binary);
    // A missing file leaves the memory erased and fileWhole_ false, so the first write creates the
    // file.
    if (!existing)
        return;
    existing.read(reinterpret_cast<char*>(memory_.data()), memory_.size());
    if (existing.bad())
        throw AppError("Не удаётся прочитать файл EEPROM " + path_);
    // Only a read that delivers all 8192 bytes counts as whole. A shorter file keeps 0xFF past its
    // end and is rewritten whole on the first write.
    fileWhole_ = static_cast<std::size_t>(existing.gcount()) == memory_.size();
}

SimulatedEeprom::~SimulatedEeprom() {
    if (fd_ >= 0)
        ::close(fd_);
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
    // One write is used up from the countdown before the file is touched, so it is spent even when
    // storing then fails.
    if (writesLeft_) {
        if (*writesLeft_ == 0)
            return Failed;
        --*writesLeft_;
    }
    if (!storeByte(address, data))
        return Failed;
    memory_[address] = data;
    return 0;
}

bool SimulatedEeprom::storeByte(uint16_t address, uint8_t data) {
    // The rewrite already holds the new byte. The pwrite below then writes that same byte again at
    // its offset.
    if (!fileWhole_) {
        auto whole = memory_;
        whole[address] = data;
        try {
            writeFileAtomically(path_, whole);
        } catch (const AppError&) {
            return false;
        }
        // This is set only after the atomic write succeeds, so a failed rewrite is tried again on
        // the next write.
        fileWhole_ = true;
    }
    if (fd_ < 0)
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    ssize_t written;
    // Retries only when a signal interrupts the call. Any other error, or a write of zero bytes,
    // returns false.
    while ((written = ::pwrite(fd_, &data, 1, address)) < 0 && errno == EINTR) {
    }
    return written == 1;
}

} // namespace tkm
