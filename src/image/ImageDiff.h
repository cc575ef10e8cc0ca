#pragma once
// What changed between two images of the same layout and model, in the editor's terms: the
// settings controls by component name, the cells of the flats table and of the keys table by
// row and column. Columns worked out from other values (the flats' call codes and commutator
// columns, the keys' call codes) are never changes of their own. Values are as armctl image
// info shows them (EditorValues).

#include "image/EditorContents.h"
#include "image/EditorValues.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tkm {

struct ImageDifference {
    enum class Page { Settings, Flats, Keys };
    Page page = Page::Settings;
    std::string control; // settings: the control's component name
    int row = 0;         // flats and keys: the 1-based row of the table
    std::string column;  // flats and keys: the column's name
    EditorValue before, after;
    bool operator==(const ImageDifference&) const = default;
};

struct ImageComparison {
    ImageFormat format = ImageFormat::Unknown;
    // Settings in control order, then the flats and the keys by row and column.
    std::vector<ImageDifference> differences;
};

// The device an image's contents are for: "KBX", "MK510", "MK610", "MK620", "MK513", "KS700".
std::string contentsModel(const EditorContents& contents);

// Raises AppError "Образы разных форматов: KBX и MK513" or "Образы разных моделей: MK510 и
// MK610" for contents that cannot be compared row by row.
ImageComparison compareContents(const EditorContents& before, const EditorContents& after);
// Loads both images as the editor does (raising its error for one it cannot load) and
// compares them.
ImageComparison compareImages(std::span<const uint8_t> before, std::span<const uint8_t> after);

// One line for a difference: "Настройки: LockTime 3 → 5", "Квартира 12: PF020 нет → да",
// "Ключи, строка 85: добавлен 0A1B2C", "... удалён 0A1B2C", "... изменён 0A1B2C → 0A1B2D",
// "Ключи, строка 85: № 3 → 4".
std::string describeDifference(const ImageDifference& difference);

} // namespace tkm
