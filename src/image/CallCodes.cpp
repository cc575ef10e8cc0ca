/*
 * Derives a flat's call code, commutator number and commutator output from the model, the first
 * flat, the commutator address increment and the row position. recomputeCallCodes applies this to
 * every flat row, then copies each flat's call code onto the key rows with that flat number.
 */
#include "image/CallCodes.h"

#include "image/ProgramCode.h"
#include "image/TextNumbers.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace tkm {

namespace {
constexpr int mk620 = 3;
constexpr int mk513 = 4;
constexpr int mk620LastFlat = 21; // has no commutator output

// A column value, held at the ends of int.
int narrow(long long value) {
    // Clamping keeps a wide sum such as INT_MAX plus a position from wrapping when it is stored in
    // an int column.
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}
} // namespace

CallCode computeCallCode(int productCode, int programVersion, int firstFlat, int addressAdd,
                         int position, std::string_view pf010) {
    // Worked out wide: the store refuses a first flat or increment outside what the panel
    // holds, but the columns are shown before it runs.
    const long long c = static_cast<long long>(firstFlat) + position - 1;
    const long long number = (static_cast<long long>(position) - 1) / 100 + addressAdd;
    CallCode result{narrow(c), narrow(number), narrow(c % 100)};
    // MK620 takes the last digit of c and adds 10 when the tens digit is odd. For example, c = 115
    // gives 5 + 10 = 15, and position 21 gets -1.
    if (productCode == mk620) {
        result.commutatorNumber = 0;
        result.commutatorOutput =
            position == mk620LastFlat ? -1 : narrow(c % 10 + 10 * ((c / 10) % 2));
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
        // try_emplace keeps the first row with a given number, so if two rows share a number, keys
        // get the earlier row's code.
        callCodeOfFlat.try_emplace(flat.number, flat.callCode);
    }
    for (auto& key : edit.keys) {
        // A key with no flat, or with a number that no flat row has, gets no call code.
        const auto found = key.flat ? callCodeOfFlat.find(*key.flat) : callCodeOfFlat.end();
        key.callCode =
            found == callCodeOfFlat.end() ? std::nullopt : std::optional<int>(found->second);
    }
}

} // namespace tkm
