// The call panels' memory: a 7936-byte payload spread over 256 checked pages, with a settings
// header and one 26-byte record per flat.

#include "checksums/Checksums.h"
#include "core/Errors.h"
#include "image/CallCodes.h"
#include "image/ControlTables.h"
#include "image/Glyphs.h"
#include "image/ImageCodec.h"
#include "image/LayoutHelpers.h"
#include "image/Pages.h"
#include "image/ProgramCode.h"

#include <algorithm>

namespace tkm {

using namespace geometry;
using namespace layout;

namespace {

// Payload offsets of the header fields.
enum : std::size_t {
    // Bytes 0..3 hold the registration number. On load they split into six hex digits and the BCD
    // group in byte 3, and on store they are written back as one four-byte value.
    RegDigits = 0,
    RegGroup = 3,
    ProductCodeByte = 4,
    ProgramCodeFirst = 5, // five glyphs, written right to left
    DoorByte = 10,
    KeysByte = 11,
    FirstFlatWord = 12,
    CommonCodeDigits = 14,
    // Concierge and dispatcher are two-byte flat numbers, where 0 means none.
    ConciergeWord = 18,
    DispatcherWord = 20,
    // One PF060 bit per flat for models with pf060InTable, two flats per byte (see pf060Bit).
    Pf060Table = 44,
    LoudnessByte = 94,
    CommutatorByte = 95,
};

constexpr int MaxLoudness = 32;
constexpr int MaxFilterCode = 26;
constexpr int FilterCodeFallback = 22;
// Three 0xFF bytes mark a key slot with no key.
constexpr uint8_t EmptySlot[3] = {0xFF, 0xFF, 0xFF};
constexpr std::size_t Pf010Width = 5; // widths of the text columns of the flats table
constexpr std::size_t IndividualCodeWidth = 4;

// A hexadecimal text column of the flats table; the column holds at most `width` characters
// and its field in the image values up to `largest`.
uint32_t hexColumn(const std::string& text, std::size_t width, uint32_t largest, std::size_t row,
                   const char* column) {
    // Overlong text is reported as not hex, against the flats page rather than the cell.
    if (charCount(text) > width)
        notHex(text, StoreTarget::flatsPage());
    const uint32_t value = hexOrRefuse(text, StoreTarget::flatsPage());
    // With largest 0xFFFF the message shows four digits, and with 0xFFFFF it shows five.
    if (value > largest)
        throw StoreError("Значение " + text + " не помещается в поле: в нём не больше " +
                             hexText(largest, largest > 0xFFFF ? 5 : 4),
                         StoreTarget::flatCell(row, column), StoreError::Kind::Range);
    return value;
}

uint8_t* flatRecord(ByteImage& payload, int n) {
    // Flats are numbered from 1, so flat 1 starts at CallPanelFlatBase. There is no bounds check
    // here, so callers keep n within 1..model.flats.
    return payload.data() + CallPanelFlatBase + CallPanelFlatSize * static_cast<std::size_t>(n - 1);
}
const uint8_t* flatRecord(const ByteImage& payload, int n) {
    return payload.data() + CallPanelFlatBase + CallPanelFlatSize * static_cast<std::size_t>(n - 1);
}

// Byte and bit of flat n in the PF060 table.
std::pair<std::size_t, uint8_t> pf060Bit(int n) {
    // Odd flats use bit 0x80 and even flats bit 0x08 of the same byte. Flats 1 and 2 share byte
    // 44, and flat 3 uses byte 45.
    return {Pf060Table + static_cast<std::size_t>(n - 1) / 2, n % 2 ? 0x80 : 0x08};
}

// The two-digit group of the registration number, 0 when it is no BCD.
int bcdGroup(uint8_t value) {
    const int high = value >> 4, low = value & 0xF;
    // For example, 0x07 gives 7, 0x12 gives 12, and 0x1A gives 0.
    return high > 9 || low > 9 ? 0 : 10 * high + low;
}

const PanelModel& modelOrRefuse(uint8_t productCode) {
    // The product code byte must name a known model, because its flat count and layout flags shape
    // the rest of the parsing.
    const PanelModel* model = findPanelModel(productCode);
    if (!model)
        throw AppError("Неизвестный код изделия (" + hexText(productCode, 2) + ")");
    return *model;
}

ByteImage payloadOf(std::span<const uint8_t> image) {
    // The input span is left as it is. payloadFromPages turns the copy into the payload that the
    // offsets here index.
    ByteImage payload = editableCopy(image);
    payloadFromPages(payload);
    return payload;
}

void warnFlatNumber(std::vector<LoadWarning>& warnings, int value, int firstFlat, int flats,
                    const char* text) {
    // Zero means unset and never warns. For example, first flat 101 with 20 flats accepts
    // 101..120.
    if (value != 0 && (value < firstFlat || value > firstFlat + flats - 1))
        warnings.push_back({std::to_string(value), text});
}

// The 24-bit slot value a key row stores, by the length of its text. `row` is the row's
// position in the keys table.
uint32_t slotValue(const std::string& key, std::size_t row) {
    std::string_view text;
    // Lengths count characters. Six characters are the slot itself, eight keep their last six, and
    // sixteen take the six characters starting at the ninth.
    switch (charCount(key)) {
    case 0:
        return CallPanelFreeSlot;
    case 6:
        text = key;
        break;
    case 8:
        text = lastChars(key, 6);
        break;
    case 16: // a whole ROM code: the low three bytes of the serial number
        text = charSlice(key, 8, 6);
        break;
    default:
        throw StoreError("Плохая длина ключа", StoreTarget::keysPage());
    }
    const uint32_t value = hexOrRefuse(text, StoreTarget::keysPage());
    // Zero is reported against the keys page, and all ones against the row's own cell.
    if (value == 0)
        throw StoreError("Такой ключ не запишется в домофон", StoreTarget::keysPage());
    // All ones marks a free slot: such a key would read back as none.
    if (value == CallPanelFreeSlot)
        throw StoreError("Такой ключ не запишется в домофон",
                         StoreTarget::keyCell(row, KeyColumns[0]));
    return value;
}

// The key rows of each flat 1..N, in table order; every row's flat has been checked.
std::vector<std::vector<const KeyRow*>> keysByFlat(const std::vector<KeyRow>& keys, int flats) {
    std::vector<std::vector<const KeyRow*>> byFlat(static_cast<std::size_t>(flats) + 1);
    // Relies on every row's flat having been checked to lie in 1..flats. Index 0 stays empty.
    for (const auto& row : keys)
        byFlat[static_cast<std::size_t>(*row.flat)].push_back(&row);
    return byFlat;
}

void storeFlatKeys(uint8_t* record, const std::vector<const KeyRow*>& keys,
                   const KeyRow* firstRow) {
    // Keys fill the slots in table order from slot 0. Slot k sits at record byte 5 + 3k, after
    // PF010 (bytes 0..1), the flags (byte 2) and the individual code (bytes 3..4).
    int slot = 0;
    for (const KeyRow* row : keys) {
        if (slot == CallPanelKeysPerFlat)
            throw StoreError("Слишком много ключей на квартиру", StoreTarget::keysPage());
        writeLE(record + 5 + 3 * slot,
                slotValue(row->key, static_cast<std::size_t>(row - firstRow)), 3);
        ++slot;
    }
    // Slots left over are reset to empty, so keys removed in the editor also disappear from the
    // image.
    for (; slot < CallPanelKeysPerFlat; ++slot)
        std::copy(std::begin(EmptySlot), std::end(EmptySlot), record + 5 + 3 * slot);
}

} // namespace

EditorContents loadCallPanelImage(std::span<const uint8_t> image, int programVersion) {
    const ByteImage p = payloadOf(image);
    EditorContents contents;
    CallPanelEdit edit;
    auto& s = edit.settings;
    auto& warnings = contents.warnings;

    // The six digits come from bytes 0..2. The group is read separately from byte 3.
    const std::string regDigits = hexText(readU24(p.data() + RegDigits), 6);
    const int group = bcdGroup(p[RegGroup]);
    // Only a BCD group in 1..12 locks the registration number. Anything else leaves it editable
    // and adds a warning, but loading carries on.
    edit.regNumberReadOnly = group >= 1 && group <= 12;
    const PanelModel& model = modelOrRefuse(p[ProductCodeByte]);
    if (!edit.regNumberReadOnly)
        warnings.push_back({"Ошибка", "Некорректный серийный номер"});
    s.productCode = model.productCode;
    // The number is the product code, then the group from decimalText with width 2, then the six
    // hex digits.
    s.registrationNumber = std::to_string(model.productCode) + decimalText(group, 2) + regDigits;

    // Reads bytes 9 down to 5, so the glyph in byte 9 comes first in the text.
    for (std::size_t i = ProgramCodeFirst + 5; i-- > ProgramCodeFirst;)
        s.programCode += glyphDecode(p[i]);
    contents.caption =
        "Редактирование параметров " + std::string(model.name) + " версии " + s.programCode;
    const ProgramIdentification identification = identifyProgramCode(s.programCode, programVersion);
    contents.programVersion = programVersion;
    edit.enabled = identification.enabled;

    // In the door byte, the low nibble is the lock time and bits 4..7 are the four flags.
    const uint8_t door = p[DoorByte];
    s.panelSoundEnabled = door & 0x10;
    s.openDoorSoundDisabled = door & 0x20;
    s.individualCodeEnabled = door & 0x40;
    s.commonOpenCodeEnabled = door & 0x80;
    s.lockTime = door & 0x0F;
    if (s.lockTime < 1 || s.lockTime > 9)
        warnings.push_back({std::to_string(s.lockTime), "Некорректное время открывания замка"});

    s.walkThroughNumbering = p[KeysByte] & 2;
    s.autoAddKeysDisabled = p[KeysByte] & 4;
    // The top five bits hold a base-3 code: the Metacom digit first, then TM08, then Dallas. A
    // code above 26 is replaced by FilterCodeFallback.
    int filter = p[KeysByte] >> 3;
    if (filter > MaxFilterCode)
        filter = FilterCodeFallback;
    s.metacomFilter = filter % 3;
    s.tm08Filter = filter / 3 % 3;
    s.dallasFilter = filter / 9 % 3;

    int code = 0;
    std::string notes;
    // The digits are stored least significant first, so byte 17 is the thousands digit. A digit
    // above 9 is left out of the code and listed in the warning with its index.
    for (int i = 3; i >= 0; --i) {
        const uint8_t digit = p[CommonCodeDigits + static_cast<std::size_t>(i)];
        if (digit <= 9)
            code = code * 10 + digit;
        else
            notes.insert(0, "(#" + std::to_string(i) + ")=" + std::to_string(digit));
    }
    if (!notes.empty())
        warnings.push_back({notes, "Некорректный общий код открывания двери"});
    s.commonOpenCode = decimalText(code, 4);

    s.firstFlat = readU16(p.data() + FirstFlatWord);
    if (s.firstFlat < 1 || s.firstFlat > 1999)
        warnings.push_back(
            {std::to_string(s.firstFlat), "Некорректный номер первой квартиры в подъезде"});
    s.conciergeNumber = readU16(p.data() + ConciergeWord);
    warnFlatNumber(warnings, s.conciergeNumber, s.firstFlat, model.flats,
                   "Некорректный номер консьержа");
    s.dispatcherNumber = readU16(p.data() + DispatcherWord);
    warnFlatNumber(warnings, s.dispatcherNumber, s.firstFlat, model.flats,
                   "Некорректный номер диспетчера");
    // Loudness above 32 is clamped on load.
    s.loudness = std::min<int>(p[LoudnessByte], MaxLoudness);
    // Only the low nibble is the increment; storing keeps the high nibble as it was.
    s.commutatorAddressIncrement = p[CommutatorByte] & 0x0F;
    edit.firstFlatLabel = firstFlatLabel(s.productCode, s.walkThroughNumbering);

    edit.flats.reserve(static_cast<std::size_t>(model.flats));
    edit.keys.reserve(static_cast<std::size_t>(model.flats) * CallPanelKeysPerFlat);
    for (int n = 1; n <= model.flats; ++n) {
        const uint8_t* record = flatRecord(p, n);
        CallPanelFlat flat;
        flat.number = n;
        // In record byte 2, bits 7..4 are PF020..PF050. The low nibble holds either PF010's top
        // digit (pf060InTable) or, in bit 3, PF060.
        flat.PF020 = record[2] & 0x80;
        flat.PF030 = record[2] & 0x40;
        flat.PF040 = record[2] & 0x20;
        flat.PF050 = record[2] & 0x10;
        flat.individualCode = hexText(readU16(record + 3), 4);
        if (model.pf060InTable) {
            // Five hex digits: the record's 16-bit word plus the low nibble of byte 2 as bits
            // 16..19.
            flat.PF010 = hexText(readU16(record) | (record[2] & 0x0Fu) << 16, 5);
            const auto [byte, bit] = pf060Bit(n);
            flat.PF060 = p[byte] & bit;
        } else {
            flat.PF010 = hexText(readU16(record), 4);
            flat.PF060 = record[2] & 0x08;
        }
        edit.flats.push_back(std::move(flat));
        // Every slot gives a key row, with empty text for a free slot, so the keys table has flats
        // times CallPanelKeysPerFlat rows. Only non-empty slots are counted.
        for (int slot = 0; slot < CallPanelKeysPerFlat; ++slot) {
            const uint8_t* key = record + 5 + 3 * slot;
            const bool empty = std::equal(key, key + 3, std::begin(EmptySlot));
            if (!empty)
                ++contents.keyCount;
            edit.keys.push_back({empty ? std::string() : hexText(readU24(key), 6), n, {}});
        }
    }
    // The derived columns are filled only after all rows exist, because each key looks up its
    // flat's call code.
    recomputeCallCodes(edit, programVersion);
    contents.edit = std::move(edit);
    return contents;
}

ByteImage storeCallPanelImage(std::span<const uint8_t> workingCopy, const CallPanelEdit& edit) {
    ByteImage p = payloadOf(workingCopy);
    const auto& s = edit.settings;
    // Range and character checks from the control table run before any byte changes. The first
    // failure throws a StoreError.
    checkControlValues(s, callPanelControls());
    // The model list is hidden: the model, and with it the number of flats, is the image's.
    const PanelModel& model = modelOrRefuse(p[ProductCodeByte]);
    if (s.productCode != model.productCode)
        throw StoreError("Код изделия не изменяется", StoreTarget::at("ProductCode"));

    const auto regNumber = lastChars(s.registrationNumber, 8);
    // The last eight hex characters fill bytes 0..3, with their first two landing in the group
    // byte. For example, "30700A1B2" keeps "0700A1B2", whose high byte 0x07 becomes the group.
    writeLE(p.data() + RegDigits, hexOrRefuse(regNumber, StoreTarget::at("RegNumber")), 4);
    // Unlike bcdGroup, this skips the BCD check. 0x1A gives 10 + 10 = 20, which is refused.
    const int group = 10 * (p[RegGroup] >> 4) + (p[RegGroup] & 0xF);
    if (group < 1 || group > 12)
        throw StoreError("Введите корректный серийный номер", StoreTarget::none());
    p[ProductCodeByte] = static_cast<uint8_t>(s.productCode);

    // A lock time outside 1..9 keeps the value already in the image.
    const int lockTime = s.lockTime >= 1 && s.lockTime <= 9 ? s.lockTime : p[DoorByte] & 0x0F;
    p[DoorByte] = static_cast<uint8_t>(
        lockTime | (s.panelSoundEnabled ? 0x10 : 0) | (s.openDoorSoundDisabled ? 0x20 : 0) |
        (s.individualCodeEnabled ? 0x40 : 0) | (s.commonOpenCodeEnabled ? 0x80 : 0));

    // Pads on the left with zeros and keeps the last four characters. For example, "12" becomes
    // "0012", and byte 14 gets 2. The digits-only check above keeps each subtraction in 0..9.
    const std::string padded = "0000" + s.commonOpenCode;
    const std::string_view code = lastChars(padded, 4);
    for (std::size_t i = 0; i < 4; ++i)
        p[CommonCodeDigits + i] = static_cast<uint8_t>(code[3 - i] - '0');

    writeLE(p.data() + FirstFlatWord, static_cast<uint32_t>(s.firstFlat), 2);
    writeLE(p.data() + ConciergeWord, static_cast<uint32_t>(s.conciergeNumber), 2);
    writeLE(p.data() + DispatcherWord, static_cast<uint32_t>(s.dispatcherNumber), 2);
    p[LoudnessByte] = static_cast<uint8_t>(s.loudness);
    // Reverses the load decoding. For example, Dallas 2, TM08 1 and Metacom 0 give 21 in bits
    // 3..7, while bit 0 keeps its old value.
    const int filter = 9 * s.dallasFilter + 3 * s.tm08Filter + s.metacomFilter;
    p[KeysByte] = static_cast<uint8_t>((p[KeysByte] & 1) | (s.walkThroughNumbering ? 2 : 0) |
                                       (s.autoAddKeysDisabled ? 4 : 0) | filter << 3);
    p[CommutatorByte] =
        static_cast<uint8_t>((p[CommutatorByte] & 0xF0) | s.commutatorAddressIncrement);

    // Every key's flat is checked before keysByFlat uses it as an index.
    for (const auto& key : edit.keys)
        if (!key.flat || *key.flat < 1 || *key.flat > model.flats)
            throw StoreError("Плохой номер квартиры", StoreTarget::keysPage());
    const auto keysOfFlat = keysByFlat(edit.keys, model.flats);

    // Each row is written to the record of its own number, not of its position. A record with no
    // row keeps its old bytes and keys.
    for (std::size_t row = 0; row < edit.flats.size(); ++row) {
        const CallPanelFlat& flat = edit.flats[row];
        const int n = flat.number;
        if (n < 1 || n > model.flats)
            throw StoreError("Некорректный номер", StoreTarget::flatsPage());
        uint8_t* record = flatRecord(p, n);
        // MK610 and MK620 keep four more bits of PF010 in record byte 2.
        const uint32_t pf010 =
            hexColumn(flat.PF010, Pf010Width, (1u << (4 * model.pf010Digits)) - 1, row, "PF010");
        writeLE(record, pf010, 2);
        const auto flags = static_cast<uint8_t>((flat.PF020 ? 0x80 : 0) | (flat.PF030 ? 0x40 : 0) |
                                                (flat.PF040 ? 0x20 : 0) | (flat.PF050 ? 0x10 : 0));
        if (model.pf060InTable) {
            // PF010 bits 16..19 go into the low nibble, and PF060 goes to its bit in the shared
            // table.
            record[2] = static_cast<uint8_t>(flags | (pf010 >> 16 & 0x0F));
            const auto [byte, bit] = pf060Bit(n);
            p[byte] = static_cast<uint8_t>(flat.PF060 ? p[byte] | bit : p[byte] & ~bit);
        } else {
            // Bits 0..2 of the old byte are kept as they were.
            record[2] = static_cast<uint8_t>((record[2] & 0x07) | flags | (flat.PF060 ? 0x08 : 0));
        }
        writeLE(record + 3,
                hexColumn(flat.individualCode, IndividualCodeWidth, 0xFFFF, row,
                          CallPanelFlatColumns[6]),
                2);
        storeFlatKeys(record, keysOfFlat[static_cast<std::size_t>(n)], edit.keys.data());
    }

    // The payload is folded back into page form before the image is returned.
    pagesFromPayload(p);
    return p;
}

// Writes the five glyph bytes straight into the paged image and recomputes page 0's check byte at
// offset PageDataSize, with no payload round trip.
void setProgramIdentifier(std::span<uint8_t> callPanelImage, std::span<const uint8_t, 5> glyphs) {
    require(callPanelImage.size() == ImageSize, "ImageCodec");
    // Payload bytes 5..9 lie in page 0, so they sit at the same image offsets.
    std::copy(glyphs.begin(), glyphs.end(), callPanelImage.begin() + ProgramCodeFirst);
    callPanelImage[PageDataSize] = recordChecksum(callPanelImage.data());
}

} // namespace tkm
