/*
 * Copies the site tables of one data-link's database into another's, across either engine. Both
 * links are read, a copy onto itself is refused, and target tables of the same names are refused
 * unless `replace` is set. Within one target transaction the matching tables are dropped, each
 * source table is recreated and filled row by row through carried, and each table is completed
 * once all are filled, with progress callbacks per table and row. On any failure a database file
 * this call created is deleted along with its side files, and the exception is passed on.
 */
#include "data/DatabaseCopy.h"

#include "data/DataErrors.h"
#include "data/DataLink.h"
#include "data/ImageHistory.h"
#include "data/SiteEngine.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>

namespace tkm {

namespace {

// The program's work tables stay behind; the image history belongs to the sites and goes along.
bool isProgramTable(const QString& table) {
    return table.startsWith(QLatin1String("__")) && table != ImageHistoryTable;
}

// Moves a value into a column of `kind` on another engine: bytes stay bytes (a text in a
// binary field becomes its UTF-8 bytes), and an empty blob stays empty, not null.
QVariant carried(const QVariant& value, ColumnKind kind) {
    // Null stays null; a text bound for a binary column becomes its UTF-8 bytes.
    if (value.isNull())
        return value;
    const bool binary = kind == ColumnKind::LongBinary || kind == ColumnKind::Binary;
    if (binary && value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    // A null QByteArray inside a non-null value is replaced by an explicitly empty, non-null array
    // so the row keeps an empty blob.
    if (value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull())
        return QByteArray("", 0);
    return value;
}

} // namespace

DatabaseCopyResult copySiteDatabase(const QString& fromUdl, const QString& toUdl, bool replace,
                                    const DatabaseCopyProgress& progress) {
    const DataLink from = readDataLink(fromUdl);
    const DataLink to = readDataLink(toUdl);
    // Both the kind of link and the location must match; the comparison is case-sensitive, so
    // paths differing only in case count as different.
    if (from.isServer() == to.isServer() &&
        from.location().compare(to.location(), Qt::CaseSensitive) == 0)
        raiseAppError(QStringLiteral("Нельзя скопировать базу данных \"%1\" в неё саму")
                          .arg(from.location()));
    // Decided before the target is opened, so only a file that did not exist before this call is
    // removed on failure.
    const bool createsFile = !to.isServer() && !QFileInfo::exists(to.databasePath);

    static QAtomicInteger<int> copies;
    // Each call takes its own number for its connection names, so simultaneous copies do not share
    // connections.
    const int copy = copies.fetchAndAddRelaxed(1);
    DatabaseCopyResult result;
    try {
        auto source = SiteEngine::open(from, QStringLiteral("copy-source-%1").arg(copy));
        auto target = SiteEngine::open(to, QStringLiteral("copy-target-%1").arg(copy), true);

        QList<TableDefinition> tables;
        for (const auto& table : source->tableNames())
            if (!isProgramTable(table))
                tables << source->tableDefinition(table);

        QStringList present;
        // The target's own spelling of each matching name is kept, since those are the tables to
        // drop.
        for (const auto& existing : target->tableNames())
            for (const auto& table : tables)
                if (existing.compare(table.name, Qt::CaseInsensitive) == 0)
                    present << existing;
        if (!present.isEmpty() && !replace)
            raiseAppError(QStringLiteral("В базе данных \"%1\" уже есть таблицы: %2. Чтобы "
                                         "заменить их, добавьте --replace")
                              .arg(to.location(), present.join(QStringLiteral(", "))));

        target->inOwnTransaction(true, [&] {
            target->dropTables(present);
            for (const auto& table : tables) {
                target->createTable(table);
                QStringList fields;
                QList<ColumnKind> kinds;
                for (const auto& column : table.columns) {
                    fields << column.name;
                    kinds << column.type.kind;
                }
                const auto& d = target->dialect();
                // One "?" per column, bound positionally from the row's values.
                const QStringList marks(fields.size(), QStringLiteral("?"));
                const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(d.quote(table.name), d.quotedList(fields),
                                                marks.join(QLatin1Char(',')));
                if (progress.tableStarted)
                    progress.tableStarted(table.name,
                                          source
                                              ->queryValue(QStringLiteral("SELECT count(*) FROM ") +
                                                           source->dialect().quote(table.name))
                                              .toLongLong());
                qint64 rows = 0;
                QVariantList values;
                // Rows come back in `fields` order, which is table.columns order, so kinds[i]
                // describes row[i].
                source->forEachRow(table.name, fields, [&](qint64, const QVariantList& row) {
                    values.resize(row.size());
                    for (qsizetype i = 0; i < row.size(); ++i)
                        values[i] = carried(row[i], kinds[i]);
                    target->execute(insert, values);
                    ++rows;
                    if (progress.rowCopied)
                        progress.rowCopied();
                });
                result.rows += rows;
                ++result.tables;
                if (progress.tableDone)
                    progress.tableDone(table.name, rows);
            }
            // References, indexes and counters once every row is in.
            for (const auto& table : tables)
                target->completeTable(table);
        });
    } catch (...) {
        // source and target are locals of the try block and are already destroyed when this
        // handler runs; the "-wal", "-shm" and "-journal" files beside the database are removed
        // too.
        if (createsFile) {
            QFile::remove(to.databasePath);
            for (const char* suffix : {"-wal", "-shm", "-journal"})
                QFile::remove(to.databasePath + QLatin1String(suffix));
        }
        throw;
    }
    return result;
}

} // namespace tkm
