#pragma once
// One of the editor's work tables in the site database ("__Квартиры", "__Ключи",
// "__Доп_ключи") as an item model for its grid. Rows keep the order in which they were written,
// their number never changes while the table is open, and every cell edit goes straight to the
// database, so statements over the table always see what the grid shows.

#include "data/ColumnKind.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>

#include <optional>
#include <vector>

namespace tkm {

class SiteConnection;

class WorkTable : public QAbstractTableModel {
    Q_OBJECT
  public:
    WorkTable(SiteConnection& data, QString table, QObject* parent = nullptr);

    const QString& tableName() const { return table_; }

    // Reads the table's columns and all its rows. Raises DatabaseError when the table is missing.
    void open();
    // Forgets rows and columns; the table in the database is left as it is.
    void close();
    bool isOpen() const { return open_; }

    QStringList columnNames() const;
    // Position of a column, -1 when the table has none of that name.
    int columnOf(const QString& name) const;
    void setColumnReadOnly(int column, bool readOnly);
    bool isColumnReadOnly(int column) const;

    // The stored value of a cell: null, an integer, a text (booleans as integers).
    QVariant value(int row, int column) const;
    // Writes one cell to the database and to the model. Raises DatabaseError on failure.
    void setValue(int row, int column, const QVariant& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    // A cell edit from the grid that the database refused; the cell keeps its old value.
    void writeFailed(const QString& message);

  private:
    struct Column {
        QString name;
        ColumnKind kind;
        bool readOnly = false;
    };

    // The value an edit of a cell of this column stores, or nothing when it does not fit.
    std::optional<QVariant> storedValue(const Column& column, const QVariant& edited) const;

    SiteConnection& data_;
    QString table_;
    bool open_ = false;
    QList<Column> columns_;
    // Each row's record key in the database.
    std::vector<qint64> keys_;
    std::vector<QVariantList> rows_;
};

} // namespace tkm
