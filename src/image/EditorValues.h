#pragma once
// The editor's values one at a time, as armctl's image info shows them: a settings control, a
// cell of the flats table, a cell of the keys table. armctl's JSON and the comparison of two
// images both read values through these, so a value looks the same wherever it is shown.

#include "image/ControlTables.h"
#include "image/EditorContents.h"

#include <string>
#include <variant>
#include <vector>

namespace tkm {

// Null (an empty [№], a KS700 mode the image does not hold), a tick, a whole number, a text.
using EditorValue = std::variant<std::monostate, bool, int, std::string>;

// The value of a settings control. The model list shows its item text ("MK513"); every other
// list shows its item index.
template <class Settings>
EditorValue controlValue(const Settings& settings, const ControlField<Settings>& control);

// The cells of a flats row, in the order of CallPanelFlatColumns or Ks700FlatColumns.
std::vector<EditorValue> flatValues(const CallPanelFlat& flat);
std::vector<EditorValue> flatValues(const Ks700Flat& flat);
// The cells of a keys row: [Ключ], [№], and with `withCallCode` the flat's call code.
std::vector<EditorValue> keyValues(const KeyRow& key, bool withCallCode);

// A value in a line of text: "да" or "нет", the number, the text; "—" for null and "«»" for
// an empty text.
std::string valueText(const EditorValue& value);

} // namespace tkm
