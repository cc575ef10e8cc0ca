#include "data/PostgresEngine.h"

#include "data/DataErrors.h"
#include "data/DataLink.h"
#include "data/PostgresCommand.h"
#include "data/PostgresDialect.h"
#include "data/SchemaEditing.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

#include <libpq-fe.h>

#include <algorithm>
#include <tuple>

namespace tkm {

namespace {

constexpr int RowsPerRead = 256;

// Why a connection failed, in the user's words, judged by the client library's text.
QString connectionFailure(const DataLink& link, const QString& engineText) {
    const QString server = link.host.isEmpty() ? QStringLiteral("localhost") : link.host;
    const QString where =
        link.port > 0 ? QStringLiteral("%1:%2").arg(server).arg(link.port) : server;
    const QString text = engineText.toLower();
    QString reason;
    if (text.contains(QLatin1String("database")) && text.contains(QLatin1String("does not exist")))
        reason =
            QStringLiteral("На сервере \"%1\" нет базы данных \"%2\"").arg(where, link.database);
    else if (text.contains(QLatin1String("authentication")) ||
             text.contains(QLatin1String("password")) || text.contains(QLatin1String("role")) ||
             text.contains(QLatin1String("pg_hba.conf")) ||
             text.contains(QLatin1String("permission denied")))
        reason = QStringLiteral("Сервер \"%1\" отказал во входе пользователю \"%2\"")
                     .arg(where, link.user.isEmpty() ? qEnvironmentVariable("USER") : link.user);
    else
        reason = QStringLiteral("Сервер базы данных \"%1\" не отвечает").arg(where);
    return reason + QStringLiteral(".\n") + engineText.trimmed();
}

// A text literal of this system's own making (kind comments, constants): quotes doubled.
QString literal(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

bool isHidden(const QString& column) {
    return column.startsWith(QLatin1String("__"));
}

// The value existing rows get in a new NOT NULL column: nothing, as near as the type allows.
QString emptyValue(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::LongBinary:
    case ColumnKind::Binary:
        return QStringLiteral("''::bytea");
    case ColumnKind::Date:
        return QStringLiteral("'1899-12-30'"); // the zero of Jet's dates
    case ColumnKind::Guid:
        return QStringLiteral("'00000000-0000-0000-0000-000000000000'");
    case ColumnKind::Text:
    case ColumnKind::Memo:
    case ColumnKind::Unknown:
        return QStringLiteral("''");
    default:
        return QStringLiteral("0");
    }
}

QString referenceAction(const QString& code) {
    if (code == QLatin1String("c"))
        return QStringLiteral("CASCADE");
    if (code == QLatin1String("n"))
        return QStringLiteral("SET NULL");
    if (code == QLatin1String("d"))
        return QStringLiteral("SET DEFAULT");
    if (code == QLatin1String("r"))
        return QStringLiteral("RESTRICT");
    return {};
}

// A number written as text, with blanks around it allowed.
const QString NumberPattern =
    QStringLiteral(R"(^\s*[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?\s*$)");

} // namespace

PostgresEngine::PostgresEngine(QSqlDatabase db)
    : SiteEngine(std::make_unique<PostgresDialect>(), db) {}

std::unique_ptr<PostgresEngine> PostgresEngine::open(const DataLink& link,
                                                     const QString& connectionName) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        raiseAppError(QStringLiteral("Драйвер PostgreSQL для Qt (QPSQL) не установлен"));
    }
    db.setHostName(link.host);
    if (link.port > 0)
        db.setPort(link.port);
    db.setDatabaseName(link.database);
    db.setUserName(link.user);
    // Without one the client library looks in ~/.pgpass, PGPASSWORD and the service file.
    if (!link.password.isEmpty())
        db.setPassword(link.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    if (!db.open()) {
        const QString text = db.lastError().databaseText().isEmpty()
                                 ? db.lastError().text()
                                 : db.lastError().databaseText();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        raiseAppError(connectionFailure(link, text));
    }
    std::unique_ptr<PostgresEngine> engine(new PostgresEngine(db));
    // Notices ("does not exist, skipping") are not for the user; dates typed as the users
    // write them (day first) mean what they mean.
    engine->execute(QStringLiteral("SET client_min_messages = warning"));
    engine->execute(QStringLiteral("SET DateStyle = 'ISO, DMY'"));
    return engine;
}

