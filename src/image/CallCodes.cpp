#include "image/CallCodes.h"

#include "image/ProgramCode.h"
#include "image/TextNumbers.h"

#include <unordered_map>

namespace tkm {

namespace {
constexpr int mk620 = 3;
constexpr int mk513 = 4;
constexpr int mk620LastFlat = 21; // has no commutator output
} // namespace

CallCode computeCallCode(int productCode, int programVersion, int firstFlat, int addressAdd,
                         int position, std::string_view pf010) {
    const int c = firstFlat + position - 1;
    CallCode result{c, (position - 1) / 100 + addressAdd, c % 100};
    if (productCode == mk620) {
        result.commutatorNumber = 0;
        result.commutatorOutput = position == mk620LastFlat ? -1 : c % 10 + 10 * ((c / 10) % 2);
    } else if (productCode == mk513 && programVersion == WalkThroughProgramVersion) {
        result.callCode = static_cast<int>(parseDecimal(pf010).value_or(0));
    }
    return result;
}

void recomputeCallCodes(CallPanelEdit& edit, int programVersion) {
    const auto& s = edit.settings;
    std::unordered_map<int, int> callCodeOfFlat;
    int position = 0;
    for (auto& flat : edit.flats) {
        const CallCode code = computeCallCode(s.productCode, programVersion, s.firstFlat,
                                              s.commutatorAddressIncrement, ++position, flat.PF010);
        flat.callCode = code.callCode;
        flat.commutatorNumber = code.commutatorNumber;
        flat.commutatorOutput = code.commutatorOutput;
        callCodeOfFlat.try_emplace(flat.number, flat.callCode);
    }
    for (auto& key : edit.keys) {
        const auto found = key.flat ? callCodeOfFlat.find(*key.flat) : callCodeOfFlat.end();
        key.callCode =
            found == callCodeOfFlat.end() ? std::nullopt : std::optional<int>(found->second);
    }
}

} // namespace tkm
