#pragma once
// Moving an existing installation over: a whole Jet site database copied into a new SQLite
// workspace. Every user table keeps its columns with their kinds, its primary key, its
// autonumber and the references between tables that the Jet file records; memos and long
// binaries are copied byte for byte.

#include "data/Workspace.h"

#include <QString>

#include <functional>

namespace tkm {

struct ConversionResult {
    WorkspaceFiles files;
    int tables = 0;
    qint64 rows = 0;
};

// Creates `folder` if needed, the SQLite database and "ZemkoARM.udl" naming it, filled from
// the Jet file `jetPath`. The workspace is built in a folder beside `folder` and moved into
// place at the end: a conversion that fails or is killed leaves nothing in `folder` (a killed
// one's leftovers are removed by the next conversion into it). Refuses (AppError) when
// `jetPath` is missing or not a Jet file or either new file exists already. Fails when a table
// cannot be read to the end or yields another number of rows than the file declares for it.
// `progress` is told each table as it is copied.
ConversionResult
convertJetSiteDatabase(const QString& jetPath, const QString& folder,
                       const std::function<void(const QString& table, qint64 rows)>& progress = {});

} // namespace tkm
