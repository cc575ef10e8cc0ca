#pragma once
// The site database a command works on: "--udl U" names its data-link file, by default
// ZemkoARM.udl in the working folder, as the window uses it.

#include <stdexcept>
#include <string>
#include <vector>

namespace tkm::cli {

struct SiteArguments {
    std::string udl;
    std::vector<std::string> words; // everything else, in order
};

// Takes "--udl U" out of `args`; throws std::invalid_argument when U is missing.
SiteArguments takeUdlOption(const std::vector<std::string>& args);

} // namespace tkm::cli
