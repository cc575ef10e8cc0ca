// armctl: the workstation's operations from a terminal.

#include "cli/CommandGroups.h"
#include "core/Version.h"

#include <cstring>
#include <exception>
#include <iostream>

using namespace tkm::cli;

namespace {

void printUsage(std::ostream& out) {
    out << "usage: armctl <command> [arguments]\n";
    for (const auto& group : commandGroups())
        out << group.usage << '\n';
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? ExitUsage : ExitOk;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::cout << "armctl " << tkm::PackageVersion << '\n';
        return ExitOk;
    }
    for (const auto& group : commandGroups()) {
        if (std::strcmp(argv[1], group.name) != 0)
            continue;
        try {
            return group.run(std::vector<std::string>(argv + 2, argv + argc));
        } catch (const std::exception& error) {
            std::cerr << "armctl: " << error.what() << '\n';
            return ExitFailed;
        }
    }
    std::cerr << "armctl: unknown command '" << argv[1] << "'\n";
    printUsage(std::cerr);
    return ExitUsage;
}
