#include "data/LikePattern.h"

#include "data/DataErrors.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace tkm {

namespace {

void caseFold(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const QByteArray folded =
        QString::fromUtf8(text, sqlite3_value_bytes(values[0])).toCaseFolded().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

QString likePattern(const QString& typed) {
    QString pattern = typed;
    pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
    pattern.replace(QLatin1Char('?'), QLatin1Char('_'));
    return pattern;
}

void registerCaseFold(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    auto* engine = *static_cast<sqlite3* const*>(handle.data());
    if (sqlite3_create_function_v2(engine, CaseFoldFunction.toUtf8().constData(), 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   caseFold, nullptr, nullptr, nullptr) != SQLITE_OK)
        raiseDatabaseError(QString::fromUtf8(sqlite3_errmsg(engine)));
}

} // namespace tkm
