/*
 * Copies one site database into another, given by two .udl files, with a terminal progress bar per
 * table. The copy's callbacks drive that bar: each table opens a new one, each row steps it, and
 * the end of the table closes it before its summary line is printed.
 */
#include "cli/DbCopyCommand.h"

#include "cli/CommandGroups.h"
#include "cli/TerminalProgress.h"
#include "data/DatabaseCopy.h"

#include <iostream>
#include <memory>

namespace tkm::cli {

int runDbCopy(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool replace = false;
    // "--replace" may stand anywhere. Any other word starting with "--" is rejected, and every
    // remaining word is taken as a file.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--replace")
            replace = true;
        else if (args[i].rfind("--", 0) == 0) {
            std::cerr << "armctl db copy: unknown option '" << args[i] << "'\n";
            return ExitUsage;
        } else
            files.push_back(args[i]);
    }
    if (files.size() != 2) {
        std::cerr << "usage: armctl db copy FROM.udl TO.udl [--replace]\n";
        return ExitUsage;
    }
    std::unique_ptr<TerminalProgress> shown;
    DatabaseCopyProgress progress;
    progress.tableStarted = [&](const QString& table, qint64 rows) {
        // The bar's total is at least 1, so an empty table gets a total of 1, not 0.
        shown = std::make_unique<TerminalProgress>("table " + table.toStdString(),
                                                   int(std::max<qint64>(rows, 1)));
    };
    // Relies on tableStarted having run for the current table; with no bar open, `shown` is null.
    progress.rowCopied = [&] { shown->step(); };
    progress.tableDone = [&](const QString& table, qint64 rows) {
        // The bar is dropped before the table's line is printed, so the two do not share the
        // terminal line.
        shown.reset();
        std::cout << "table " << table.toStdString() << ": " << rows << " rows" << std::endl;
    };
    const auto result = copySiteDatabase(QString::fromStdString(files[0]),
                                         QString::fromStdString(files[1]), replace, progress);
    // Drops any bar still open once the copy returns, before the totals line.
    shown.reset();
    std::cout << "copied " << result.tables << " tables, " << result.rows << " rows\n";
    return ExitOk;
}

} // namespace tkm::cli
