#include "data/SchemaEditing.h"

#include "data/DataErrors.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"

#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <map>

namespace tkm {

namespace {

// Every read in this file steps through its rows once, so the query is opened forward-only.
QSqlQuery select(const QSqlDatabase& db, const QString& statement,
                 const QVariantList& values = {}) {
    return runQuery(db, statement, values, true);
}

// Returns an invalid QVariant when the statement yields no row, which rebuild uses to tell that a
// table has no sqlite_sequence row yet.
QVariant selectValue(const QSqlDatabase& db, const QString& statement,
                     const QVariantList& values = {}) {
    auto query = select(db, statement, values);
    return query.next() ? query.value(0) : QVariant();
}

// A table's definition as the engine keeps it, enough to create it again.
struct StoredColumn {
    QString name;
    QString declaredType;
    bool notNull = false;
    QString defaultSql;  // the DEFAULT expression as written, empty for none
    int keyPosition = 0; // 1-based position in the primary key, 0 when not part of it
};

// One FOREIGN KEY clause; `from` and `to` are parallel lists with one entry per column pair, in
// the order the engine reports them.
struct StoredForeignKey {
    QString parent;
    QStringList from;
    QStringList to; // empty entries: the parent's key
    QString onUpdate, onDelete;
};

// Filled by readTable and written back by createStatement; `columns` keeps the engine's field
// order, so the rebuilt table has the same column order.
struct StoredTable {
    QList<StoredColumn> columns;
    QList<StoredForeignKey> foreignKeys;
    QStringList indexesAndTriggers; // their CREATE statements
    // Set when the stored CREATE text contains the word AUTOINCREMENT anywhere, in any case.
    bool autoIncrement = false;

    // Matches ignoring case, as the engine does for column names; -1 tells addColumn and
    // changeColumn the column is absent.
    int indexOf(const QString& name) const {
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }
    // Only a single-column key declared exactly "INTEGER" is an alias for the rowid; "INT" or
    // "BIGINT" do not match here, so such tables copy rowid explicitly in rebuild.
    bool hasRowidKey() const {
        const QStringList names = key();
        return names.size() == 1 && columns[indexOf(names.first())].declaredType.compare(
                                        QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
    }
    // The std::map sorts by key position, so columns b (position 2) and a (position 1) give [a, b]
    // regardless of their field order.
    QStringList key() const {
        std::map<int, QString> ordered;
        for (const auto& column : columns)
            if (column.keyPosition > 0)
                ordered[column.keyPosition] = column.name;
        QStringList names;
        for (const auto& [position, name] : ordered)
            names << name;
        return names;
    }
};

StoredTable readTable(const QSqlDatabase& db, const QString& table) {
    StoredTable stored;
    auto columns = select(db,
                          QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                         "pragma_table_info(?) ORDER BY cid"),
                          {table});
    // A null dflt_value converts to an empty string, which later means "no DEFAULT".
    while (columns.next())
        stored.columns << StoredColumn{columns.value(0).toString(), columns.value(1).toString(),
                                       columns.value(2).toInt() != 0, columns.value(3).toString(),
                                       columns.value(4).toInt()};
    if (stored.columns.isEmpty())
        raiseDatabaseError(QStringLiteral("Таблица \"%1\" не найдена").arg(table));

    auto keys = select(db,
                       QStringLiteral("SELECT id, \"table\", \"from\", \"to\", on_update, "
                                      "on_delete FROM pragma_foreign_key_list(?) ORDER BY id, seq"),
                       {table});
    int lastId = -1;
    while (keys.next()) {
        if (keys.value(0).toInt() != lastId) {
            lastId = keys.value(0).toInt();
            stored.foreignKeys << StoredForeignKey{keys.value(1).toString(),
                                                   {},
                                                   {},
                                                   keys.value(4).toString(),
                                                   keys.value(5).toString()};
        }
        stored.foreignKeys.last().from << keys.value(2).toString();
        // A reference written without parent columns reports a null "to", stored as an empty
        // string that createStatement looks for.
        stored.foreignKeys.last().to << keys.value(3).toString();
    }

    const QString createSql =
        selectValue(db,
                    QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND "
                                   "name = ?"),
                    {table})
            .toString();
    stored.autoIncrement = createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

