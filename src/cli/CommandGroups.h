#pragma once
// armctl's command groups ("image", "firmware", "db", ...): the first word on the command line
// picks one. Commands.cpp lists them all, in the order of the help text; each group's entry
// point lives in its own source file.

#include <span>
#include <string>
#include <vector>

namespace tkm::cli {

// Exit statuses shared by every command.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1; // the operation itself failed (bad image, device error, ...)
constexpr int ExitUsage = 2;  // unknown option, missing file, unreadable input

// A group's entry point: receives the words after the group's name, returns the exit status.
using CommandEntry = int (*)(const std::vector<std::string>& args);

struct CommandGroup {
    const char* name;  // first word on the command line
    const char* usage; // one or more lines for the help text
    CommandEntry run;
};

// Every group of this build, in the order of the help text.
std::span<const CommandGroup> commandGroups();

// The entry points, one per group.
int runDb(const std::vector<std::string>& args);       // DbCommands.cpp
int runEeprom(const std::vector<std::string>& args);   // EepromCommands.cpp
int runFirmware(const std::vector<std::string>& args); // FirmwareCommands.cpp
int runDs1996(const std::vector<std::string>& args);   // IButtonCommands.cpp
int runDs1977(const std::vector<std::string>& args);   // IButtonCommands.cpp
int runImage(const std::vector<std::string>& args);    // ImageCommands.cpp
int runImport(const std::vector<std::string>& args);   // ImportCommand.cpp
int runKeys(const std::vector<std::string>& args);     // KeysCommand.cpp
int runPorts(const std::vector<std::string>& args);    // PortsCommand.cpp
int runSite(const std::vector<std::string>& args);     // SiteCommands.cpp

} // namespace tkm::cli
