#pragma once
// The derived call-code columns of a call panel's flats: worked out from the first flat, the
// commutator address increment and the model, never stored in the image.

#include "image/EditorContents.h"

#include <string_view>

namespace tkm {

struct CallCode {
    int callCode = 0;         // [Код вызова квартиры]
    int commutatorNumber = 0; // [Номер коммутатора]
    int commutatorOutput = 0; // [Выход коммутатора]
};

// Columns of the flat at `position` (1..N). `pf010` is that flat's [PF010] text.
CallCode computeCallCode(int productCode, int programVersion, int firstFlat, int addressAdd,
                         int position, std::string_view pf010);

// Recomputes the three columns of every flat row (by row position) from the edit's settings,
// and the call-code column of every key row from the flat row with the key's [№].
void recomputeCallCodes(CallPanelEdit& edit, int programVersion);

} // namespace tkm
