// The KBX door controller's key table: a header page and 255 pages of 7 keys, each page closed
// by the 1-Wire CRC-8 of its first 31 bytes.

#include "checksums/Checksums.h"
#include "image/ControlTables.h"
#include "image/ImageCodec.h"
#include "image/LayoutHelpers.h"

namespace tkm {

using namespace geometry;
using namespace layout;

namespace {

// The text of an all-ones slot, which loads as an empty row.
constexpr const char* EmptyKey = "FFFFFFFF";

uint8_t pageCrc(const uint8_t* page) {
    return static_cast<uint8_t>(oneWireCrc(std::span(page, PageDataSize), 0, Crc8));
}

// `i` runs 0..3 in the loops below, picking masterKey1..masterKey4.
std::string* masterKey(KbxSettings& s, int i) {
    std::string* keys[] = {&s.masterKey1, &s.masterKey2, &s.masterKey3, &s.masterKey4};
    return keys[i];
}
bool* masterTick(KbxSettings& s, int i) {
    bool* ticks[] = {&s.masterKey1Enabled, &s.masterKey2Enabled, &s.masterKey3Enabled,
                     &s.masterKey4Enabled};
    return ticks[i];
}

// The slot text a key row stores, by the length of its text.
std::string slotText(const std::string& key) {
    // Six- and eight-digit keys are kept as typed; from a 16-digit ROM code characters 6..13 are
    // taken, so "AABBCCDDEEFF0011" stores "DDEEFF00". Any other length refuses the store.
    switch (charCount(key)) {
    case 0:
        return EmptyKey;
    case 6:
    case 8:
        return key;
    case 16: // a whole ROM code: the low four bytes of the serial number
        return std::string(charSlice(key, 6, 8));
    default:
        throw StoreError("Плохая длина ключа", StoreTarget::keysPage());
    }
}

} // namespace

EditorContents loadKbxImage(std::span<const uint8_t> image) {
    const ByteImage copy = editableCopy(image);
    const uint8_t* header = copy.data();
    EditorContents contents;
    contents.caption = "Редактирование параметров БЭКУ\\KBX";
    KbxEdit edit;
    auto& s = edit.settings;
    // Any command byte of 2 or more shows as 2.
    s.command = header[0] >= 2 ? 2 : header[0];
    s.password = hexText(readU32(header + 2), 8);
    for (int i = 0; i < 4; ++i) {
        *masterKey(s, i) = hexText(readU32(header + 6 + 4 * i), 8);
        *masterTick(s, i) = (header[22] >> i & 1) == 0;
    }
    s.lockTime = header[23];
    s.ds1996IsMasterKey = header[24] & 1;
    s.manualKeyAddingDisabled = header[24] & 2;
    s.writeWithoutPasswordCheck = header[24] & 4;
    s.keyDigits = header[24] & 8 ? 3 : 4;

    edit.keys.reserve(KbxKeySlots);
    for (std::size_t p = 1; p < PageCount; ++p) {
        const uint8_t* page = copy.data() + PageSize * p;
        for (int slot = 0; slot < KbxKeysPerPage; ++slot) {
            std::string key = hexText(readU32(page + 2 + 4 * slot), 8);
            // A slot is empty when its bit in page byte 0 is set or it holds all ones; every slot
            // still yields a row, so the table always has 1785 rows and keyCount counts only
            // filled ones.
            if (key == EmptyKey || (page[0] >> slot & 1))
                key.clear();
            else
                ++contents.keyCount;
            edit.keys.push_back({std::move(key), std::nullopt, std::nullopt});
        }
    }
    contents.edit = std::move(edit);
    return contents;
}

ByteImage storeKbxImage(std::span<const uint8_t> workingCopy, const KbxEdit& edit) {
    ByteImage out = editableCopy(workingCopy);
    const auto& s = edit.settings;
    // Control values are checked before any byte is written, so a bad value fails ahead of the key
    // table.
    checkControlValues(s, kbxControls());
    uint8_t* header = out.data();

    header[0] = static_cast<uint8_t>(s.command);
    writeLE(header + 2, hexOrRefuse(s.password, StoreTarget::at("cxMaskEditPass")), 4);
    const std::string* keys[] = {&s.masterKey1, &s.masterKey2, &s.masterKey3, &s.masterKey4};
    const bool ticks[] = {s.masterKey1Enabled, s.masterKey2Enabled, s.masterKey3Enabled,
                          s.masterKey4Enabled};
    // Bits 4..7 of byte 22 are carried over; bits 0..3 are rebuilt, set for each master key that
    // is not ticked.
    uint8_t masterBits = header[22] & 0xF0;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "cxMaskEdit" + std::to_string(i + 1);
        writeLE(header + 6 + 4 * i, hexOrRefuse(*keys[i], StoreTarget::at(name)), 4);
        if (!ticks[i])
            masterBits |= static_cast<uint8_t>(1 << i);
    }
    header[22] = masterBits;
    header[23] = static_cast<uint8_t>(s.lockTime);
    // The high nibble of byte 24 is carried over from the working copy.
    header[24] = static_cast<uint8_t>(
        (header[24] & 0xF0) | (s.ds1996IsMasterKey ? 1 : 0) | (s.manualKeyAddingDisabled ? 2 : 0) |
        (s.writeWithoutPasswordCheck ? 4 : 0) | (s.keyDigits == 3 ? 8 : 0));
    // The header's CRC is written after its last change.
    header[31] = pageCrc(header);

    // The rows are the slots in page order; a table of another size cannot be walked.
    if (edit.keys.size() != static_cast<std::size_t>(KbxKeySlots))
        throw StoreError("Таблица ключей должна содержать " + std::to_string(KbxKeySlots) +
                             " строк",
                         StoreTarget::keysPage());
    auto row = edit.keys.begin();
    for (std::size_t p = 1; p < PageCount; ++p) {
        uint8_t* page = out.data() + PageSize * p;
        uint8_t emptyMask = 0;
        for (int slot = 0; slot < KbxKeysPerPage; ++slot, ++row) {
            const std::string text = slotText(row->key);
            const uint32_t value = hexOrRefuse(text, StoreTarget::keysPage());
            // An empty row writes all ones and sets its empty bit; a typed key that converts to
            // all ones would read back as empty, so it is refused at its own cell instead.
            if (row->key.empty())
                emptyMask |= static_cast<uint8_t>(1 << slot);
            else if (value == KbxFreeSlot)
                throw StoreError(
                    "Такой ключ не запишется в контроллер",
                    StoreTarget::keyCell(static_cast<std::size_t>(row - edit.keys.begin()),
                                         KeyColumns[0]));
            writeLE(page + 2 + 4 * slot, value, 4);
        }
        // Bit 7 of the page's first byte is carried over; bits 0..6 are the empty mask built
        // above.
        page[0] = static_cast<uint8_t>((page[0] & 0x80) | emptyMask);
        // The CRC goes in after the slots and the mask, as it covers bytes 0..30.
        page[31] = pageCrc(page);
    }
    return out;
}

} // namespace tkm
