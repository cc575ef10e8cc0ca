#pragma once
// armctl's command groups ("image", "firmware", "db", ...). Each group lives in its own
// source file and registers itself at start-up, so adding a group touches no other file.

#include <string>
#include <vector>

namespace tkm::cli {

// Exit statuses shared by every command.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1; // the operation itself failed (bad image, device error, ...)
constexpr int ExitUsage = 2;  // unknown option, missing file, unreadable input

struct CommandGroup {
    const char* name;  // first word on the command line
    const char* usage; // one or more lines for the help text
    // Receives the words after the group's name; returns the exit status.
    int (*run)(const std::vector<std::string>& args);
};

bool registerCommandGroup(const CommandGroup& group);
const std::vector<CommandGroup>& commandGroups();

} // namespace tkm::cli
