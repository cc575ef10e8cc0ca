#pragma once
// armctl keys find: the sites whose configuration image holds a key.

#include <string>
#include <vector>

namespace tkm::cli {

// `args` are the words after "keys find".
int runKeysFind(const std::vector<std::string>& args);

} // namespace tkm::cli
