// armctl db: workspaces of the site database.

#include "cli/CommandGroups.h"
#include "cli/DbConvertCommand.h"
#include "cli/DbCopyCommand.h"
#include "cli/SiteArguments.h"

#include "data/Workspace.h"

#include <iostream>

namespace tkm::cli {

// "convert" and "copy" get an application object first, and it lives in `app` until their command
// returns. Otherwise the first word must be "init" and a DIR must follow. Every later word must be
// "--demo"; giving it twice is accepted. An empty argument list falls through to the usage text.
int runDb(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "convert" || args[0] == "copy")) {
        const auto app = makeCoreApplication();
        return args[0] == "convert" ? runDbConvert(args) : runDbCopy(args);
    }
    if (args.size() < 2 || args[0] != "init") {
        std::cerr << "usage: armctl db init DIR [--demo]\n";
        return ExitUsage;
    }
    bool demo = false;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] != "--demo") {
            std::cerr << "armctl db init: unknown option '" << args[i] << "'\n";
            return ExitUsage;
        }
        demo = true;
    }
    const auto app = makeCoreApplication();
    const auto files = createWorkspace(QString::fromStdString(args[1]), demo);
    std::cout << "created " << files.databasePath.toStdString() << "\n"
              << "created " << files.udlPath.toStdString() << '\n';
    return ExitOk;
}

} // namespace tkm::cli
