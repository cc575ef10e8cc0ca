#pragma once
// Sizes of the configuration image and of the devices it describes, in one place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tkm {

// The configuration image: one device's memory, as loaded from a medium or a site record.
using ByteImage = std::vector<uint8_t>;

namespace geometry {

inline constexpr std::size_t ImageSize = 8192; // every editable layout
inline constexpr std::size_t PageSize = 32;
inline constexpr std::size_t PageCount = ImageSize / PageSize;
inline constexpr std::size_t PageDataSize = 31; // byte 31 of a page is its check
inline constexpr std::size_t PayloadSize = PageCount * PageDataSize; // 7936

// KBX door controller: page 0 is the header, pages 1..255 hold 7 keys each.
inline constexpr int KbxKeysPerPage = 7;
inline constexpr int KbxKeySlots = KbxKeysPerPage * (PageCount - 1); // 1785
inline constexpr uint32_t KbxFreeSlot = 0xFFFFFFFF; // a slot value that reads back as no key

// Call panels: flat records after a 96-byte header of the payload.
inline constexpr std::size_t CallPanelFlatBase = 96;
inline constexpr std::size_t CallPanelFlatSize = 26;
inline constexpr int CallPanelKeysPerFlat = 7;
inline constexpr uint32_t CallPanelFreeSlot = 0xFFFFFF; // a slot value that reads back as no key

// KS700 panel.
inline constexpr uint8_t Ks700Mark = 0x12;
inline constexpr int Ks700Flats = 100;
inline constexpr int Ks700KeyRecords = 768;
inline constexpr std::size_t Ks700KeyBase = 1024;
inline constexpr std::size_t Ks700KeySize = 9;
inline constexpr std::size_t Ks700FlatCodeBase = 258;
inline constexpr std::size_t Ks700FlatEnableBase = 8159;
inline constexpr int Ks700MaxCodeDigits = 5;           // a sixth digit leaves no room for its check
inline constexpr std::size_t Ks700CodeDigitCount = 20; // the byte counting the code's digits
inline constexpr int Ks700MaxLoadableCodeDigits = 6;   // an image claiming more is refused
inline constexpr uint8_t Ks700FreeRecord = 0xFF;       // the [№] byte of a free key record

// Firmware files and the DS1996 images written from them.
inline constexpr std::size_t FirmwareFileSize = 8192;
inline constexpr std::size_t FirmwarePayloadOffset = 28;
inline constexpr int FirmwareBlocks = 255;

} // namespace geometry

// The call-panel models, told apart by the product code in the image.
struct PanelModel {
    uint8_t productCode;
    std::string_view name; // as listed in the editor
    int flats;             // N
    int pf010Digits;       // 4: 16 bits; 5: 20 bits (low nibble of record byte 2 on top)
    bool pf060InTable;     // PF060 kept in the bit table instead of record byte 2
};

inline constexpr std::array<PanelModel, 4> PanelModels{{
    {1, "MK510", 200, 4, false},
    {2, "MK610", 100, 5, true},
    {3, "MK620", 21, 5, true},
    {4, "MK513", 300, 4, false},
}};

// The model of a product code, or nullptr for a code no panel uses.
inline const PanelModel* findPanelModel(int productCode) {
    for (const auto& model : PanelModels)
        if (model.productCode == productCode)
            return &model;
    return nullptr;
}

} // namespace tkm
