/*
 * Converts a Jet site database into a new workspace folder holding a SQLite database and a
 * data-link file. convertJetSiteDatabase checks the file kind, stages the workspace in a temporary
 * folder beside the target and reads the enforced references. For each source table it then runs a
 * CREATE TABLE built by createStatement and copies the rows with copyRows, all in one SQLite
 * transaction. Only after the database scope ends and the data-link file is written does
 * StagedWorkspace::commit move the files into place. An exception before that leaves the staging
 * folder for the destructor to remove.
 */
#include "data/JetConversion.h"

#include "core/AtomicFile.h"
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

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace tkm {

namespace {

// One relationship: the child table's `from` columns refer to the parent's `to` columns, paired by
// position.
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
// A file without a relationship table simply has none; one that cannot be read fails.
QList<Reference> readReferences(SourceDatabase& source, const QStringList& tables) {
    // Keyed by relationship name, so the references come out sorted by name, and the several rows
    // of one multi-column relationship merge into one entry.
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
        // Without the name and column columns nothing can be built, so there are no references.
        // The flags and order columns are optional.
        if (name < 0 || child < 0 || from < 0 || parent < 0 || to < 0)
            return {};
        // For each relationship, column position maps to a (from, to) pair; the map keeps the
        // pairs in position order.
        std::map<QString, std::map<qint64, std::pair<QString, QString>>> columns;
        QVariantList row;
        while (relations->next(row)) {
            // With no grbit column, every relationship counts as enforced and has no cascades.
            const qint64 grbit = flags >= 0 ? row[flags].toLongLong() : 0;
            if (grbit & NotEnforced)
                continue;
            const QString key = row[name].toString();
            auto& reference = byName[key];
            reference.child = row[child].toString();
            reference.parent = row[parent].toString();
            reference.cascadeUpdate = grbit & CascadeUpdates;
            reference.cascadeDelete = grbit & CascadeDeletes;
            // Without icolumn, the position is the number of pairs seen so far, so row order
            // decides: the second row of a relationship gets position 1.
            const qint64 position =
                order >= 0 ? row[order].toLongLong() : qint64(columns[key].size());
            columns[key][position] = {row[from].toString(), row[to].toString()};
        }
        // Every key in byName also has an entry in columns, since both are filled in the same loop
        // pass.
        for (auto& [key, reference] : byName)
            for (const auto& [position, pair] : columns[key]) {
                reference.from << pair.first;
                reference.to << pair.second;
            }
    } catch (const MissingSourceTable&) {
        return {};
    }
    QList<Reference> references;
    // A reference is kept only when both its tables are among those being copied.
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
        // True only for the key column of a table whose primary key has exactly one column.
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
    // A composite key cannot be marked on a column, so it becomes a table constraint.
    if (key.size() > 1)
        parts << QStringLiteral("PRIMARY KEY (") + dialect.quotedList(key) + QLatin1Char(')');
    for (const auto& reference : references) {
        // The same reference list serves every table, and only the references whose child is this
        // table become its foreign keys.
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
    // The prepared statement is built once per table, with the columns in source.columns() order.
    // Each row's values are bound by index, so they must come in that same order.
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

// A workspace folder built aside ("FOLDER.PID.part" beside it) and moved into place at the
// end, so that a conversion that fails or is killed leaves nothing where the workspace goes.
// The files go in one rename when the folder is new or empty, else one by one.
class StagedWorkspace {
  public:
    // Refuses when either final file already exists. It creates only the target's parent, so the
    // target itself can still arrive in one rename, and it removes leftovers from earlier runs
    // before making a fresh staging folder.
    explicit StagedWorkspace(const QString& folder) {
        const QString target = QDir::cleanPath(QDir(folder).absolutePath());
        final_ = {QDir(target).filePath(QString::fromLatin1(DataLinkFileName)),
                  QDir(target).filePath(DefaultDatabaseFileName)};
        for (const auto& path : {final_.udlPath, final_.databasePath})
            if (QFileInfo::exists(path))
                raiseAppError(QStringLiteral("Файл \"%1\" уже существует").arg(path));
        const QFileInfo info(target);
        if (!QDir().mkpath(info.absolutePath()))
            raiseAppError(QStringLiteral("Не удалось создать папку \"%1\"").arg(folder));
        target_ = target;
        const std::string native = QFile::encodeName(target).toStdString();
        removeStaleTemporaries(native);
        staging_ = QFile::decodeName(QByteArray::fromStdString(temporaryPathFor(native)));
        // A staging folder left at this exact path by an earlier run is emptied before reuse.
        QDir(staging_).removeRecursively();
        if (!QDir().mkpath(staging_))
            raiseAppError(QStringLiteral("Не удалось создать папку \"%1\"").arg(staging_));
        staged_ = {QDir(staging_).filePath(QString::fromLatin1(DataLinkFileName)),
                   QDir(staging_).filePath(DefaultDatabaseFileName)};
    }
    ~StagedWorkspace() {
        // staging_ is cleared after a whole-folder rename, so the moved folder is never removed.
        // Otherwise the staging folder and anything still in it go away.
        if (!staging_.isEmpty())
            QDir(staging_).removeRecursively();
    }
    StagedWorkspace(const StagedWorkspace&) = delete;
    StagedWorkspace& operator=(const StagedWorkspace&) = delete;

    const WorkspaceFiles& staged() const { return staged_; }
    const WorkspaceFiles& files() const { return final_; }

    void commit() {
        const QByteArray from = QFile::encodeName(staging_);
        const QByteArray to = QFile::encodeName(target_);
        // A missing or empty folder is replaced at once.
        if (::rename(from.constData(), to.constData()) == 0) {
            // Clearing this keeps the destructor from removing what now lives at the target.
            staging_.clear();
            return;
        }
        // Any other failure stops the commit with the system's error text.
        if (errno != ENOTEMPTY && errno != EEXIST)
            refuse(target_);
        // A folder that holds other files gets the two files, the database first: the
        // data-link file is what makes the folder a workspace.
        moveInto(staged_.databasePath, final_.databasePath);
        try {
            moveInto(staged_.udlPath, final_.udlPath);
        } catch (...) {
            ::rename(QFile::encodeName(final_.databasePath).constData(),
                     QFile::encodeName(staged_.databasePath).constData());
            throw;
        }
    }

  private:
    static void moveInto(const QString& from, const QString& to) {
        // RENAME_NOREPLACE makes the move fail instead of overwriting a file that appeared after
        // the constructor's check.
        if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                        QFile::encodeName(to).constData(), RENAME_NOREPLACE) != 0)
            refuse(to);
    }
    [[noreturn]] static void refuse(const QString& path) {
        // Uses errno as left by the failed call, so nothing may run between that call and this.
        raiseAppError(QStringLiteral("Не удалось поместить \"%1\" на место: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }

    QString target_, staging_;
    WorkspaceFiles staged_, final_;
};

} // namespace

ConversionResult
convertJetSiteDatabase(const QString& jetPath, const QString& folder,
                       const std::function<void(const QString& table, qint64 rows)>& progress) {
    // A SQLite file is refused like any other non-Jet file.
    switch (probeDatabaseFile(jetPath)) {
    case DatabaseFileKind::Missing:
        raiseAppError(QStringLiteral("Файл \"%1\" не найден").arg(jetPath));
    case DatabaseFileKind::Unreadable:
        raiseAppError(QStringLiteral("Нет доступа к файлу \"%1\": %2")
                          .arg(jetPath, unreadableReason(jetPath)));
    case DatabaseFileKind::Jet:
        break;
    case DatabaseFileKind::Sqlite:
    case DatabaseFileKind::Other:
        raiseAppError(QStringLiteral("Файл \"%1\" не является базой данных Jet").arg(jetPath));
    }
    // Built before the source is opened, so an existing target file is reported first.
    StagedWorkspace workspace(folder);
    auto source = openSourceDatabase(jetPath);
    const QStringList tables = source->tables();
    const QList<Reference> references = readReferences(*source, tables);
    const SqliteDialect dialect;
    ConversionResult result;
    {
        // The block ends the target's ScopedDatabase before the data-link file is written and the
        // files are moved.
        ScopedDatabase target(workspace.staged().databasePath, true);
        const auto& db = target.db();
        // As in every new site database: images are stepped over when other columns are read.
        runStatement(db, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
        // All tables and rows are committed together. A throw skips COMMIT, and the staging folder
        // is then removed.
        runStatement(db, QStringLiteral("BEGIN"));
        for (const auto& table : tables) {
            auto rows = source->table(table);
            runStatement(db, createStatement(dialect, table, rows->columns(), references));
            const qint64 copied = copyRows(db, dialect, table, *rows);
            result.rows += copied;
            ++result.tables;
            // Called after each table with the number of rows copied; the callback may be empty.
            if (progress)
                progress(table, copied);
        }
        runStatement(db, QStringLiteral("COMMIT"));
    }
    // The data-link file names the database file only, so the two stay valid together after the
    // move.
    writeDataLink(workspace.staged().udlPath, DefaultDatabaseFileName);
    workspace.commit();
    // Reports the final paths, not the staging ones.
    result.files = workspace.files();
    return result;
}

} // namespace tkm
