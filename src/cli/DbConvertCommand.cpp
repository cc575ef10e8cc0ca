/*
 * Converts a Jet site database into a new workspace, printing each table's row count as the
 * conversion reports it, then the totals and the two files created.
 */
#include "cli/DbConvertCommand.h"

#include "cli/CommandGroups.h"
#include "data/JetConversion.h"

#include <iostream>

namespace tkm::cli {

int runDbConvert(const std::vector<std::string>& args) {
    // The three words are "convert", the .mdb path and the target folder; anything more or less is
    // a usage error.
    if (args.size() != 3) {
        std::cerr << "usage: armctl db convert SITE.mdb DIR\n";
        return ExitUsage;
    }
    const auto result =
        convertJetSiteDatabase(QString::fromStdString(args[1]), QString::fromStdString(args[2]),
                               [](const QString& table, qint64 rows) {
                                   std::cout << "table " << table.toStdString() << ": " << rows
                                             << " rows\n";
                               });
    std::cout << "converted " << result.tables << " tables, " << result.rows << " rows\n"
              << "created " << result.files.databasePath.toStdString() << "\n"
              << "created " << result.files.udlPath.toStdString() << '\n';
    return ExitOk;
}

} // namespace tkm::cli
