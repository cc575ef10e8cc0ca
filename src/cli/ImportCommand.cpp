// armctl import: the older product's bases into the workspace of the current folder.

#include "cli/CommandGroups.h"
#include "cli/SiteArguments.h"

#include "data/DataLink.h"
#include "data/ProductBaseImport.h"
#include "data/SiteConnection.h"

#include <QDir>

#include <iostream>

namespace tkm::cli {

// Exactly one word, the base file, is accepted; any other count is a usage error before anything
// is created or opened.
int runImport(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::cerr << "usage: armctl import BASE.ptr\n";
        return ExitUsage;
    }
    const auto app = makeCoreApplication();
    SiteConnection module;
    // The data-link file is always taken from the current folder, since this command takes no
    // --udl.
    module.open(QDir::current().absoluteFilePath(QString::fromLatin1(DataLinkFileName)));
    const auto result = importProductBase(module, QString::fromStdString(args[0]));
    std::cout << "appended " << result.appended << " records, converted " << result.converted
              << " images\n";
    return ExitOk;
}

} // namespace tkm::cli
