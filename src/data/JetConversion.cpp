#include "data/JetConversion.h"

#include "data/DataErrors.h"
#include "data/DataLink.h"
#include "data/ProductBaseSource.h"
#include "data/Schema.h"
#include "data/SiteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <map>

namespace tkm {

namespace {

struct Reference {
    QString child, parent;
    QStringList from, to;
    bool cascadeUpdate = false, cascadeDelete = false;
};

// Relationship flags the Jet file keeps for each reference.
constexpr qint64 NotEnforced = 0x2;
constexpr qint64 CascadeUpdates = 0x100;
constexpr qint64 CascadeDeletes = 0x1000;

// The enforced references between user tables, read from the engine's relationship table.
// A file without a readable relationship table simply has none.
QList<Reference> readReferences(SourceDatabase& source, const QStringList& tables) {
    std::map<QString, Reference> byName;
    try {
        auto relations = source.table(QStringLiteral("MSysRelationships"));
        const int name = relations->columnIndex(QStringLiteral("szRelationship"));
        const int child = relations->columnIndex(QStringLiteral("szObject"));
        const int from = relations->columnIndex(QStringLiteral("szColumn"));
        const int parent = relations->columnIndex(QStringLiteral("szReferencedObject"));
        const int to = relations->columnIndex(QStringLiteral("szReferencedColumn"));
        const int flags = relations->columnIndex(QStringLiteral("grbit"));
        const int order = relations->columnIndex(QStringLiteral("icolumn"));
        if (name < 0 || child < 0 || from < 0 || parent < 0 || to < 0)
            return {};
        std::map<QString, std::map<qint64, std::pair<QString, QString>>> columns;
        QVariantList row;
        while (relations->next(row)) {
            const qint64 grbit = flags >= 0 ? row[flags].toLongLong() : 0;
            if (grbit & NotEnforced)
                continue;
            const QString key = row[name].toString();
            auto& reference = byName[key];
            reference.child = row[child].toString();
            reference.parent = row[parent].toString();
            reference.cascadeUpdate = grbit & CascadeUpdates;
            reference.cascadeDelete = grbit & CascadeDeletes;
            const qint64 position =
                order >= 0 ? row[order].toLongLong() : qint64(columns[key].size());
            columns[key][position] = {row[from].toString(), row[to].toString()};
        }
        for (auto& [key, reference] : byName)
            for (const auto& [position, pair] : columns[key]) {
                reference.from << pair.first;
                reference.to << pair.second;
            }
    } catch (const AppError&) {
        return {};
    }
    QList<Reference> references;
    for (const auto& [key, reference] : byName)
        if (tables.contains(reference.child) && tables.contains(reference.parent))
            references << reference;
    return references;
}

QString createStatement(const SqlDialect& dialect, const QString& table,
                        const QList<SourceColumn>& columns, const QList<Reference>& references) {
    QStringList key;
    for (const auto& column : columns)
        if (column.primaryKey)
            key << column.name;
    QStringList parts;
    for (const auto& column : columns) {
        ColumnType type = column.type;
        const bool onlyKey = key.size() == 1 && column.primaryKey;
        // Only a table's single integer key can count by itself in SQLite.
        if (type.kind == ColumnKind::AutoNumber && !onlyKey)
            type = {ColumnKind::Integer, 0};
        QString text = dialect.quote(column.name) + QLatin1Char(' ') + dialect.declaredType(type);
        if (onlyKey)
            text += type.kind == ColumnKind::AutoNumber
                        ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT")
                        : QStringLiteral(" PRIMARY KEY");
        parts << text;
    }
    if (key.size() > 1)
        parts << QStringLiteral("PRIMARY KEY (") + dialect.quotedList(key) + QLatin1Char(')');
    for (const auto& reference : references) {
        if (reference.child != table)
            continue;
        QString text = QStringLiteral("FOREIGN KEY (") + dialect.quotedList(reference.from) +
                       QStringLiteral(") REFERENCES ") + dialect.quote(reference.parent) +
                       QStringLiteral(" (") + dialect.quotedList(reference.to) + QLatin1Char(')');
        if (reference.cascadeUpdate)
            text += QStringLiteral(" ON UPDATE CASCADE");
        if (reference.cascadeDelete)
            text += QStringLiteral(" ON DELETE CASCADE");
        parts << text;
    }
    return QStringLiteral("CREATE TABLE ") + dialect.quote(table) + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

qint64 copyRows(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
                SourceTable& source) {
    QStringList names, marks;
    for (const auto& column : source.columns()) {
        names << dialect.quote(column.name);
        marks << QStringLiteral("?");
    }
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(dialect.quote(table), names.join(QLatin1Char(',')),
                                 marks.join(QLatin1Char(',')))))
        raiseDatabaseError(insert);
    qint64 rows = 0;
    QVariantList row;
    while (source.next(row)) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            QVariant value = row[i];
            // A zero-length binary is kept as such, not as null.
            if (!value.isNull() && value.typeId() == QMetaType::QByteArray &&
                value.toByteArray().isNull())
                value = QByteArray("", 0);
            insert.bindValue(static_cast<int>(i), value);
        }
        if (!insert.exec())
            raiseDatabaseError(QStringLiteral("%1: %2").arg(table, insert.lastError().text()));
        ++rows;
    }
    return rows;
}

} // namespace

ConversionResult
convertJetSiteDatabase(const QString& jetPath, const QString& folder,
                       const std::function<void(const QString& table, qint64 rows)>& progress) {
    if (probeDatabaseFile(jetPath) != DatabaseFileKind::Jet)
        raiseAppError(QStringLiteral("Файл \"%1\" не является базой данных Jet").arg(jetPath));
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        raiseAppError(QStringLiteral("Не удалось создать папку \"%1\"").arg(folder));
    ConversionResult result;
    result.files = {dir.absoluteFilePath(QString::fromLatin1(DataLinkFileName)),
                    dir.absoluteFilePath(DefaultDatabaseFileName)};
    for (const auto& path : {result.files.udlPath, result.files.databasePath})
        if (QFileInfo::exists(path))
            raiseAppError(QStringLiteral("Файл \"%1\" уже существует").arg(path));

    auto source = openSourceDatabase(jetPath);
    const QStringList tables = source->tables();
    const QList<Reference> references = readReferences(*source, tables);
    const SqliteDialect dialect;
    try {
        ScopedDatabase target(result.files.databasePath, true);
        const auto& db = target.db();
        // As in every new site database: images are stepped over when other columns are read.
        runStatement(db, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
        runStatement(db, QStringLiteral("BEGIN"));
        for (const auto& table : tables) {
            auto rows = source->table(table);
            runStatement(db, createStatement(dialect, table, rows->columns(), references));
            const qint64 copied = copyRows(db, dialect, table, *rows);
            result.rows += copied;
            ++result.tables;
            if (progress)
                progress(table, copied);
        }
        runStatement(db, QStringLiteral("COMMIT"));
    } catch (...) {
        QFile::remove(result.files.databasePath);
        throw;
    }
    writeDataLink(result.files.udlPath, DefaultDatabaseFileName);
    return result;
}

} // namespace tkm