PGconn* PostgresEngine::connection() const {
    // The driver names the type by libpq's struct or by its typedef.
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        raiseAppError(QStringLiteral("Нет подключения к серверу базы данных"));
    return *static_cast<PGconn* const*>(handle.data());
}

qint64 PostgresEngine::execute(const QString& statement, const QVariantList& values,
                               const IdleCallback& idle) {
    if (changesCatalogue(statement))
        forgetCatalogue();
    return PostgresCommand(connection()).run(statement, values, idle).rowsChanged;
}

QString PostgresEngine::beginStatement(bool) const {
    return QStringLiteral("BEGIN");
}

QVariant PostgresEngine::held(const QVariant& value, ColumnKind kind) const {
    if (value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        const QTime time = moment.time();
        if (time == QTime(0, 0))
            return moment.date().toString(Qt::ISODate);
        return moment.toString(time.msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                           : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithBraces).toUpper();
    default:
        break;
    }
    if (kind == ColumnKind::Guid && value.typeId() == QMetaType::QString) {
        const QUuid uuid(value.toString());
        if (!uuid.isNull())
            return uuid.toString(QUuid::WithBraces).toUpper();
    }
    return value;
}

void PostgresEngine::inTransaction(const std::function<void()>& body) {
    if (SiteEngine::inTransaction())
        body();
    else
        inOwnTransaction(true, body);
}

