#pragma once
// A site database on either engine for the tests that run on both: a SQLite workspace in a
// folder, or a fresh database on the tests' PostgreSQL server holding the site tables.

#include "data/SiteConnection.h"
#include "data/SiteEngine.h"

#include <QString>

namespace tkm::test {

struct EngineWorkspace {
    QString udlPath;
    QString database; // the SQLite file, or the server database's name
};

// Makes the site database in `folder` (for the server, only its data link) and opens `data`
// on it. A test on the server first checks that the server runs (TKM_REQUIRE_POSTGRES_SERVER).
EngineWorkspace openEngineWorkspace(EngineKind kind, const QString& folder, SiteConnection& data);

} // namespace tkm::test
