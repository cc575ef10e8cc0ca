#pragma once
// BrowseDataSet: the records of one table as the main grid shows them ("mainDataSet").
//
// Reading is lazy: the query runs once and rows are read in chunks of ChunkSize as the view
// asks for more; rows read stay cached (without blob contents, so memory does not depend on
// the size of the images). Blob fields (long binary and memo) are selected as their length
// only; the configuration dispatcher reads the bytes by the record's rowid (recordKey).
//
// Sorting re-queries with an ORDER BY; the filter is a list of conditions turned into a WHERE
// clause whose values are bound, never pasted into the statement.
//
// Editing follows the usual dataset states: Browse, Edit (a pending change of one record) and
// Insert (a pending new record, shown as the last row). post() writes the pending record,
// cancel() drops it.

#include "data/ColumnKind.h"
#include "data/SqlDialect.h"

#include <QAbstractTableModel>
#include <QSqlQuery>

#include <optional>
#include <unordered_set>
#include <vector>

namespace tkm {

class SiteConnection;

struct BrowseField {
    QString name;
    ColumnType type;
    bool blob = false;
    bool readOnly = false; // autonumber keys and blob fields are not edited in the grid
};

struct FilterCondition {
    enum class Operator {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Like,
        NotLike,
        IsNull,
        IsNotNull
    };
    QString field;
    Operator op = Operator::Equal;
    QVariant value; // unused for IsNull / IsNotNull
};

class BrowseDataSet : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum class State { Inactive, Browse, Edit, Insert };
    static constexpr int ChunkSize = 256;
    // Data role giving a blob field's size in bytes (null when the field is null).
    static constexpr int BlobSizeRole = Qt::UserRole + 1;

    explicit BrowseDataSet(SiteConnection& module, QObject* parent = nullptr);
    ~BrowseDataSet() override;

    // Opens `table` with no sorting and no filter. Raises DatabaseError/AppError; on failure
    // the dataset is closed.
    void openTable(const QString& table);
    // Re-runs the current statement (refresh). Raises on failure and stays closed then.
    void reopen();
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }
    // False for tables without a usable rowid: browsing only.
    bool isModifiable() const { return isOpen() && !rowidName_.isEmpty(); }

    QString table() const { return table_; }
    // The statement that reads the records: SELECT ... FROM table, plus the ORDER BY clause
    // when sorted. The filter is applied on top of it.
    QString commandText() const { return baseText_ + orderText_; }

    // Re-queries with a new order (empty: the table's natural order).
    void setSortKeys(const QList<SortKey>& keys);
    QList<SortKey> sortKeys() const { return sortKeys_; }
    void setFilter(const QList<FilterCondition>& conditions);
    QList<FilterCondition> filter() const { return filter_; }

    const QList<BrowseField>& fields() const { return fields_; }
    int fieldIndex(const QString& name) const;
    bool atEnd() const { return atEnd_; }

    // Ends the engine's read of the records not yet read (statements such as DROP TABLE
    // fail while a read is pending on the connection). Reading resumes where it stopped on
    // the next fetch; records already read are never read twice. executeSql calls this.
    void releaseCursor();

    // The rowid of a row (0 for a pending new record).
    qint64 recordKey(int row) const;
    // A field's value in a row (the pending value while the row is edited).
    QVariant value(int row, int field) const;
    // First row whose field equals `value`, reading further chunks as needed; -1 if none.
    // A whole number sought in an integer column that no record of the result holds is known
    // to be absent without reading the records.
    int locate(int field, const QVariant& value);
    int locateKey(qint64 rowid);

    void edit(int row);
    // Appends a pending new record; returns its row.
    int insert();
    // Writes the pending record; returns its row afterwards (-1 when it left the result).
    int post();
    void cancel();
    int editRow() const { return editRow_; }
    void remove(int row);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  signals:
    void stateChanged(tkm::BrowseDataSet::State state);
    // A failure inside a call the views make (fetchMore, setData), which must not throw:
    // reading further records failed (no more are read then), or a pending edit of another
    // record could not be posted.
    void errorOccurred(const QString& message);

  private:
    struct Row {
        qint64 rowid = 0;
        std::vector<QVariant> values;
    };

    void runQuery(); // executes commandText + filter, reads the first chunk
    void startReading(int offset);
    void readChunk(std::vector<Row>& into);
    Row readRow(const QSqlQuery& query) const;
    QString selectList() const;
    QString whereClause(QVariantList& values) const;
    // False when no record of the result can match `wanted` in `field` (see locate).
    bool mayHold(int field, const QVariant& wanted) const;
    void setState(State state);
    void refreshRow(int row);
    void requireModifiable() const;

    SiteConnection& module_;
    QString table_;
    QString rowidName_;
    QString baseText_;
    QString orderText_;
    QList<SortKey> sortKeys_;
    QList<FilterCondition> filter_;
    QList<BrowseField> fields_;
    std::vector<Row> rows_;
    std::unordered_set<qint64> cachedKeys_; // rowids of rows_
    QSqlQuery query_;
    QString runStatement_;
    QVariantList runValues_;
    int consumed_ = 0;           // result rows read since the statement (re)started
    int removedSinceStart_ = 0;  // records deleted through the grid since then
    int insertedSinceStart_ = 0; // records inserted through the grid since then
    bool parked_ = false;        // the read was released and resumes on the next fetch
    bool atEnd_ = true;
    State state_ = State::Inactive;
    int editRow_ = -1;
    Row editBuffer_;
};

} // namespace tkm
