#include "data/KeyTransferTable.h"

#include "data/DataErrors.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"

namespace tkm {

namespace {

const QString KeyField = QStringLiteral("Ключ");

} // namespace

void copyKeysForTransfer(SiteConnection& data, int flatOffset) {
    data.requireIdle();
    const auto& dialect = data.dialect();
    const QString key = dialect.quote(KeyField);
    const QString flat = dialect.quote(RecordNoField);
    const QString keys = dialect.quote(KeysTable);
    // Free slots hold an empty text or nothing at all; neither is a key.
    auto rows = data.engine().query(
        QStringLiteral("SELECT %1, %2 + ? FROM %3 WHERE %1 <> '' AND %1 IS NOT NULL ORDER BY %4")
            .arg(key, flat, keys, data.engine().recordKey(KeysTable)),
        {flatOffset});

    SiteEngine& store = data.workstationStore();
    store.inOwnTransaction(true, [&] {
        store.execute(QStringLiteral("DROP TABLE IF EXISTS ") + dialect.quote(ImportKeysTable));
        store.execute(store.dialect().createTable(
            ImportKeysTable,
            {{KeyField, {ColumnKind::Memo, 0}}, {RecordNoField, {ColumnKind::Integer, 0}}}));
        const QString insert = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                                   .arg(dialect.quote(ImportKeysTable), key, flat);
        while (rows.next())
            store.execute(insert, {rows.value(0).toString(), rows.value(1)});
    });
}

void dropTransferTable(SiteConnection& data) {
    try {
        data.workstationStore().execute(QStringLiteral("DROP TABLE IF EXISTS ") +
                                        data.dialect().quote(ImportKeysTable));
    } catch (const std::exception&) {
        // Nothing copied, or already pasted.
    }
}

std::vector<TransferRow> readTransferRows(SiteConnection& data) {
    if (!data.workstationStore().hasTable(ImportKeysTable))
        raiseAppError(QStringLiteral("Ключи не скопированы: сначала выполните «Копировать» на "
                                     "объекте, с которого их нужно перенести"));
    const auto& dialect = data.dialect();
    auto query = data.workstationStore().query(
        QStringLiteral("SELECT rowid, %1, %2 FROM %3 ORDER BY rowid")
            .arg(dialect.quote(KeyField), dialect.quote(RecordNoField),
                 dialect.quote(ImportKeysTable)));
    std::vector<TransferRow> rows;
    while (query.next()) {
        const QVariant flat = query.value(2);
        rows.push_back({query.value(0).toLongLong(), query.value(1).toString(),
                        flat.isNull() ? std::nullopt : std::optional<int>(flat.toInt())});
    }
    return rows;
}

void deleteTransferRow(SiteConnection& data, qint64 recordKey) {
    data.workstationStore().execute(
        QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(data.dialect().quote(ImportKeysTable)),
        {recordKey});
}

} // namespace tkm