QStringList PostgresEngine::tableNames() {
    auto rows = query(QStringLiteral(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema() ORDER BY c.oid"));
    QStringList names;
    while (rows.next())
        names << rows.value(0).toString();
    return names;
}

QList<ColumnInfo> PostgresEngine::columns(const QString& table) {
    auto rows = query(
        QStringLiteral(
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
            "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') LIKE "
            "'nextval(%', "
            "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary "
            "AND a.attnum = ANY (i.indkey::int2[])), "
            "(SELECT coalesce(max(i.indnkeyatts), 0) FROM pg_index i WHERE i.indrelid = "
            "a.attrelid AND i.indisprimary), col_description(a.attrelid, a.attnum) "
            "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND "
            "d.adnum = a.attnum WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT "
            "a.attisdropped ORDER BY a.attnum"),
        {dialect().quote(table)});
    QList<ColumnInfo> found;
    while (rows.next()) {
        ColumnInfo info;
        info.name = rows.value(0).toString();
        if (isHidden(info.name))
            continue;
        info.declaredType = rows.value(1).toString();
        info.notNull = rows.value(2).toBool();
        info.primaryKey = rows.value(4).toBool();
        const bool onlyKey = info.primaryKey && rows.value(5).toInt() == 1;
        info.type = kindFromComment(rows.value(6).toString());
        if (info.type.kind == ColumnKind::Unknown)
            info.type = kindFromServerType(info.declaredType, rows.value(3).toBool() && onlyKey);
        found << info;
    }
    if (found.isEmpty())
        raiseDatabaseError(QStringLiteral("Таблица \"%1\" не найдена").arg(table));
    return found;
}

QList<TableReference> PostgresEngine::references(const QString& table) {
    auto rows = query(
        QStringLiteral(
            "SELECT k.oid, p.relname, ca.attname, pa.attname, k.confupdtype, k.confdeltype "
            "FROM pg_constraint k JOIN pg_class p ON p.oid = k.confrelid "
            "CROSS JOIN LATERAL unnest(k.conkey, k.confkey) WITH ORDINALITY AS u(child, parent, "
            "ord) JOIN pg_attribute ca ON ca.attrelid = k.conrelid AND ca.attnum = u.child "
            "JOIN pg_attribute pa ON pa.attrelid = k.confrelid AND pa.attnum = u.parent "
            "WHERE k.contype = 'f' AND k.conrelid = to_regclass(?) ORDER BY k.oid, u.ord"),
        {dialect().quote(table)});
    QList<TableReference> found;
    qint64 last = -1;
    while (rows.next()) {
        if (rows.value(0).toLongLong() != last) {
            last = rows.value(0).toLongLong();
            found << TableReference{{},
                                    rows.value(1).toString(),
                                    {},
                                    referenceAction(rows.value(4).toString()),
                                    referenceAction(rows.value(5).toString())};
        }
        found.last().columns << rows.value(2).toString();
        found.last().parentColumns << rows.value(3).toString();
    }
    return found;
}

QList<TableIndex> PostgresEngine::indexes(const QString& table) {
    auto rows =
        query(QStringLiteral(
                  "SELECT ic.relname, i.indisunique, a.attname FROM pg_index i "
                  "JOIN pg_class ic ON ic.oid = i.indexrelid "
                  "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS u(n, ord) "
                  "LEFT JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = u.n "
                  "WHERE i.indrelid = to_regclass(?) AND NOT i.indisprimary AND i.indexprs IS NULL "
                  "AND i.indpred IS NULL ORDER BY ic.oid, u.ord"),
              {dialect().quote(table)});
    QList<TableIndex> found;
    while (rows.next()) {
        const QString name = rows.value(0).toString();
        if (found.isEmpty() || found.last().name != name)
            found << TableIndex{name, {}, rows.value(1).toBool()};
        found.last().columns << rows.value(2).toString();
    }
    found.removeIf([](const TableIndex& index) {
        for (const auto& column : index.columns)
            if (column.isEmpty() || isHidden(column))
                return true;
        return false;
    });
    return found;
}

QString PostgresEngine::autoNumberColumn(const QString& table) {
    for (const auto& column : columns(table))
        if (column.type.kind == ColumnKind::AutoNumber)
            return column.name;
    return {};
}

qint64 PostgresEngine::lastAutoNumber(const QString& table) {
    const QString column = autoNumberColumn(table);
    if (column.isEmpty())
        return 0;
    return queryValue(QStringLiteral("SELECT coalesce(pg_sequence_last_value("
                                     "pg_get_serial_sequence(?, ?)::regclass), 0)"),
                      {dialect().quote(table), column})
        .toLongLong();
}

QStringList PostgresEngine::referencingTables(const QString& table) {
    auto rows = query(QStringLiteral("SELECT DISTINCT c.relname FROM pg_constraint k JOIN pg_class "
                                     "c ON c.oid = k.conrelid WHERE k.contype = 'f' AND "
                                     "k.confrelid = to_regclass(?) AND k.conrelid <> k.confrelid "
                                     "ORDER BY c.relname"),
                      {dialect().quote(table)});
    QStringList names;
    while (rows.next())
        names << rows.value(0).toString();
    return names;
}

QString PostgresEngine::findRecordKey(const QString& table) {
    QString key;
    QStringList keyColumns;
    ColumnKind keyKind = ColumnKind::Unknown;
    for (const auto& column : columns(table)) {
        if (column.primaryKey) {
            keyColumns << column.name;
            keyKind = column.type.kind;
        }
    }
    if (keyColumns.size() == 1 && isIntegerKind(keyKind)) {
        key = dialect().quote(keyColumns.first());
    } else if (queryValue(QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = "
                                         "to_regclass(?) AND attname = ? AND NOT attisdropped"),
                          {dialect().quote(table), WorkRowField})
                   .toInt() > 0) {
        key = dialect().quote(WorkRowField);
    }
    return key;
}

QString PostgresEngine::recordKeyField(const QString& table) {
    const QString key = recordKey(table);
    if (key.isEmpty() || key == dialect().quote(WorkRowField))
        return {};
    for (const auto& column : columns(table))
        if (dialect().quote(column.name) == key)
            return column.name;
    return {};
}

qint64 PostgresEngine::insertRecord(const QString& table, const QStringList& fields,
                                    const QVariantList& values) {
    const auto& d = dialect();
    QString statement;
    if (fields.isEmpty()) {
        statement = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d.quote(table));
    } else {
        const QStringList marks(fields.size(), QStringLiteral("?"));
        statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(d.quote(table), d.quotedList(fields), marks.join(QLatin1Char(',')));
    }
    const QString key = recordKey(table);
    if (!key.isEmpty())
        statement += QStringLiteral(" RETURNING ") + key;
    const auto outcome = PostgresCommand(connection()).run(statement, values, {});
    return outcome.firstRow.isEmpty() ? 0 : outcome.firstRow.first().toLongLong();
}

