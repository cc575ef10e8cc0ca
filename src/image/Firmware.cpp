/*
 * Reads and checks call-panel firmware files and builds the DS1996 images that carry firmware or
 * flat flags. readFirmwareFile checks length, format mark and checksum, then unmasks the
 * identifier bytes. unscrambleFirmware must run before newProgramIdentifier, newProgramCode or
 * buildFirmwareImage, which require the unscrambled flag. Both image builders read only the
 * leading header bytes of the panel's loaded image.
 */
#include "image/Firmware.h"

#include "checksums/Checksums.h"
#include "core/Errors.h"
#include "image/Glyphs.h"
#include "image/Pages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tkm {

using namespace geometry;

namespace {

enum : std::size_t {
    FormatMark = 0,
    Checksum = 4,
    Seed = 8,
    SeedSize = 13,
    MaskedId = 21,
    MaskedIdSize = 7,
    NewIdentifier = 31,
};

constexpr uint32_t FirmwareFormat = 1;
constexpr uint8_t HeaderMarkMk513 = 0x7F;
constexpr uint8_t HeaderMarkOther = 0x7A;
constexpr int Mk513 = 4;
constexpr std::size_t HeaderFields = 5; // registration number and product code

// Little-endian: p[0] is the low byte.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

ByteImage panelImageOrRefuse(std::span<const uint8_t> image) {
    require(image.size() == ImageSize, "Firmware");
    return ByteImage(image.begin(), image.end());
}

} // namespace

FirmwareFile readFirmwareFile(std::span<const uint8_t> file) {
    if (file.size() != FirmwareFileSize)
        throw AppError("Ошибка чтения файла");
    FirmwareFile firmware;
    std::copy(file.begin(), file.end(), firmware.bytes.begin());
    const uint8_t* b = firmware.bytes.data();
    if (readU32(b + FormatMark) != FirmwareFormat)
        throw AppError("Неизвестный формат файла");
    // The stored checksum XORed with every 32-bit word from the seed to the end gives zero only
    // when it equals the XOR of those words.
    uint32_t sum = readU32(b + Checksum);
    for (std::size_t offset = Seed; offset < FirmwareFileSize; offset += 4)
        sum ^= readU32(b + offset);
    if (sum != 0)
        throw AppError("Неверна контрольная сумма");
    // The seven identifier bytes 21..27 are unmasked with seed bytes 8..14; the seed itself stays
    // as read, which the scrambler relies on.
    for (std::size_t i = 0; i < MaskedIdSize; ++i)
        firmware.bytes[MaskedId + i] ^= firmware.bytes[Seed + i];
    return firmware;
}

std::string firmwareIdentifier(const FirmwareFile& firmware) {
    std::string id;
    // Bytes 24 down to 21, so the last stored byte becomes the first character.
    for (std::size_t i = MaskedId + 4; i-- > MaskedId;)
        id += glyphDecode(firmware.bytes[i]);
    return id;
}

void checkFirmwareFitsPanel(const FirmwareFile& firmware, std::string_view programCode) {
    const std::string f = firmwareIdentifier(firmware);
    const std::string d(programCode.substr(0, 4));
    // A newer firmware of the 41 line also serves panels of the 40 line.
    if (f != d && f + d != "HU40Hu41" && f + d != "HU41HU40")
        throw AppError("Прошивка не подходит к этому типу устройств");
}

void scrambleFirmwarePayload(std::span<uint8_t, FirmwareFileSize> bytes) {
    std::array<uint8_t, SeedSize> r{};
    std::copy_n(bytes.begin() + Seed, SeedSize, r.begin());
    // Each step takes r[0] XOR r[10] as the key byte, shifts the register left and feeds the key
    // in at the end. The stream depends only on the seed, which lies before the payload and is not
    // changed here, so a second pass undoes the first.
    for (std::size_t i = FirmwarePayloadOffset; i < FirmwareFileSize; ++i) {
        const uint8_t k = r[0] ^ r[10];
        std::copy(r.begin() + 1, r.end(), r.begin());
        r[SeedSize - 1] = k;
        bytes[i] ^= k;
    }
}

