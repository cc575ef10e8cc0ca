#pragma once
// armctl db copy: a whole site database into another, on either engine.

#include <string>
#include <vector>

namespace tkm::cli {

// `args` are the words after "db" ("copy", FROM.udl, TO.udl, [--replace]). Needs an
// application object.
int runDbCopy(const std::vector<std::string>& args);

} // namespace tkm::cli
