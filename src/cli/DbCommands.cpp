// armctl db: workspaces of the site database.

#include "cli/CommandRegistry.h"
#include "cli/DbConvertCommand.h"
#include "cli/DbCopyCommand.h"

#ifdef TKM_HAS_DATA_LAYER

#include "data/Workspace.h"

#include <QCoreApplication>

#include <iostream>

namespace tkm::cli {
namespace {

int runDb(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "convert" || args[0] == "copy")) {
        int argc = 1;
        char name[] = "armctl";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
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
    // The database driver wants an application object.
    int argc = 1;
    char name[] = "armctl";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const auto files = createWorkspace(QString::fromStdString(args[1]), demo);
    std::cout << "created " << files.databasePath.toStdString() << "\n"
              << "created " << files.udlPath.toStdString() << '\n';
    return ExitOk;
}

[[maybe_unused]] const bool registered =
    registerCommandGroup({"db",
                          "  db init DIR [--demo]   create a site database and ZemkoARM.udl in DIR "
                          "(--demo adds sample sites)\n"
                          "  db convert SITE.mdb DIR  convert a Jet site database into a new "
                          "workspace in DIR\n"
                          "  db copy FROM.udl TO.udl [--replace]  copy every table of a site "
                          "database into another (SQLite or PostgreSQL)",
                          runDb});

} // namespace
} // namespace tkm::cli

#endif // TKM_HAS_DATA_LAYER
