#pragma once
// Reading the tables of another database file: a Jet file (through the Jet reader helper, in
// a child process) or a SQLite file, whichever the file is. Names of tables and columns are
// matched ignoring case, as both engines do.
//
// A read is complete or an error: a read error is never taken for the end of a table, and a
// Jet table must yield as many rows as the file declares for it. Such errors say which table
// failed: "Файл "…" повреждён или не читается (таблица T: …)".

#include "core/Errors.h"
#include "data/ColumnKind.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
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
    // Fills `row` with the next row, one value per column; false after the last row. Raises
    // AppError when the rows cannot be read to the end.
    virtual bool next(QVariantList& row) = 0;

    // The position of a column, ignoring case; -1 when there is none.
    int columnIndex(const QString& name) const;
};

class SourceDatabase {
  public:
    virtual ~SourceDatabase() = default;
    // User tables in the file's order.
    virtual QStringList tables() const = 0;
    // Raises MissingSourceTable when the file has no such table.
    virtual std::unique_ptr<SourceTable> table(const QString& name) = 0;
};

class MissingSourceTable : public AppError {
  public:
    using AppError::AppError;
};

// Opens a Jet or SQLite file for reading. Raises AppError for a missing or unreadable file or
// any other kind of file. `wait` is called while a Jet file's reader is waited for.
std::unique_ptr<SourceDatabase> openSourceDatabase(const QString& path,
                                                   const std::function<void()>& wait = {});

} // namespace tkm