    // Indexes the engine makes for PRIMARY KEY and UNIQUE have no SQL text and are excluded; the
    // remaining CREATE statements are rerun after the rebuild.
    auto extras = select(db,
                         QStringLiteral("SELECT sql FROM sqlite_schema WHERE type IN ('index', "
                                        "'trigger') AND tbl_name = ? AND sql IS NOT NULL"),
                         {table});
    while (extras.next())
        stored.indexesAndTriggers << extras.value(0).toString();
    return stored;
}

// A single-column key is written inline on its column; a key of two or more columns becomes a
// trailing table constraint.
QString createStatement(const SqlDialect& dialect, const QString& table,
                        const StoredTable& stored) {
    const QStringList key = stored.key();
    QStringList parts;
    for (const auto& column : stored.columns) {
        QString text = dialect.quote(column.name);
        if (!column.declaredType.isEmpty())
            text += QLatin1Char(' ') + column.declaredType;
        // Inline placement keeps an INTEGER key a rowid alias, and is the only place the engine
        // accepts AUTOINCREMENT.
        if (key.size() == 1 && column.keyPosition == 1)
            text += stored.autoIncrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT")
                                         : QStringLiteral(" PRIMARY KEY");
        if (column.notNull)
            text += QStringLiteral(" NOT NULL");
        if (!column.defaultSql.isEmpty())
            text += QStringLiteral(" DEFAULT ") + column.defaultSql;
        parts << text;
    }
    // For key [a, b] this appends PRIMARY KEY (a, b), with both names quoted by the dialect.
    if (key.size() > 1)
        parts << QStringLiteral("PRIMARY KEY (") + dialect.quotedList(key) + QLatin1Char(')');
    for (const auto& reference : stored.foreignKeys) {
        QString text = QStringLiteral("FOREIGN KEY (") + dialect.quotedList(reference.from) +
                       QStringLiteral(") REFERENCES ") + dialect.quote(reference.parent);
        // Without a column list, REFERENCES targets the parent's primary key, which is what an
        // empty "to" entry recorded.
        if (!reference.to.contains(QString()))
            text += QStringLiteral(" (") + dialect.quotedList(reference.to) + QLatin1Char(')');
        // NO ACTION is the engine's default, so writing it is skipped.
        for (const auto& [action, word] :
             {std::pair{reference.onUpdate, "UPDATE"}, std::pair{reference.onDelete, "DELETE"}})
            if (!action.isEmpty() && action != QLatin1String("NO ACTION"))
                text += QStringLiteral(" ON %1 %2").arg(QLatin1String(word), action);
        parts << text;
    }
    return QStringLiteral("CREATE TABLE ") + dialect.quote(table) + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Replaces `table` by a table defined as `target`, filling its columns from the expressions
// `sources` (one per target column, in terms of the old table). `check` runs on the new table
// before the change is committed and raises to abandon it.
void rebuild(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
             const StoredTable& target, const QStringList& sources,
             const std::function<void()>& check = {}) {
    // References must not be enforced while the table is briefly missing; the setting only
    // changes outside a transaction.
    const bool enforced = selectValue(db, QStringLiteral("PRAGMA foreign_keys")).toInt() != 0;
    // Enforcement is restored on both the failing and the succeeding path, and only when it was on
    // before, so a connection without enforcement stays without it.
    if (enforced)
        runStatement(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        runInTransaction(db, [&] {
            // The scratch name starts with the work-table prefix; an underscore is appended until
            // no schema object of any type has that name, ignoring case.
            QString scratch = QStringLiteral("__перестройка_") + table;
            while (selectValue(db,
                               QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE "
                                              "name = ? COLLATE NOCASE"),
                               {scratch})
                       .toInt() > 0)
                scratch += QLatin1Char('_');
            // Read before the old table is dropped, because dropping a table removes its
            // sqlite_sequence row.
            const QVariant sequence =
                target.autoIncrement
                    ? selectValue(db,
                                  QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"),
                                  {table})
                    : QVariant();

            runStatement(db, createStatement(dialect, scratch, target));
            QStringList names;
            for (const auto& column : target.columns)
                names << dialect.quote(column.name);
            // Rows keep their rowid; an INTEGER key is the rowid itself and copies it anyway.
            const QString rowid = target.hasRowidKey() ? QString() : QStringLiteral("rowid, ");
            // With a rowid to keep this becomes INSERT INTO scratch (rowid, a, b) SELECT rowid, x,
            // y FROM table, where x and y are the source expressions in target column order.
            runStatement(db,
                         QStringLiteral("INSERT INTO %1 (%2%3) SELECT %2%4 FROM %5")
                             .arg(dialect.quote(scratch), rowid, names.join(QStringLiteral(", ")),
                                  sources.join(QStringLiteral(", ")), dialect.quote(table)));
            // Dropping first frees the name for the rename; being inside the transaction, a later
            // failure brings the old table back.
            runStatement(db, dialect.dropTable(table));
            runStatement(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                                 .arg(dialect.quote(scratch), dialect.quote(table)));
            if (sequence.isValid() && target.autoIncrement) {
                // Numbers once given out are not given again, as before the rebuild.
                keepAutoNumberPast(db, dialect, table, sequence.toLongLong());
            }
            // The old table's indexes and triggers went with it; their statements name the table,
            // so they run only once the scratch table bears that name.
            for (const auto& statement : target.indexesAndTriggers)
                runStatement(db, statement);
            // Enforcement was off during the copy, so any row here is a reference to a missing
            // parent record; raising rolls the whole rebuild back.
            if (select(db, QStringLiteral("PRAGMA foreign_key_check(") + dialect.quote(table) +
                               QLatin1Char(')'))
                    .next())
                raiseAppError(
                    QStringLiteral("Записи таблицы \"%1\" ссылаются на несуществующие записи")
                        .arg(table));
            // Runs inside the transaction against the new table, so raising undoes the rebuild.
            if (check)
                check();
        });
    } catch (...) {
        if (enforced)
            runStatement(db, QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    if (enforced)
        runStatement(db, QStringLiteral("PRAGMA foreign_keys = ON"));
}

// Copies each column as itself; callers append an expression for a column that did not exist
// before.
QStringList columnExpressions(const SqlDialect& dialect, const StoredTable& stored) {
    QStringList expressions;
    for (const auto& column : stored.columns)
        expressions << dialect.quote(column.name);
    return expressions;
}

// The value existing rows get in a new NOT NULL column.
QString emptyValueOf(ColumnKind kind) {
    // Numeric kinds get 0, binary kinds an empty blob, every other kind empty text.
    if (isNumericKind(kind))
        return QStringLiteral("0");
    if (kind == ColumnKind::LongBinary || kind == ColumnKind::Binary)
        return QStringLiteral("X''");
    return QStringLiteral("''");
}

} // namespace

QString dataDoesNotFit(const QString& column, ColumnType type) {
    return QStringLiteral("Данные колонки \"%1\" не подходят к типу %2")
        .arg(column, jetTypeText(type));
}

// Only the first referencing table is named in the refusal.
void refuseDropWhileReferenced(const QString& table, const QStringList& referencing) {
    if (!referencing.isEmpty())
        raiseAppError(
            QStringLiteral("Таблицу \"%1\" нельзя удалить: на её записи ссылается таблица "
                           "\"%2\"")
                .arg(table, referencing.first()));
}

QString noPrimaryKey(const QString& table) {
    return QStringLiteral("У таблицы \"%1\" нет первичного ключа").arg(table);
}

const QStringList& columnTypeWords() {
    static const QStringList words{
        QStringLiteral("MONEY"),     QStringLiteral("DATETIME"), QStringLiteral("TEXT"),
        QStringLiteral("CHARACTER"), QStringLiteral("BIT"),      QStringLiteral("BYTE"),
        QStringLiteral("SMALLINT"),  QStringLiteral("INTEGER"),  QStringLiteral("IMAGE"),
        QStringLiteral("MEMO"),      QStringLiteral("BINARY"),   QStringLiteral("REAL"),
        QStringLiteral("FLOAT"),     QStringLiteral("GUID"),     QStringLiteral("NUMERIC")};
    return words;
}

int columnSizeCount(const QString& typeWord) {
    if (typeWord == QLatin1String("TEXT") || typeWord == QLatin1String("CHARACTER"))
        return 255;
    if (typeWord == QLatin1String("BINARY"))
        return 510;
    return 0;
}

// Example: "text(50)  not null" simplifies to "text(50) not null", sets notNull and leaves
// "text(50)" for columnTypeFromJet. A bare "NOT NULL" has no leading space, matches the second
// branch and is refused as an empty type.
ColumnDefinition parseColumnDefinition(const QString& name, const QString& typeText) {
    QString text = typeText.simplified();
    ColumnDefinition column;
    column.name = name;
    static const QString notNull = QStringLiteral(" NOT NULL");
    if (text.endsWith(notNull, Qt::CaseInsensitive)) {
        column.notNull = true;
        text.chop(notNull.size());
    } else if (text.compare(notNull.trimmed(), Qt::CaseInsensitive) == 0) {
        text.clear();
    }
    if (text.isEmpty())
        raiseAppError(QStringLiteral("Не выбран тип данных колонки \"%1\"").arg(name));
    column.type = columnTypeFromJet(text);
    if (column.type.kind == ColumnKind::Unknown)
        raiseAppError(QStringLiteral("Неизвестный тип данных \"%1\"").arg(text));
    if (column.type.kind == ColumnKind::AutoNumber)
        raiseAppError(QStringLiteral("Колонку-счётчик можно создать только вместе с таблицей"));
    return column;
}

// Refuses any leading underscore, which is wider than the "__" work-table prefix.
bool isUserTableName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('_'));
}

