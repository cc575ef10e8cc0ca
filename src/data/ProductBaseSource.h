#pragma once
// Reading the tables of another database file: a Jet file (through the Jet reader) or a
// SQLite file, whichever the file is. Names of tables and columns are matched ignoring case,
// as both engines do.

#include "data/ColumnKind.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

namespace tkm {

struct SourceColumn {
    QString name;
    ColumnType type;
    bool autoNumber = false;
    bool primaryKey = false;
};

// Values come as: null, bool, qint64, double, QString (texts, memos, dates as
// "yyyy-MM-dd[ hh:mm:ss]", money and GUIDs as text) or QByteArray (binary and long binary).
class SourceTable {
  public:
    virtual ~SourceTable() = default;
    virtual const QList<SourceColumn>& columns() const = 0;
    // Fills `row` with the next row, one value per column; false after the last row.
    virtual bool next(QVariantList& row) = 0;

    // The position of a column, ignoring case; -1 when there is none.
    int columnIndex(const QString& name) const;
};

class SourceDatabase {
  public:
    virtual ~SourceDatabase() = default;
    // User tables in the file's order.
    virtual QStringList tables() const = 0;
    // Raises AppError when the file has no such table.
    virtual std::unique_ptr<SourceTable> table(const QString& name) = 0;
};

// Opens a Jet or SQLite file for reading. Raises AppError for a missing file or any other
// kind of file.
std::unique_ptr<SourceDatabase> openSourceDatabase(const QString& path);

} // namespace tkm
