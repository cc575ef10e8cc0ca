#pragma once
// armctl db convert: a Jet site database into a new workspace.

#include <string>
#include <vector>

namespace tkm::cli {

// `args` are the words after "db" ("convert", SITE.mdb, DIR). Needs an application object.
int runDbConvert(const std::vector<std::string>& args);

} // namespace tkm::cli