void PostgresEngine::forEachRow(const QString& table, const QStringList& fields,
                                const RowCallback& row) {
    QList<ColumnKind> kinds;
    const auto all = columns(table);
    for (const auto& field : fields) {
        ColumnKind kind = ColumnKind::Unknown;
        for (const auto& column : all)
            if (column.name == field)
                kind = column.type.kind;
        kinds << kind;
    }
    const auto& d = dialect();
    const QString key = recordKey(table);
    QVariantList values;
    const auto deliver = [&](QSqlQuery& rows) {
        int count = 0;
        qint64 last = 0;
        while (rows.next()) {
            ++count;
            last = key.isEmpty() ? 0 : rows.value(0).toLongLong();
            values.resize(fields.size());
            for (qsizetype i = 0; i < fields.size(); ++i)
                values[i] = held(rows.value(int(i) + 1), kinds[i]);
            row(last, values);
        }
        return std::pair{count, last};
    };
    if (!key.isEmpty()) {
        // Keyed pages: no transaction and no cursor stay open between them.
        const QString head =
            QStringLiteral("SELECT %1, %2 FROM %3").arg(key, d.quotedList(fields), d.quote(table));
        const QString tail = QStringLiteral(" ORDER BY %1 LIMIT %2").arg(key).arg(RowsPerRead);
        auto page = query(head + tail);
        auto [count, last] = deliver(page);
        while (count == RowsPerRead) {
            page = query(head + QStringLiteral(" WHERE %1 > ?").arg(key) + tail, {last});
            std::tie(count, last) = deliver(page);
        }
        return;
    }
    // Without a key a cursor keeps the place; it lives in a transaction.
    const bool own = !SiteEngine::inTransaction();
    if (own)
        execute(QStringLiteral("BEGIN READ ONLY"));
    try {
        execute(QStringLiteral("DECLARE rows_of_table NO SCROLL CURSOR FOR SELECT 0, %1 FROM %2")
                    .arg(d.quotedList(fields), d.quote(table)));
        for (;;) {
            auto page = query(QStringLiteral("FETCH %1 FROM rows_of_table").arg(RowsPerRead));
            if (deliver(page).first < RowsPerRead)
                break;
        }
        execute(QStringLiteral("CLOSE rows_of_table"));
    } catch (...) {
        if (own)
            execute(QStringLiteral("ROLLBACK"));
        throw;
    }
    if (own)
        execute(QStringLiteral("COMMIT"));
}

void PostgresEngine::setKindComment(const QString& qualifiedTable, const QString& column,
                                    ColumnType type) {
    const QString comment = kindComment(type);
    execute(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                .arg(qualifiedTable, dialect().quote(column),
                     comment.isEmpty() ? QStringLiteral("NULL") : literal(comment)));
}

void PostgresEngine::createTable(const TableDefinition& table) {
    const auto& d = dialect();
    QStringList parts;
    for (const auto& column : table.columns) {
        const ColumnType type = createdType(table, column);
        QString text = d.quote(column.name) + QLatin1Char(' ') + d.declaredType(type);
        if (type.kind == ColumnKind::AutoNumber)
            text += d.autoNumberKey();
        else if (column.notNull)
            text += QStringLiteral(" NOT NULL");
        parts << text;
    }
    const bool autoKey =
        std::any_of(table.columns.begin(), table.columns.end(), [&](const ColumnInfo& column) {
            return createdType(table, column).kind == ColumnKind::AutoNumber;
        });
    if (!table.key.isEmpty() && !autoKey)
        parts << QStringLiteral("PRIMARY KEY (") + d.quotedList(table.key) + QLatin1Char(')');
    inTransaction([&] {
        execute(QStringLiteral("CREATE TABLE ") + d.quote(table.name) + QStringLiteral(" (") +
                parts.join(QStringLiteral(", ")) + QLatin1Char(')'));
        for (const auto& column : table.columns)
            setKindComment(d.quote(table.name), column.name, createdType(table, column));
    });
}

