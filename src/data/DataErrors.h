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
[[noreturn]] void raiseDatabaseError(const QSqlError& error);
// The query's last error.
[[noreturn]] void raiseDatabaseError(const QSqlQuery& query);

} // namespace tkm
