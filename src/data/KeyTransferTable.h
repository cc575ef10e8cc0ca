#pragma once
// The transfer table "__ИмпортКлючей", which carries keys from one site to another: a copy
// fills it from the keys table "__Ключи", a paste reads its rows in table order and deletes
// each row it hands out, and the table is dropped after every paste.
//
// The table belongs to the workstation, not to the shared site database: it lives in the
// workstation's own store (SiteConnection::workstationStore), so a copy at one desk is never
// pasted at another, and it survives a restart between the copy and the paste.

#include <QString>

#include <optional>
#include <vector>

namespace tkm {

class SiteConnection;

inline const QString ImportKeysTable = QStringLiteral("__ИмпортКлючей");

// Replaces the transfer table by the keys table's rows whose [Ключ] is neither empty nor null:
// their [Ключ], and their [№] raised by `flatOffset`, in the keys table's order.
void copyKeysForTransfer(SiteConnection& data, int flatOffset);

// Drops the transfer table; a missing table is no failure.
void dropTransferTable(SiteConnection& data);

struct TransferRow {
    // The row's record key in the transfer table.
    qint64 recordKey = 0;
    QString key;
    std::optional<int> flat; // [№]
};

// All rows, in table order. Raises AppError when there is no transfer table (nothing was
// copied), DatabaseError when the engine fails.
std::vector<TransferRow> readTransferRows(SiteConnection& data);

void deleteTransferRow(SiteConnection& data, qint64 recordKey);

} // namespace tkm
