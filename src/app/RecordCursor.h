#pragma once
// The focused record of the grid, as the transfer dispatcher needs it: the records shown, the
// focused row and the field of the focused column.

#include <QString>

namespace tkm {

class BrowseDataSet;

class RecordCursor {
  public:
    virtual ~RecordCursor() = default;
    virtual BrowseDataSet& records() = 0;
    // The focused row, or -1.
    virtual int focusedRow() const = 0;
    // The name of the focused column's field ("" when none).
    virtual QString focusedField() const = 0;
};

} // namespace tkm
