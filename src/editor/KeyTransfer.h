#pragma once
// Carrying keys from one site to another through the transfer table "__ИмпортКлючей" of the
// workstation (data/KeyTransferTable.h): a copy fills it from the keys table, a later paste
// (in the editor of the same or another site) hands its keys out to free key rows and drops it.

#include "data/KeyTransferTable.h"
#include "image/FormatRecognition.h"

#include <vector>

namespace tkm {

class SiteConnection;
class WorkTable;

// The rows of the transfer table, in table order. Rows handed out are deleted from the table.
class TransferTable {
  public:
    using Row = TransferRow;

    // Reads the whole table. Raises AppError when there is none (nothing was copied).
    explicit TransferTable(SiteConnection& data);

    const std::vector<Row>& rows() const { return rows_; }
    void remove(std::size_t index);

  private:
    SiteConnection& data_;
    std::vector<Row> rows_;
};

// One pass over the transfer rows: each key, fitted to `format`, goes to a free row of the keys
// table (an empty [Ключ]) of its flat, the flat being the transfer row's [№] + 1 - `firstFlat`
// (an empty [№] looks for a free row with an empty [№]); with `anyFreeRow`, to the first free
// row at all. A copy of the key already in the table is cleared first. The rows handed out,
// also those whose key does not fit the format and is dropped, leave the transfer table.
void distributeKeys(WorkTable& keys, TransferTable& transfer, ImageFormat format, int firstFlat,
                    bool anyFreeRow);

} // namespace tkm