// The parent must have a key because the REFERENCES clause names no columns and so points at the
// parent's primary key.
void createDetailTable(const QSqlDatabase& db, const SqlDialect& dialect, const QString& name,
                       const QString& parent) {
    if (readTable(db, parent).key().isEmpty())
        raiseAppError(noPrimaryKey(parent));
    runStatement(db,
                 QStringLiteral("CREATE TABLE %1 (%2 %3 PRIMARY KEY AUTOINCREMENT, %4 %5 NOT "
                                "NULL REFERENCES %6)")
                     .arg(dialect.quote(name), dialect.quote(RecordNoField),
                          dialect.declaredType({ColumnKind::AutoNumber, 0}),
                          dialect.quote(ParentRecordField),
                          dialect.declaredType({ColumnKind::Integer, 0}), dialect.quote(parent)));
}

// Asks each table's foreign key list whether it names `table`, ignoring case; a table that refers
// only to itself is left out, so it can still be dropped.
QStringList referencingTables(const QSqlDatabase& db, const QString& table) {
    QStringList tables;
    for (const auto& other : tableNames(db)) {
        if (other.compare(table, Qt::CaseInsensitive) == 0)
            continue;
        auto keys = select(db,
                           QStringLiteral("SELECT 1 FROM pragma_foreign_key_list(?) WHERE "
                                          "\"table\" = ? COLLATE NOCASE"),
                           {other, table});
        if (keys.next())
            tables << other;
    }
    return tables;
}

