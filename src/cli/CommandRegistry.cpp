#include "CommandRegistry.h"

namespace tkm::cli {

namespace {
std::vector<CommandGroup>& groups() {
    static std::vector<CommandGroup> all;
    return all;
}
} // namespace

bool RegisterCommandGroup(const CommandGroup& group) {
    groups().push_back(group);
    return true;
}

const std::vector<CommandGroup>& CommandGroups() {
    return groups();
}

} // namespace tkm::cli
