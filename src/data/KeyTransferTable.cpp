#include "data/KeyTransferTable.h"

#include "data/DataErrors.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"

#include <QSqlQuery>

namespace tkm {

namespace {

const QString KeyField = QStringLiteral("Ключ");

} // namespace

void copyKeysForTransfer(SiteConnection& data, int flatOffset) {
    dropTransferTable(data);
    const auto& dialect = data.dialect();
    const QString key = dialect.quote(KeyField);
    const QString flat = dialect.quote(RecordNoField);
    // Free slots hold an empty text or nothing at all; neither is a key.
    const QString body = QStringLiteral("%1, %2 + %3 AS %2 FROM %4 WHERE %1 <> '' AND %1 IS NOT "
                                        "NULL ORDER BY rowid")
                             .arg(key, flat)
                             .arg(flatOffset)
                             .arg(dialect.quote(KeysTable));
    data.executeSql(dialect.selectInto(ImportKeysTable, body));
}

void dropTransferTable(SiteConnection& data) {
    try {
        data.executeSql(data.dialect().dropTable(ImportKeysTable));
    } catch (const std::exception&) {
        // Nothing copied, or already pasted.
    }
}

std::vector<TransferRow> readTransferRows(SiteConnection& data) {
    data.requireIdle();
    if (!tableNames(data.database()).contains(ImportKeysTable))
        raiseAppError(QStringLiteral("Ключи не скопированы: сначала выполните «Копировать» на "
                                     "объекте, с которого их нужно перенести"));
    const auto& dialect = data.dialect();
    QSqlQuery query(data.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT rowid, %1, %2 FROM %3 ORDER BY rowid")
                        .arg(dialect.quote(KeyField), dialect.quote(RecordNoField),
                             dialect.quote(ImportKeysTable))))
        raiseDatabaseError(query);
    std::vector<TransferRow> rows;
    while (query.next()) {
        const QVariant flat = query.value(2);
        rows.push_back({query.value(0).toLongLong(), query.value(1).toString(),
                        flat.isNull() ? std::nullopt : std::optional<int>(flat.toInt())});
    }
    return rows;
}

void deleteTransferRow(SiteConnection& data, qint64 recordKey) {
    data.executeSql(
        QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(data.dialect().quote(ImportKeysTable)),
        processPendingEvents, {recordKey});
}

} // namespace tkm