// The check and the drop are two separate statements, not one transaction.
void dropTable(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table) {
    refuseDropWhileReferenced(table, referencingTables(db, table));
    runStatement(db, dialect.dropTable(table));
}

// A nullable column is added by the dialect's statement directly; a NOT NULL column needs a
// rebuild. The duplicate check raises in the engine's own wording.
void addColumn(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
               const ColumnDefinition& column) {
    if (!column.notNull) {
        runStatement(db, dialect.addColumn(table, column));
        return;
    }
    StoredTable target = readTable(db, table);
    if (target.indexOf(column.name) >= 0)
        raiseDatabaseError(QStringLiteral("duplicate column name: %1").arg(column.name));
    QStringList sources = columnExpressions(dialect, target);
    // The new column is not part of the key and has no DEFAULT, so after the rebuild every insert
    // must supply it; existing rows receive the empty value of its kind.
    target.columns << StoredColumn{column.name, dialect.declaredType(column.type), true, {}, 0};
    sources << emptyValueOf(column.type.kind);
    rebuild(db, dialect, table, target, sources);
}

namespace {

// A UNIQUE constraint of the column: the rebuild could not keep it, and the engine's refusal
// would say so only in its own words.
void refuseUniqueColumnDrop(const QSqlDatabase& db, const QString& table, const QString& column) {
    // Origin 'u' marks the indexes the engine created for UNIQUE constraints.
    auto unique = select(db,
                         QStringLiteral("SELECT 1 FROM pragma_index_list(?) l, "
                                        "pragma_index_info(l.name) i WHERE l.origin = 'u' AND "
                                        "i.name = ? COLLATE NOCASE"),
                         {table, column});
    if (unique.next())
        raiseAppError(QStringLiteral("Колонку \"%1\" нельзя удалить: её значения не должны "
                                     "повторяться (ограничение UNIQUE)")
                          .arg(column));
}

} // namespace

