#pragma once
// Jet files read in this process through libmdb. Only the Jet reader helper (armjet) does
// this: a damaged file can make the library loop, crash or take all memory, so the program
// reads Jet files through that helper (JetReaderProcess.h).

#include "jet/JetFile.h"

namespace tkm::jet {

// Opens a Jet file for reading; throws AppError with a clear message when it cannot.
std::unique_ptr<Database> openDatabase(const std::string& path);

} // namespace tkm::jet
