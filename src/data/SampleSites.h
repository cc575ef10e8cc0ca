#pragma once
// Sample site records for a demonstration workspace.

#include <QSqlDatabase>

namespace tkm {

class SqlDialect;

// Appends the sample sites to "База изделий".
void insertSampleSites(const QSqlDatabase& db, const SqlDialect& dialect);

} // namespace tkm
