#pragma once
// The devices the emulator knows and which of them sit on the reader. Memory devices keep
// their contents in files: loaded at start, saved on request and whenever the host lets go
// of the port. Text commands (one a line) touch and lift devices while the emulator runs.

#include "links/sim/SimulatedLine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tkm::emu {

// A ROM id as the reader shows it: 16 hexadecimal digits, CRC byte first, family code last.
std::optional<uint64_t> parseRomIdText(std::string_view text);
std::string romIdText(uint64_t romId);

// Default ids of the memory devices.
uint64_t defaultDs1996Id();
uint64_t defaultDs1977Id();

class DeviceRack {
  public:
    explicit DeviceRack(sim::SimulatedLine& line) : line_(line) {}

    // Throw std::runtime_error when the file cannot be read or is too large for the device.
    // A file that does not exist yet starts as erased memory and is created on saving.
    void addDS1996(const std::string& file, uint64_t romId = defaultDs1996Id());
    void addDS1977(const std::string& file, uint64_t romId = defaultDs1977Id());
    void addKey(uint64_t romId);
    // Whether the memory devices, those known and those added later, follow the overdrive ROM
    // commands (a reader or probe that cannot keep overdrive timing); plain keys never do.
    void setOverdriveCapable(bool capable);

    // Puts the device on the reader; unless `alongside`, whatever was there is lifted first
    // (a reader holds one iButton at a time). An unknown id becomes a new plain key.
    void touch(uint64_t romId, bool alongside = false);
    // Lifts the device, or every device when none is named. False when it was not there.
    bool remove(std::optional<uint64_t> romId = std::nullopt);

    // Writes every memory file; returns the problems, one line each.
    std::vector<std::string> saveAll() const;

    // Carries out one command line and returns the reply (possibly several lines).
    std::string execute(std::string_view commandLine);
    static const char* help();

  private:
    struct Known {
        std::shared_ptr<sim::SimulatedDevice> device;
        std::string file;          // empty for plain keys
        std::size_t fileLength{0}; // bytes written back to the file
        std::function<const std::vector<uint8_t>&()> memory;
    };

    Known* find(uint64_t romId);
    std::string list() const;
    static std::vector<uint8_t> load(const std::string& file, std::size_t limit);

    sim::SimulatedLine& line_;
    std::vector<Known> known_;
    bool overdriveCapable_ = true;
};

} // namespace tkm::emu
