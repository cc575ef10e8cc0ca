#pragma once
// Raising the data layer's errors. AppError carries the program's own refusals (a missing
// file, a name that cannot be used, a busy connection); DatabaseError carries what the engine
// reported, in the engine's own text.

#include "data/DatabaseError.h"

#include <QString>

class QSqlError;
class QSqlQuery;

namespace tkm {

[[noreturn]] void raiseAppError(const QString& message);
[[noreturn]] void raiseDatabaseError(const QString& message);
// An error of a damaged database file gets the lead "База данных повреждена: ".
[[noreturn]] void raiseDatabaseError(const QSqlError& error);
// The query's last error.
[[noreturn]] void raiseDatabaseError(const QSqlQuery& query);
// True for the engine's errors of a damaged or foreign database file.
bool isDamagedDatabaseError(const QSqlError& error);

} // namespace tkm
