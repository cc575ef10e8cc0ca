// Reads arbitrary bytes as a firmware file; then repairs the format mark and checksum of the
// same bytes so that the identifier check, the unscrambler and the DS1996 images run on them.

#include "core/Errors.h"
#include "image/Firmware.h"
#include "image/ImageFactory.h"

#include <algorithm>
#include <vector>

using namespace tkm;

namespace {

uint32_t word(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

void useFirmware(std::span<const uint8_t> file, std::span<const uint8_t> rest) {
    FirmwareFile firmware;
    try {
        firmware = ReadFirmwareFile(file);
    } catch (const AppError&) {
        return;
    }
    const ByteImage panel = NewCallPanelImage(4, "HU333");
    try {
        CheckFirmwareFitsPanel(firmware, FirmwareIdentifier(firmware) + "3");
        CheckFirmwareFitsPanel(firmware, "HU40_");
    } catch (const AppError&) {
    }
    UnscrambleFirmware(firmware);
    NewProgramIdentifier(firmware);
    BuildFirmwareImage(firmware, panel);
    std::vector<FlagEntry> flats;
    for (std::size_t i = 0; i + 4 < rest.size() && flats.size() < 2000; i += 5)
        flats.push_back({static_cast<int>(word(&rest[i])), (rest[i + 4] & 1) != 0});
    try {
        BuildFlagImage(panel, flats);
    } catch (const AppError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    useFirmware(bytes, {});

    std::vector<uint8_t> repaired(8192, 0);
    std::copy_n(data, std::min(size, repaired.size()), repaired.begin());
    repaired[0] = 1, repaired[1] = repaired[2] = repaired[3] = 0;
    uint32_t sum = 0;
    for (std::size_t offset = 8; offset < repaired.size(); offset += 4)
        sum ^= word(&repaired[offset]);
    for (int i = 0; i < 4; ++i)
        repaired[4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
    useFirmware(repaired, bytes);
    return 0;
}
