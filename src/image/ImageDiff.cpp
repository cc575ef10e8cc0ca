/*
 * Compares two images as the editor loads them and describes each change as one line of text.
 * compareImages loads both, compareContents refuses a pair whose format or model differs, then
 * visits the edit variant and appends settings differences in control order, then flat cells, then
 * key cells. Rows are first tested as a whole, so cell values are built only for rows that
 * changed, and only columns the image stores are compared. describeDifference turns the key
 * column's change from or to empty text into "added" or "removed" wording.
 */
#include "image/ImageDiff.h"

#include "core/Errors.h"
#include "image/ControlTables.h"
#include "image/ImageCodec.h"

#include <algorithm>
#include <iterator>

namespace tkm {

namespace {

using Page = ImageDifference::Page;

// Columns of the keys table that an image stores: [Ключ] and [№]; the call code is worked out.
constexpr std::size_t StoredKeyColumns = 2;
// Columns of a call panel's flats table up to [PF060]; the call code and the commutator
// columns after them are worked out from the settings.
constexpr std::size_t StoredCallPanelFlatColumns = 8;

// A single whole-struct comparison skips the control walk when nothing changed; otherwise each
// control's value is read from both sides, and a difference is recorded with row 0 and no column.
template <class Settings>
void compareSettings(const Settings& before, const Settings& after,
                     std::span<const ControlField<Settings>> controls,
                     std::vector<ImageDifference>& out) {
    if (before == after)
        return;
    for (const auto& control : controls) {
        EditorValue old = controlValue(before, control);
        EditorValue now = controlValue(after, control);
        if (old != now)
            out.push_back({Page::Settings, control.name, 0, {}, std::move(old), std::move(now)});
    }
}

// Compares exactly the eight fields behind the stored columns, so a flat whose derived call code
// or commutator columns alone differ is treated as unchanged.
bool sameStoredFlat(const CallPanelFlat& a, const CallPanelFlat& b) {
    return a.number == b.number && a.PF010 == b.PF010 && a.PF020 == b.PF020 && a.PF030 == b.PF030 &&
           a.PF040 == b.PF040 && a.PF050 == b.PF050 && a.individualCode == b.individualCode &&
           a.PF060 == b.PF060;
}
bool sameStoredFlat(const Ks700Flat& a, const Ks700Flat& b) {
    return a == b;
}

// Cells of each row, compared column by column only where the row changed at all.
template <class Row, class Same, class Values>
void compareRows(const std::vector<Row>& before, const std::vector<Row>& after, Page page,
                 std::span<const char* const> columns, Same same, Values values,
                 std::vector<ImageDifference>& out) {
    // Only rows present in both tables are compared: with 200 rows before and 100 after, rows
    // 101..200 are not reported.
    const std::size_t rows = std::min(before.size(), after.size());
    for (std::size_t row = 0; row < rows; ++row) {
        if (same(before[row], after[row]))
            continue;
        // `values` builds every cell of the row, but only the first columns.size() cells are
        // compared, so it must return at least that many.
        std::vector<EditorValue> old = values(before[row]);
        std::vector<EditorValue> now = values(after[row]);
        for (std::size_t column = 0; column < columns.size(); ++column)
            if (old[column] != now[column])
                out.push_back({page,
                               {},
                               static_cast<int>(row + 1),
                               columns[column],
                               std::move(old[column]),
                               std::move(now[column])});
    }
}

// Row equality looks only at the key and its [№], the two stored columns; a row whose call code
// alone changed yields nothing.
void compareKeys(const std::vector<KeyRow>& before, const std::vector<KeyRow>& after,
                 std::vector<ImageDifference>& out) {
    compareRows(
        before, after, Page::Keys, std::span(KeyColumns).first(StoredKeyColumns),
        [](const KeyRow& a, const KeyRow& b) { return a.key == b.key && a.flat == b.flat; },
        [](const KeyRow& key) { return keyValues(key, false); }, out);
}

template <class Flat>
void compareFlats(const std::vector<Flat>& before, const std::vector<Flat>& after,
                  std::span<const char* const> columns, std::vector<ImageDifference>& out) {
    compareRows(
        before, after, Page::Flats, columns,
        [](const Flat& a, const Flat& b) { return sameStoredFlat(a, b); },
        [](const Flat& flat) { return flatValues(flat); }, out);
}

// Null when the value is not text; describeDifference then falls back to the generic wording.
const std::string* textOf(const EditorValue& value) {
    return std::get_if<std::string>(&value);
}

} // namespace

// KBX and KS700 have fixed names; a call panel is named by its product code, and a code no model
// uses gives "MK (7)" for code 7. Unknown gives empty text.
std::string contentsModel(const EditorContents& contents) {
    switch (contents.format()) {
    case ImageFormat::Kbx:
        return "KBX";
    case ImageFormat::Ks700:
        return "KS700";
    case ImageFormat::CallPanel:
        break;
    case ImageFormat::Unknown:
        return {};
    }
    const int code = std::get<CallPanelEdit>(contents.edit).settings.productCode;
    const PanelModel* model = findPanelModel(code);
    return model ? std::string(model->name) : "MK (" + std::to_string(code) + ")";
}

// Both names are worked out before the format check so the error can quote them; a KBX against an
// MK513 fails on format before the models are looked at.
ImageComparison compareContents(const EditorContents& before, const EditorContents& after) {
    const std::string beforeModel = contentsModel(before);
    const std::string afterModel = contentsModel(after);
    if (before.format() != after.format())
        throw AppError("Образы разных форматов: " + beforeModel + " и " + afterModel);
    if (beforeModel != afterModel)
        throw AppError("Образы разных моделей: " + beforeModel + " и " + afterModel);

    ImageComparison comparison;
    comparison.format = before.format();
    auto& out = comparison.differences;
    std::visit(
        [&](const auto& old) {
            using E = std::decay_t<decltype(old)>;
            // after.edit is read as the same alternative as before.edit; std::get would throw
            // std::bad_variant_access if it held another.
            const E& now = std::get<E>(after.edit);
            if constexpr (std::is_same_v<E, KbxEdit>) {
                compareSettings(old.settings, now.settings, kbxControls(), out);
            } else if constexpr (std::is_same_v<E, CallPanelEdit>) {
                compareSettings(old.settings, now.settings, callPanelControls(), out);
                compareFlats(old.flats, now.flats,
                             std::span(CallPanelFlatColumns).first(StoredCallPanelFlatColumns),
                             out);
            } else {
                compareSettings(old.settings, now.settings, ks700Controls(), out);
                compareFlats(old.flats, now.flats, std::span(Ks700FlatColumns), out);
            }
            // Keys come last for every layout, which gives the order ImageComparison documents.
            compareKeys(old.keys, now.keys, out);
        },
        before.edit);
    return comparison;
}

ImageComparison compareImages(std::span<const uint8_t> before, std::span<const uint8_t> after) {
    // Both loads start with program version 0, as the editor does at start.
    return compareContents(loadImage(before, 0), loadImage(after, 0));
}

std::string describeDifference(const ImageDifference& d) {
    const std::string change = valueText(d.before) + " → " + valueText(d.after);
    switch (d.page) {
    case Page::Settings:
        return "Настройки: " + d.control + " " + change;
    case Page::Flats:
        return "Квартира " + std::to_string(d.row) + ": " + d.column + " " + change;
    case Page::Keys:
        break;
    }
    std::string line = "Ключи, строка " + std::to_string(d.row) + ": ";
    const std::string* old = textOf(d.before);
    const std::string* now = textOf(d.after);
    // Added, removed or changed wording applies only to the [Ключ] column with text on both sides;
    // a [№] change reads "Ключи, строка 85: № 3 → 4".
    if (d.column != KeyColumns[0] || !old || !now)
        return line + d.column + " " + change;
    if (old->empty())
        return line + "добавлен " + *now;
    if (now->empty())
        return line + "удалён " + *old;
    return line + "изменён " + *old + " → " + *now;
}

} // namespace tkm
