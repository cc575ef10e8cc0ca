#pragma once
// Call-panel firmware files and the DS1996 images that carry firmware or flat flags to a panel.

#include "image/ImageGeometry.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tkm {

// A firmware file that passed the read checks, its identification bytes unmasked.
struct FirmwareFile {
    std::array<uint8_t, geometry::FirmwareFileSize> bytes{};
    bool unscrambled = false;
};

// Checks and unmasks the bytes of a firmware file. Raises AppError "Ошибка чтения файла" (not
// exactly 8192 bytes), "Неизвестный формат файла" (format mark not 1) or "Неверна контрольная
// сумма", in this order.
FirmwareFile readFirmwareFile(std::span<const uint8_t> file);

// The four-character identifier of the panels the firmware is made for.
std::string firmwareIdentifier(const FirmwareFile& firmware);

// Raises AppError "Прошивка не подходит к этому типу устройств" unless the firmware fits a
// panel whose program code is `programCode`.
void checkFirmwareFitsPanel(const FirmwareFile& firmware, std::string_view programCode);

// The payload scrambler: XORs bytes 28..8191 with the stream of the 13-byte register seeded from
// bytes 8..20. Applying it twice restores the bytes.
void scrambleFirmwarePayload(std::span<uint8_t, geometry::FirmwareFileSize> bytes);

// Unscrambles the payload once (no effect when already done).
void unscrambleFirmware(FirmwareFile& firmware);

// The program code identifier of the new firmware, in the order of the panel's payload bytes
// 5..9. Needs an unscrambled firmware.
std::array<uint8_t, 5> newProgramIdentifier(const FirmwareFile& firmware);

// The program code the editor shows once the new identifier is in a panel's image ("HU41A").
// Needs an unscrambled firmware.
std::string newProgramCode(const FirmwareFile& firmware);

// The DS1996 image that carries the firmware: a header page with the panel's registration
// number and product code (from `callPanelImage`, the panel's image as loaded) and the 255
// program blocks. Needs an unscrambled firmware.
ByteImage buildFirmwareImage(const FirmwareFile& firmware, std::span<const uint8_t> callPanelImage);

// One flat of the flag image: its call code and PF020.
struct FlagEntry {
    int callCode = 0;
    bool pf020 = false;
};

// The DS1996 image with the call codes and PF020 flags of the flats, in the given order.
// Raises AppError when the entries do not fit the payload.
ByteImage buildFlagImage(std::span<const uint8_t> callPanelImage, std::span<const FlagEntry> flats);

} // namespace tkm
