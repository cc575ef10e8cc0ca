#include "data/DataErrors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tkm {

void raiseAppError(const QString& message) {
    throw AppError(message.toStdString());
}

void raiseDatabaseError(const QString& message) {
    throw DatabaseError(message.toStdString());
}

void raiseDatabaseError(const QSqlError& error) {
    raiseDatabaseError(error.text());
}

void raiseDatabaseError(const QSqlQuery& query) {
    raiseDatabaseError(query.lastError());
}

} // namespace tkm