void PostgresEngine::completeTable(const TableDefinition& table) {
    const auto& d = dialect();
    inTransaction([&] {
        // References after the rows: the tables may come in any order.
        for (const auto& reference : table.references) {
            QString text = QStringLiteral("ALTER TABLE %1 ADD FOREIGN KEY (%2) REFERENCES %3")
                               .arg(d.quote(table.name), d.quotedList(reference.columns),
                                    d.quote(reference.parent));
            if (!reference.parentColumns.isEmpty())
                text +=
                    QStringLiteral(" (") + d.quotedList(reference.parentColumns) + QLatin1Char(')');
            for (const auto& [action, word] : {std::pair{reference.onUpdate, "UPDATE"},
                                               std::pair{reference.onDelete, "DELETE"}}) {
                const QString upper = action.toUpper();
                // Only the actions the server knows; anything else is left at no action.
                if (upper == QLatin1String("CASCADE") || upper == QLatin1String("SET NULL") ||
                    upper == QLatin1String("SET DEFAULT") || upper == QLatin1String("RESTRICT"))
                    text += QStringLiteral(" ON %1 %2").arg(QLatin1String(word), upper);
            }
            execute(text);
        }
        for (const auto& index : table.indexes)
            execute(d.createIndex(index.name, table.name, index.columns, index.unique));
        const QString counter = autoNumberColumn(table.name);
        if (counter.isEmpty())
            return;
        // Numbers once given out are not given again.
        const qint64 highest = std::max(
            table.lastAutoNumber, queryValue(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2")
                                                 .arg(d.quote(counter), d.quote(table.name)))
                                      .toLongLong());
        query(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?)::regclass, ?, ?)"),
              {d.quote(table.name), counter, std::max<qint64>(highest, 1), highest > 0});
    });
}

void PostgresEngine::createDetailTable(const QString& name, const QString& parent) {
    bool keyed = false;
    for (const auto& column : columns(parent))
        keyed = keyed || column.primaryKey;
    if (!keyed)
        raiseAppError(noPrimaryKey(parent));
    const auto& d = dialect();
    inTransaction([&] {
        execute(QStringLiteral("CREATE TABLE %1 (%2 %3%4, %5 %6 NOT NULL REFERENCES %7)")
                    .arg(d.quote(name), d.quote(RecordNoField),
                         d.declaredType({ColumnKind::AutoNumber, 0}), d.autoNumberKey(),
                         d.quote(ParentRecordField), d.declaredType({ColumnKind::Integer, 0}),
                         d.quote(parent)));
        setKindComment(d.quote(name), RecordNoField, {ColumnKind::AutoNumber, 0});
        setKindComment(d.quote(name), ParentRecordField, {ColumnKind::Integer, 0});
    });
}

void PostgresEngine::dropTable(const QString& table) {
    refuseDropWhileReferenced(table, referencingTables(table));
    execute(dialect().dropTable(table));
}

void PostgresEngine::dropTables(const QStringList& tables) {
    if (!tables.isEmpty())
        execute(QStringLiteral("DROP TABLE ") + dialect().quotedList(tables));
}

void PostgresEngine::addColumn(const QString& table, const ColumnDefinition& column) {
    const auto& d = dialect();
    const QString quotedTable = d.quote(table);
    const QString quoted = d.quote(column.name);
    inTransaction([&] {
        QString text = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                           .arg(quotedTable, quoted, d.declaredType(column.type));
        if (column.notNull)
            text += QStringLiteral(" NOT NULL DEFAULT ") + emptyValue(column.type.kind);
        execute(text);
        // Existing rows got the empty value; new ones must fill the column.
        if (column.notNull)
            execute(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP DEFAULT")
                        .arg(quotedTable, quoted));
        setKindComment(quotedTable, column.name, column.type);
    });
}

