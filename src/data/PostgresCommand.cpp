#include "data/PostgresCommand.h"

#include "data/DataErrors.h"

#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <vector>

namespace tkm {

namespace {

// How long the server may work before the idle callback runs (and between two runs).
constexpr int IdleAfterMs = 20;

[[noreturn]] void raiseConnectionError(PGconn* connection) {
    raiseDatabaseError(QString::fromUtf8(PQerrorMessage(connection)).trimmed());
}

QString resultError(const PGresult* result) {
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (primary == nullptr)
        return QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    QString text = QString::fromUtf8(primary);
    if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
        text += QStringLiteral(" (") + QString::fromUtf8(detail) + QLatin1Char(')');
    return text;
}

} // namespace

QString PostgresCommand::numberedPlaceholders(const QString& statement) {
    QString numbered;
    numbered.reserve(statement.size() + 16);
    QChar quote;
    int next = 0;
    for (const QChar ch : statement) {
        if (!quote.isNull()) {
            // A doubled quote closes and reopens: the text is the same either way.
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('?')) {
            numbered += QLatin1Char('$') + QString::number(++next);
            continue;
        }
        numbered += ch;
    }
    return numbered;
}

QByteArray PostgresCommand::textForm(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
    default:
        return value.toString().toUtf8();
    }
}

PostgresCommand::Outcome PostgresCommand::run(const QString& statement, const QVariantList& values,
                                              const IdleCallback& idle) {
    // Whatever the Qt driver left unread on the connection goes first.
    while (PGresult* left = PQgetResult(connection_))
        PQclear(left);

    const QByteArray text = numberedPlaceholders(statement).toUtf8();
    std::vector<QByteArray> storage(size_t(values.size()));
    std::vector<const char*> pointers(size_t(values.size()), nullptr);
    std::vector<int> lengths(size_t(values.size()), 0);
    std::vector<int> formats(size_t(values.size()), 0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        const auto at = size_t(i);
        if (!value.isValid() || value.isNull())
            continue;
        if (value.typeId() == QMetaType::QByteArray) {
            storage[at] = value.toByteArray();
            formats[at] = 1; // raw bytes: no escaping, no doubling in size
        } else {
            storage[at] = textForm(value);
        }
        // A non-null pointer even for no bytes: an empty value is not a null one.
        pointers[at] = storage[at].constData();
        lengths[at] = int(storage[at].size());
    }
    if (PQsendQueryParams(connection_, text.constData(), int(values.size()), nullptr,
                          pointers.data(), lengths.data(), formats.data(), 0) == 0)
        raiseConnectionError(connection_);

    while (PQisBusy(connection_)) {
        pollfd socket{PQsocket(connection_), POLLIN, 0};
        const int ready = ::poll(&socket, 1, IdleAfterMs);
        if (ready < 0 && errno != EINTR)
            raiseConnectionError(connection_);
        if (ready == 0) {
            if (idle)
                idle();
            continue;
        }
        if (PQconsumeInput(connection_) == 0)
            raiseConnectionError(connection_);
    }

    Outcome outcome;
    QString failure;
    while (PGresult* result = PQgetResult(connection_)) {
        const auto clear = qScopeGuard([result] { PQclear(result); });
        switch (PQresultStatus(result)) {
        case PGRES_COMMAND_OK:
        case PGRES_TUPLES_OK:
        case PGRES_SINGLE_TUPLE:
            outcome.rowsChanged += QByteArray(PQcmdTuples(result)).toLongLong();
            if (outcome.firstRow.isEmpty() && PQntuples(result) > 0)
                for (int column = 0; column < PQnfields(result); ++column)
                    outcome.firstRow << QString::fromUtf8(PQgetvalue(result, 0, column));
            break;
        default:
            if (failure.isEmpty())
                failure = resultError(result);
            break;
        }
    }
    if (!failure.isEmpty())
        raiseDatabaseError(failure);
    return outcome;
}

} // namespace tkm
