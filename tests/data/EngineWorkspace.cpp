/*
 * Gives each engine test an open site database: either a new server database reached through a
 * data link in the folder, or a SQLite workspace built in the folder.
 */
#include "EngineWorkspace.h"

#include "data/Workspace.h"
#include "support/PostgresServer.h"

#include <QDir>

namespace tkm::test {

EngineWorkspace openEngineWorkspace(EngineKind kind, const QString& folder, SiteConnection& data) {
    if (kind == EngineKind::Postgres) {
        auto& server = PostgresServer::shared();
        EngineWorkspace workspace{QDir(folder).filePath("ZemkoARM.udl"), server.createDatabase()};
        server.writeDataLink(workspace.udlPath, workspace.database);
        data.open(workspace.udlPath);
        // A new server database starts empty, so the site tables are made once the connection is
        // open.
        createSiteTables(data.engine());
        return workspace;
    }
    const auto files = createWorkspace(folder, false);
    data.open(files.udlPath);
    return {files.udlPath, files.databasePath};
}

} // namespace tkm::test
