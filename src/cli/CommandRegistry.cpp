/*
 * Collects the command groups that other source files register from their namespace-scope
 * initializers, in the order those initializers run.
 */
#include "cli/CommandRegistry.h"

namespace tkm::cli {

namespace {
// A function-local static is built on its first call, so a registration made while another file is
// being initialized never meets an unconstructed vector.
std::vector<CommandGroup>& groups() {
    static std::vector<CommandGroup> all;
    return all;
}
} // namespace

bool registerCommandGroup(const CommandGroup& group) {
    groups().push_back(group);
    return true;
}

const std::vector<CommandGroup>& commandGroups() {
    return groups();
}

} // namespace tkm::cli
