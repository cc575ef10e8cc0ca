// The KS700 panel's memory: a flat layout whose settings are each followed by a group check,
// per-flat door codes and enable bits, and a table of 768 key records.

#include "checksums/Checksums.h"
#include "image/ControlTables.h"
#include "image/Glyphs.h"
#include "image/ImageCodec.h"
#include "image/LayoutHelpers.h"

#include <algorithm>

namespace tkm {

using namespace geometry;
using namespace layout;

namespace {

// Byte offsets in the image. The code's check follows its last digit, so five digits put it at 19;
// a sixth would land on CodeCount at 20. Bytes 2..29 are mirrored at 63..90.
enum : std::size_t {
    VersionByte = 1,
    EngineerPassword = 2, // four digits, then their check
    SystemPassword = 7,
    CodeTick = 12,
    CodeDigits = 14, // n digits, then their check
    CodeCount = Ks700CodeDigitCount,
    IndividualMode = 24,
    DoorTime = 26,
    RingBack = 28,
    SettingsCopySource = 2,
    SettingsCopyTarget = 63,
    SettingsCopySize = 28,
    SerialNumber = 121,
};

constexpr std::size_t SerialLength = 5;

uint8_t check(const uint8_t* bytes, int count) {
    return groupChecksum(bytes, count);
}

// A setting byte followed by its check.
void putChecked(ByteImage& image, std::size_t offset, uint8_t value) {
    image[offset] = value;
    image[offset + 1] = check(&image[offset], 1);
}

// Each byte is written as its decimal number, so a byte over 9 adds two or three characters: {1,
// 12} gives "112".
std::string decimalBytes(const uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += std::to_string(bytes[i]);
    return text;
}

// Four digit bytes, most significant first, from a password text (0 when it is no number).
void putPassword(ByteImage& image, std::size_t offset, const std::string& text) {
    uint32_t value = parseDecimal(text).value_or(0);
    // Digits are taken from the right: 12345 writes 2, 3, 4, 5 at offset..offset+3, so only the
    // low four digits are kept.
    for (std::size_t i = 4; i-- > 0; value /= 10)
        image[offset + i] = static_cast<uint8_t>(value % 10);
    image[offset + 4] = check(&image[offset], 4);
}

uint8_t* keyRecord(ByteImage& image, int k) {
    return image.data() + Ks700KeyBase + Ks700KeySize * static_cast<std::size_t>(k);
}
const uint8_t* keyRecord(const ByteImage& image, int k) {
    return image.data() + Ks700KeyBase + Ks700KeySize * static_cast<std::size_t>(k);
}

// The ROM code as one 64-bit number: CRC byte, serial from the top, family code.
std::string keyText(const uint8_t* record) {
    // CRC first, then bytes 8 down to 2, so the family code (byte 2) ends the text.
    std::string text = hexText(record[0], 2);
    for (std::size_t i = 8; i >= 2; --i)
        text += hexText(record[i], 2);
    return text;
}

void storeKey(uint8_t* record, int n, const std::string& key) {
    // Both counts must be 16, so a text with any non-ASCII character is refused.
    if (key.size() != 16 || charCount(key) != 16)
        throw StoreError("Некорректная длина ключа", StoreTarget::keysPage());
    auto pair = [&](std::size_t i) {
        return static_cast<uint8_t>(
            hexOrRefuse(std::string_view(key).substr(2 * i, 2), StoreTarget::keysPage()));
    };
    record[1] = static_cast<uint8_t>(n);
    record[0] = pair(0);
    for (std::size_t i = 1; i <= 6; ++i)
        record[9 - i] = pair(i);
    record[2] = pair(7);
    // The CRC-8 of the family code and serial (bytes 2..8) must equal the CRC pair typed first;
    // the message shows the computed value.
    const auto crc = static_cast<uint8_t>(oneWireCrc(std::span(record + 2, 7), 0, Crc8));
    if (crc != record[0])
        throw StoreError("Некорректная CRC ключа " + hexText(crc, 2), StoreTarget::keysPage());
}

std::size_t flatEnableByte(int n) {
    // Flat 10 uses Ks700FlatEnableBase + 1, bit 1 << 1; a set bit means the flat is switched on.
    return Ks700FlatEnableBase + static_cast<std::size_t>(n - 1) / 8;
}
uint8_t flatEnableBit(int n) {
    return static_cast<uint8_t>(1 << ((n - 1) % 8));
}

} // namespace

EditorContents loadKs700Image(std::span<const uint8_t> image) {
    const ByteImage m = editableCopy(image);
    EditorContents contents;
    contents.caption =
        "Редактирование параметров КС700НР70 версии " + std::to_string(m[VersionByte]);
    Ks700Edit edit;
    auto& s = edit.settings;
    s.engineerPassword = decimalBytes(&m[EngineerPassword], 4);
    s.systemPassword = decimalBytes(&m[SystemPassword], 4);
    const uint8_t digits = m[CodeCount];
    // Six digits still load, though a store accepts at most five.
    if (digits > Ks700MaxLoadableCodeDigits)
        throw AppError("Некорректное число цифр общего кода открывания = " +
                       std::to_string(digits));
    s.commonOpenCode = decimalBytes(&m[CodeDigits], digits);
    s.commonOpenCodeEnabled = m[CodeTick] != 0;
    // Modes 0..2 are shown; any other value leaves the mode empty and adds a warning, and the
    // store keeps such a byte as it was.
    if (m[IndividualMode] <= 2)
        s.individualCodeMode = m[IndividualMode];
    else
        contents.warnings.push_back({"Ошибка формата", ""});
    s.lockTime = m[DoorTime];
    s.flatCallbackEnabled = m[RingBack] != 0;
    s.serialNumber = glyphDecodeText(&m[SerialNumber], SerialLength);
    // The serial is read-only only when all five glyphs decode.
    edit.serialNumberReadOnly = charCount(s.serialNumber) == SerialLength;

    edit.flats.reserve(Ks700Flats);
    for (int n = 1; n <= Ks700Flats; ++n) {
        std::string code =
            hexText(readU16(&m[Ks700FlatCodeBase + 2 * static_cast<std::size_t>(n - 1)]), 4);
        // A code is its BCD bytes as four hexadecimal digits; a code with a non-decimal nibble,
        // such as all ones, shows as empty.
        if (!isDecimalDigits(code))
            code.clear();
        const bool enabled = m[flatEnableByte(n)] & flatEnableBit(n);
        edit.flats.push_back({n, !enabled, std::move(code)});
    }

    edit.keys.reserve(Ks700KeyRecords);
    for (int k = 0; k < Ks700KeyRecords; ++k) {
        const uint8_t* record = keyRecord(m, k);
        // A free record gives an empty row, so the table always has 768 rows in record order.
        if (record[1] == Ks700FreeRecord) {
            edit.keys.push_back({});
        } else {
            edit.keys.push_back({keyText(record), record[1], std::nullopt});
            ++contents.keyCount;
        }
    }
    contents.edit = std::move(edit);
    return contents;
}

ByteImage storeKs700Image(std::span<const uint8_t> workingCopy, const Ks700Edit& edit) {
    ByteImage m = editableCopy(workingCopy);
    const auto& s = edit.settings;
    checkControlValues(s, ks700Controls());

    // Fewer than five characters are refused; a non-ASCII character leaves that serial byte as it
    // was.
    if (charCount(s.serialNumber) < SerialLength)
        throw StoreError("Некорректный Серийный номер", StoreTarget::none());
    for (std::size_t i = 0; i < SerialLength; ++i) {
        const std::string_view c = charSlice(s.serialNumber, i, 1);
        if (c.size() == 1) // characters outside ASCII have no glyph
            glyphEncode(c[0], m[SerialNumber + i]);
    }

    putPassword(m, EngineerPassword, s.engineerPassword);
    putPassword(m, SystemPassword, s.systemPassword);

    const std::size_t digits = s.commonOpenCode.size(); // digits only, checked above
    // Three to five digits are stored: with four, the count goes to 20 with its check at 21, the
    // digits to 14..17 and their check to 18.
    if (digits < 3)
        throw StoreError("Короткий пароль", StoreTarget::at("cxMaskEditPassCRC"));
    // The check of a sixth digit would overwrite the digit count.
    if (digits > Ks700MaxCodeDigits)
        throw StoreError("Длинный пароль", StoreTarget::at("cxMaskEditPassCRC"));
    putChecked(m, CodeCount, static_cast<uint8_t>(digits));
    for (std::size_t i = 0; i < digits; ++i)
        m[CodeDigits + i] = static_cast<uint8_t>(s.commonOpenCode[i] - '0');
    m[CodeDigits + digits] = check(&m[CodeDigits], static_cast<int>(digits));

    putChecked(m, CodeTick, s.commonOpenCodeEnabled ? 1 : 0);
    // A mode the image did not hold stays as it was.
    if (s.individualCodeMode)
        putChecked(m, IndividualMode, static_cast<uint8_t>(*s.individualCodeMode));
    putChecked(m, DoorTime, static_cast<uint8_t>(s.lockTime));
    putChecked(m, RingBack, s.flatCallbackEnabled ? 1 : 0);

    // Both checks run before any key record is written.
    for (const auto& key : edit.keys)
        if (key.flat && (*key.flat < 1 || *key.flat > Ks700Flats))
            throw StoreError("Плохой номер квартиры", StoreTarget::keysPage());
    for (const auto& key : edit.keys)
        if (!key.flat && !key.key.empty())
            throw StoreError("Нет номера квартиры", StoreTarget::keysPage());

    // Key rows of each flat in table order; rows without a flat hold no key (checked above).
    std::vector<std::vector<const KeyRow*>> keysOfFlat(Ks700Flats + 1);
    for (const auto& key : edit.keys)
        if (key.flat)
            keysOfFlat[static_cast<std::size_t>(*key.flat)].push_back(&key);

    // Records are packed from 0, flat by flat in the order of edit.flats and each flat's keys in
    // table order, so a store can reorder the key records.
    int last = -1; // the last key record written
    for (const auto& flat : edit.flats) {
        const int n = flat.number;
        if (n < 1 || n > Ks700Flats)
            throw StoreError("Некорректный номер квартиры", StoreTarget::flatsPage());
        uint16_t code = 0xFFFF;
        if (!flat.code.empty()) {
            // At most four decimal digits; the same text is then read as hexadecimal so each digit
            // becomes one BCD nibble, "0123" giving 0x0123. An empty code stores all ones, which
            // loads back as empty.
            const auto value = flat.code.size() <= 4 ? parseDecimal(flat.code) : std::nullopt;
            if (!value || *value > 9999)
                throw StoreError("Некорректный индивидуальный код открывания",
                                 StoreTarget::flatsPage());
            code = static_cast<uint16_t>(*parseHex(flat.code)); // each digit one BCD digit
        }
        writeLE(&m[Ks700FlatCodeBase + 2 * static_cast<std::size_t>(n - 1)], code, 2);
        uint8_t& enable = m[flatEnableByte(n)];
        enable = static_cast<uint8_t>(flat.switchedOff ? enable & ~flatEnableBit(n)
                                                       : enable | flatEnableBit(n));
        for (const KeyRow* key : keysOfFlat[static_cast<std::size_t>(n)]) {
            // A 769th key would run past the last record.
            if (last == Ks700KeyRecords - 1)
                throw StoreError("Слишком много ключей", StoreTarget::keysPage());
            storeKey(keyRecord(m, ++last), n, key->key);
        }
    }
    for (int k = last + 1; k < Ks700KeyRecords; ++k)
        std::fill_n(keyRecord(m, k), 3, Ks700FreeRecord);

    // Mirrored last, so the copy at 63..90 holds every setting and check written above.
    std::copy_n(&m[SettingsCopySource], SettingsCopySize, &m[SettingsCopyTarget]);
    return m;
}

} // namespace tkm
