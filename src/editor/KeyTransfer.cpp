#include "editor/KeyTransfer.h"

#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "editor/WorkTable.h"
#include "image/KeyConversion.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tkm {

namespace {

const QString KeyField = QStringLiteral("Ключ");
constexpr int KeyColumn = 0;
constexpr int FlatColumn = 1;

bool isFree(const WorkTable& keys, int row) {
    return keys.value(row, KeyColumn).toString().isEmpty();
}

std::optional<int> flatOf(const QVariant& value) {
    return value.isNull() ? std::nullopt : std::optional<int>(value.toInt());
}

// Clears every key row holding `key`, so that the key cannot end up twice.
void clearCopies(WorkTable& keys, const QString& key) {
    for (int row = 0; row < keys.rowCount(); ++row)
        if (keys.value(row, KeyColumn).toString().compare(key, Qt::CaseInsensitive) == 0)
            keys.setValue(row, KeyColumn, QStringLiteral(""));
}

// `flat` null: a row with an empty [№].
bool sameFlat(const QVariant& rowFlat, const QVariant& flat) {
    if (flat.isNull())
        return rowFlat.isNull();
    return !rowFlat.isNull() && rowFlat.toInt() == flat.toInt();
}

int freeRow(const WorkTable& keys, bool anyFlat, const QVariant& flat) {
    for (int row = 0; row < keys.rowCount(); ++row)
        if (isFree(keys, row) && (anyFlat || sameFlat(keys.value(row, FlatColumn), flat)))
            return row;
    return -1;
}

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

TransferTable::TransferTable(SiteConnection& data) : data_(data) {
    data.requireIdle();
    const auto& dialect = data.dialect();
    QSqlQuery query(data.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT rowid, %1, %2 FROM %3 ORDER BY rowid")
                        .arg(dialect.quote(KeyField), dialect.quote(RecordNoField),
                             dialect.quote(ImportKeysTable))))
        throw DatabaseError(query.lastError().text().toStdString());
    while (query.next())
        rows_.push_back(
            {query.value(0).toLongLong(), query.value(1).toString(), flatOf(query.value(2))});
}

void TransferTable::remove(std::size_t index) {
    data_.executeSql(QStringLiteral("DELETE FROM %1 WHERE rowid = ?")
                         .arg(data_.dialect().quote(ImportKeysTable)),
                     processPendingEvents, {rows_.at(index).rowid});
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
}

void distributeKeys(WorkTable& keys, TransferTable& transfer, ImageFormat format, int firstFlat,
                    bool anyFreeRow) {
    std::size_t index = 0;
    while (index < transfer.rows().size()) {
        const TransferTable::Row& carried = transfer.rows()[index];
        const QVariant flat = carried.flat ? QVariant(*carried.flat + 1 - firstFlat) : QVariant();
        const QString key =
            QString::fromStdString(convertTransferredKey(carried.key.toStdString(), format));
        if (!key.isEmpty())
            clearCopies(keys, key);
        const int row = freeRow(keys, anyFreeRow, flat);
        if (row < 0) {
            ++index;
            continue;
        }
        if (!key.isEmpty())
            keys.setValue(row, KeyColumn, key);
        transfer.remove(index);
    }
}

BatchedWrites::BatchedWrites(SiteConnection& data) : data_(data) {
    // Inside a transaction someone else opened, statements simply join it.
    began_ = !data.isBusy() && data.database().transaction();
}

BatchedWrites::~BatchedWrites() {
    if (!began_)
        return;
    QSqlDatabase db = data_.database();
    if (!db.commit())
        db.rollback();
}

} // namespace tkm
