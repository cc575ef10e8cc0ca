#pragma once
// A call panel's firmware decides which of its settings exist: the program code identifier
// picks the enabled controls and the program version number.

#include <map>
#include <string>
#include <string_view>

namespace tkm {

// The program version whose call codes come from PF010 and which alone has walk-through
// numbering, the commutator address increment and the ban on automatic key adding.
inline constexpr int WalkThroughProgramVersion = 819; // "HU333"

struct ProgramIdentification {
    std::map<std::string, bool> enabled;  // call-panel controls by component name
    bool refreshesFirstFlatLabel = false; // whether identification ran the label rule
};

// Identifies `identifier` ("HA510", "HU40_" or "HU" and three hexadecimal digits). Sets
// `programVersion` whenever the identifier has the "HU" form with hexadecimal digits, even when
// the number is then unknown. Raises AppError "Неизвестный идентификатор кода программы " + id.
ProgramIdentification identifyProgramCode(std::string_view identifier, int& programVersion);

// True when identification knows `identifier`: an image holding it opens in the editor.
bool isKnownProgramCode(std::string_view identifier);

// Text of the label beside firstFlat for a product code and the walk-through tick.
std::string firstFlatLabel(int productCode, bool walkThrough);

// The lock time list admits only 1 to 9 seconds: the item a selection turns into.
int allowedLockTimeItem(int itemIndex);

} // namespace tkm