// Deleting first makes the insert work whether or not the table already had a sequence row. With
// lastGiven 120 and a largest rowid of 95 the sequence becomes 120, so the next autonumber is 121;
// an empty table gives max(lastGiven, 0).
void keepAutoNumberPast(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
                        qint64 lastGiven) {
    runStatement(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table});
    runStatement(db,
                 QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, max(?, "
                                "coalesce((SELECT max(rowid) FROM %1), 0)))")
                     .arg(dialect.quote(table)),
                 {table, lastGiven});
}

// The UNIQUE check runs before the transaction; the index drops and the column drop then succeed
// or fail together.
void removeColumn(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
                  const QString& column) {
    refuseUniqueColumnDrop(db, table, column);
    runInTransaction(db, [&] {
        // The sort indexes made for a column go with it; keys and references stay the
        // engine's reasons to refuse.
        QStringList indexes;
        // Origin 'c' selects indexes made with CREATE INDEX; an index covering this column
        // together with others is dropped whole, and DISTINCT drops each one once.
        auto query = select(db,
                            QStringLiteral("SELECT DISTINCT l.name FROM pragma_index_list(?) l, "
                                           "pragma_index_info(l.name) i WHERE l.origin = 'c' AND "
                                           "i.name = ? COLLATE NOCASE"),
                            {table, column});
        while (query.next())
            indexes << query.value(0).toString();
        // Finishing the query releases its read of the schema before the indexes are dropped.
        query.finish();
        for (const auto& index : indexes)
            runStatement(db, QStringLiteral("DROP INDEX ") + dialect.quote(index));
        runStatement(db, dialect.dropColumn(table, column));
    });
}

// Only the declared type and NOT NULL change; name, default, key position and references are kept,
// and values are copied unchanged, so a null in a column made NOT NULL makes the copy fail with
// DatabaseError.
void changeColumn(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
                  const ColumnDefinition& column) {
    StoredTable target = readTable(db, table);
    const int index = target.indexOf(column.name);
    if (index < 0)
        raiseDatabaseError(QStringLiteral("no such column: %1").arg(column.name));
    auto& changed = target.columns[index];
    changed.declaredType = dialect.declaredType(column.type);
    changed.notNull = column.notNull;
    const QString quoted = dialect.quote(changed.name);
    const QString quotedTable = dialect.quote(table);
    rebuild(db, dialect, table, target, columnExpressions(dialect, target), [&] {
        // The engine stores what does not convert as it was; the old database refused it.
        QString misfit;
        const auto kind = column.type.kind;
        // For TEXT of size 50 the test is length(col) > 50, so a 60-character value refuses the
        // change; numeric kinds refuse any text or blob, binary compares byte length, and other
        // kinds are not checked.
        if (isNumericKind(kind))
            misfit = QStringLiteral("typeof(%1) NOT IN ('integer', 'real', 'null')").arg(quoted);
        else if (kind == ColumnKind::Text)
            misfit = QStringLiteral("length(%1) > %2").arg(quoted).arg(column.type.size);
        else if (kind == ColumnKind::Binary)
            misfit =
                QStringLiteral("length(CAST(%1 AS BLOB)) > %2").arg(quoted).arg(column.type.size);
        if (!misfit.isEmpty() &&
            select(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(quotedTable, misfit))
                .next())
            raiseAppError(dataDoesNotFit(column.name, column.type));
    });
}

// requireIdle raises when an operation is running or nothing is open; each overload below then
// delegates to the engine.
void createDetailTable(SiteConnection& data, const QString& name, const QString& parent) {
    data.requireIdle();
    data.engine().createDetailTable(name, parent);
}

void dropTable(SiteConnection& data, const QString& table) {
    data.requireIdle();
    data.engine().dropTable(table);
}

void addColumn(SiteConnection& data, const QString& table, const ColumnDefinition& column) {
    data.requireIdle();
    data.engine().addColumn(table, column);
}

void removeColumn(SiteConnection& data, const QString& table, const QString& column) {
    data.requireIdle();
    data.engine().removeColumn(table, column);
}

void changeColumn(SiteConnection& data, const QString& table, const ColumnDefinition& column) {
    data.requireIdle();
    data.engine().changeColumn(table, column);
}

} // namespace tkm
