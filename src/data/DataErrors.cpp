/*
 * Turns messages and Qt SQL errors into thrown AppError or DatabaseError exceptions, adding a lead
 * to the errors of a damaged database file.
 */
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
    raiseDatabaseError(isDamagedDatabaseError(error)
                           ? QStringLiteral("База данных повреждена: ") + error.text()
                           : error.text());
}

bool isDamagedDatabaseError(const QSqlError& error) {
    // The engine's primary result codes (the low byte of the extended ones).
    constexpr int Corrupt = 11;
    constexpr int NotADatabase = 26;
    bool isNumber = false;
    // Extended codes keep the primary code in their low byte: a native code "267" gives 267 & 0xFF
    // = 11, Corrupt. A code that is not a number gives false.
    const int code = error.nativeErrorCode().toInt(&isNumber) & 0xFF;
    return isNumber && (code == Corrupt || code == NotADatabase);
}

void raiseDatabaseError(const QSqlQuery& query) {
    raiseDatabaseError(query.lastError());
}

} // namespace tkm