void PostgresEngine::removeColumn(const QString& table, const QString& column) {
    const auto& d = dialect();
    ColumnInfo found;
    for (const auto& info : columns(table))
        if (info.name.compare(column, Qt::CaseInsensitive) == 0)
            found = info;
    if (found.name.isEmpty())
        raiseDatabaseError(QStringLiteral("no such column: \"%1\"").arg(column));
    // The server would take the key or a reference away with the column; this system never
    // drops those with a column.
    refuseKeyColumnDrop(table, found.name);
    execute(
        QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(d.quote(table), d.quote(found.name)));
}

void PostgresEngine::changeColumn(const QString& table, const ColumnDefinition& column) {
    const auto& d = dialect();
    ColumnInfo current;
    for (const auto& info : columns(table))
        if (info.name.compare(column.name, Qt::CaseInsensitive) == 0)
            current = info;
    if (current.name.isEmpty())
        raiseDatabaseError(QStringLiteral("no such column: \"%1\"").arg(column.name));
    const QString quotedTable = d.quote(table);
    const QString quoted = d.quote(current.name);
    const QString asText = QStringLiteral("CAST(%1 AS text)").arg(quoted);
    const bool binarySource = current.declaredType == QLatin1String("bytea");
    const auto kind = column.type.kind;
    const QString target = d.declaredType(column.type);

    // What the server would refuse or change silently is refused first, in the user's words.
    QString misfit;
    QVariantList misfitValues;
    if (isNumericKind(kind)) {
        misfit = asText + QStringLiteral(" !~ ?");
        misfitValues << NumberPattern;
    } else if (kind == ColumnKind::Text) {
        misfit = QStringLiteral("length(%1) > %2").arg(asText).arg(column.type.size);
    } else if (kind == ColumnKind::Binary) {
        misfit = QStringLiteral("octet_length(%1) > %2")
                     .arg(binarySource ? quoted : asText)
                     .arg(column.type.size);
    }
    QString converted;
    if (isNumericKind(kind))
        converted = QStringLiteral("CAST(CAST(%1 AS numeric) AS %2)").arg(asText, target);
    else if (kind == ColumnKind::LongBinary || kind == ColumnKind::Binary)
        converted = binarySource ? quoted : QStringLiteral("convert_to(%1, 'UTF8')").arg(asText);
    else
        converted = QStringLiteral("CAST(%1 AS %2)").arg(asText, target);

    inTransaction([&] {
        if (!misfit.isEmpty() &&
            query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NOT NULL AND %3 LIMIT 1")
                      .arg(quotedTable, quoted, misfit),
                  misfitValues)
                .next())
            raiseAppError(dataDoesNotFit(current.name, column.type));
        execute(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 USING %4")
                    .arg(quotedTable, quoted, target, converted));
        execute(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3")
                    .arg(quotedTable, quoted,
                         column.notNull ? QStringLiteral("SET NOT NULL")
                                        : QStringLiteral("DROP NOT NULL")));
        setKindComment(quotedTable, current.name, column.type);
    });
}

void PostgresEngine::createWorkTable(const QString& table, const QList<ColumnDefinition>& columns) {
    const auto& d = dialect();
    QStringList parts;
    for (const auto& column : columns) {
        QString text = d.quote(column.name) + QLatin1Char(' ') + d.declaredType(column.type);
        if (column.notNull)
            text += QStringLiteral(" NOT NULL");
        parts << text;
    }
    // The rows keep the order they were written in through the hidden row number.
    parts << d.quote(WorkRowField) + QStringLiteral(" bigint GENERATED ALWAYS AS IDENTITY");
    execute(QStringLiteral("DROP TABLE IF EXISTS ") + d.temporaryTable(table));
    execute(QStringLiteral("CREATE TEMP TABLE %1 (%2)")
                .arg(d.quote(table), parts.join(QStringLiteral(", "))));
    for (const auto& column : columns)
        setKindComment(d.temporaryTable(table), column.name, column.type);
}

} // namespace tkm