void unscrambleFirmware(FirmwareFile& firmware) {
    // The flag keeps a second call from scrambling the payload again.
    if (firmware.unscrambled)
        return;
    scrambleFirmwarePayload(firmware.bytes);
    firmware.unscrambled = true;
}

std::array<uint8_t, 5> newProgramIdentifier(const FirmwareFile& firmware) {
    require(firmware.unscrambled, "Firmware");
    std::array<uint8_t, 5> id{};
    std::copy_n(firmware.bytes.begin() + NewIdentifier, id.size(), id.begin());
    return id;
}

std::string newProgramCode(const FirmwareFile& firmware) {
    const auto id = newProgramIdentifier(firmware);
    // The panel's payload holds the code right to left.
    std::string code;
    std::for_each(id.rbegin(), id.rend(), [&code](uint8_t glyph) { code += glyphDecode(glyph); });
    return code;
}

ByteImage buildFirmwareImage(const FirmwareFile& firmware,
                             std::span<const uint8_t> callPanelImage) {
    require(firmware.unscrambled, "Firmware");
    const ByteImage panel = panelImageOrRefuse(callPanelImage);
    ByteImage image(ImageSize, 0xFF);
    // Payload bytes 0..4 of the panel lie in its page 0 at the same offsets.
    std::copy_n(panel.begin(), HeaderFields, image.begin());
    // Byte 5 carries one of two marks, chosen by whether product code byte 4 is that of MK513.
    image[HeaderFields] = panel[4] == Mk513 ? HeaderMarkMk513 : HeaderMarkOther;
    // Block n fills the data part of page n with the n-th PageDataSize slice of the payload; page
    // 0 keeps the header and the other bytes stay 0xFF until checksums are set.
    for (std::size_t block = 1; block <= FirmwareBlocks; ++block)
        std::memcpy(image.data() + PageSize * block,
                    firmware.bytes.data() + FirmwarePayloadOffset + PageDataSize * (block - 1),
                    PageDataSize);
    setRecordChecksums(image);
    return image;
}

ByteImage buildFlagImage(std::span<const uint8_t> callPanelImage,
                         std::span<const FlagEntry> flats) {
    const ByteImage panel = panelImageOrRefuse(callPanelImage);
    constexpr std::size_t entriesStart = 10, entrySize = 4, endMarkSize = 2;
    // Entries start at byte 10 and are followed by a two-byte end mark, so at most (PayloadSize -
    // 12) / 4 entries fit; checking first keeps the end mark inside the payload.
    if (flats.size() > (PayloadSize - entriesStart - endMarkSize) / entrySize)
        throw AppError("Слишком много квартир для записи флагов");
    ByteImage image(ImageSize, 0);
    std::copy_n(panel.begin(), 8, image.begin());
    image[8] = 0x71;
    image[9] = 0x7F;
    std::size_t at = entriesStart;
    for (const FlagEntry& flat : flats) {
        // Four decimal digits of the call code; a negative code (no call) by its magnitude.
        const auto code = static_cast<unsigned>(std::llabs(flat.callCode) % 10000);
        // Packed as BCD, low digits first: 1234 becomes bytes 0x34, 0x12; -5 becomes 0x05, 0x00;
        // 12345 keeps only 2345.
        image[at] = static_cast<uint8_t>(code % 10 | (code / 10 % 10) << 4);
        image[at + 1] = static_cast<uint8_t>(code / 100 % 10 | (code / 1000 % 10) << 4);
        image[at + 2] = 0x80;
        image[at + 3] = flat.pf020 ? 0x80 : 0x00;
        at += entrySize;
    }
    image[at] = 0xFF;
    image[at + 1] = 0xFF;
    // Runs last, once the payload including the end mark is complete.
    pagesFromPayload(image);
    return image;
}

} // namespace tkm
