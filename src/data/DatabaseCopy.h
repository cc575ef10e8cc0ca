#pragma once
// A whole site database copied into another, on either engine: a workstation's SQLite file
// onto a PostgreSQL server, and back for a backup. Every table with its columns and their
// kinds, its key and autonumber, its references and indexes, and its rows; blobs byte for
// byte. The program's own tables ("__...") stay behind: the editor's work tables belong to
// each connection and the transfer table to each workstation. The image history goes along,
// its version numbers kept.
//
// The copy is one transaction on the target: it arrives whole or not at all.

#include <QString>

#include <functional>

namespace tkm {

struct DatabaseCopyProgress {
    // A table is about to be copied; it holds `rows` rows.
    std::function<void(const QString& table, qint64 rows)> tableStarted;
    // One more row of the table has been copied.
    std::function<void()> rowCopied;
    // The table has been copied with `rows` rows.
    std::function<void(const QString& table, qint64 rows)> tableDone;
};

struct DatabaseCopyResult {
    int tables = 0;
    qint64 rows = 0;
};

// Copies the database `fromUdl` names into the one `toUdl` names (a SQLite file named there
// that does not exist yet is created). Refuses (AppError) a target that holds any of the
// tables already unless `replace`, which drops them first; refuses copying a database into
// itself. DatabaseError when the target refuses a table or a value; the target is then left
// as it was.
DatabaseCopyResult copySiteDatabase(const QString& fromUdl, const QString& toUdl, bool replace,
                                    const DatabaseCopyProgress& progress = {});

} // namespace tkm
