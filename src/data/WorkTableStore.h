#pragma once
// The editor's work tables ("__Квартиры", "__Ключи", "__Доп_ключи"): temporary tables of the
// site connection, so that editors at several workstations never see each other's rows.
// Emptying and creating them, appending rows, reading a table's rows in the order in which
// they were written, and writing cells. A row is named by its record key, which the engine
// gives it and which stays the same while the row lives.

#include "data/Schema.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace tkm {

class SiteConnection;

// Drops "__Квартиры" (a missing table is no failure) and empties "__Ключи" and "__Доп_ключи".
// Runs inside a WorkTablesTransaction too.
void resetWorkTables(SiteConnection& data);
// The same, with every failure ignored: the tidy-up after a saved edit.
void tidyWorkTables(SiteConnection& data);

void createWorkTable(SiteConnection& data, const QString& table,
                     const QList<ColumnDefinition>& columns);

// One transaction of the site connection over its work tables, rolled back unless committed.
// A load rebuilds the work tables inside one, so a failure leaves the tables of the previous
// edit whole.
class WorkTablesTransaction {
  public:
    explicit WorkTablesTransaction(SiteConnection& data);
    ~WorkTablesTransaction();
    WorkTablesTransaction(const WorkTablesTransaction&) = delete;
    WorkTablesTransaction& operator=(const WorkTablesTransaction&) = delete;
    void commit();

  private:
    SiteConnection& data_;
    bool open_ = true;
};

// Appends rows of `columnCount` values each, in the order given, with one prepared statement;
// run inside a WorkTablesTransaction (row by row outside one, every row would be a transaction
// of its own). Raises DatabaseError when the table cannot take them, even with no rows.
void appendWorkTableRows(SiteConnection& data, const QString& table, int columnCount,
                         const std::vector<QVariantList>& rows);

struct WorkTableContents {
    QList<ColumnInfo> columns;
    // Per row, in table order: its record key and its values in column order.
    std::vector<qint64> keys;
    std::vector<QVariantList> rows;
};

// The table's columns and all its rows. Raises DatabaseError when the table is missing.
WorkTableContents readWorkTable(SiteConnection& data, const QString& table);

// Writes one cell of the row with record key `key`. Raises DatabaseError on failure.
void writeWorkTableCell(SiteConnection& data, const QString& table, const QString& column,
                        qint64 key, const QVariant& value);

// Gives `column` of every row of the table `value`. Raises DatabaseError on failure.
void fillWorkTableColumn(SiteConnection& data, const QString& table, const QString& column,
                         const QVariant& value);

} // namespace tkm
