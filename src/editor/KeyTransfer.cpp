#include "editor/KeyTransfer.h"

#include "editor/WorkTable.h"
#include "image/KeyConversion.h"

namespace tkm {

namespace {

constexpr int KeyColumn = 0;
constexpr int FlatColumn = 1;

bool isFree(const WorkTable& keys, int row) {
    return keys.value(row, KeyColumn).toString().isEmpty();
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

TransferTable::TransferTable(SiteConnection& data) : data_(data), rows_(readTransferRows(data)) {}

void TransferTable::remove(std::size_t index) {
    deleteTransferRow(data_, rows_.at(index).recordKey);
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

} // namespace tkm
