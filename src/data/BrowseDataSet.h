#pragma once
// BrowseDataSet: the records of one table as the main grid shows them ("mainDataSet").
//
// Reading is lazy: rows are read in chunks of ChunkSize as the view asks for more; rows read
// stay cached (without blob contents, so memory does not depend on the size of the images).
// On an engine that keeps a read open beside other statements the query runs once and is
// read on; otherwise each chunk comes from a page of the result (ordered by the sort keys and
// then the record key, so the pages fit together). Blob fields (long binary and memo) are
// selected as their length only; the configuration dispatcher reads the bytes by the
// record's key (recordKey).
//
// Sorting re-queries with an ORDER BY; the filter is a list of conditions turned into a WHERE
// clause whose values are bound, never pasted into the statement.
//
// Editing follows the usual dataset states: Browse, Edit (a pending change of one record) and
// Insert (a pending new record, shown as the last row). post() writes the pending record,
// cancel() drops it. A post changes a record only while the fields it changes still hold
// what was read: when the record was changed or deleted elsewhere meanwhile, post() raises
// RecordConflict and the edit stays pending; reloadRecord() and forgetRecord() settle it.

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
    bool isModifiable() const { return isOpen() && !keyText_.isEmpty(); }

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

    // The record key of a row (0 for a pending new record).
    qint64 recordKey(int row) const;
    // A field's value in a row (the pending value while the row is edited).
    QVariant value(int row, int field) const;
    // First row whose field equals `value`, reading further chunks as needed; -1 if none.
    // A whole number sought in an integer column that no record of the result holds is known
    // to be absent without reading the records.
    int locate(int field, const QVariant& value);
    int locateKey(qint64 key);

    void edit(int row);
    // Appends a pending new record; returns its row.
    int insert();
    // Writes the pending record; returns its row afterwards (-1 when it left the result).
    int post();
    void cancel();
    int editRow() const { return editRow_; }
    void remove(int row);
    // The record as it is stored now, any pending edit of it dropped; a record that is gone
    // leaves the grid. Only rows already read are looked at.
    void reloadRecord(qint64 key);
    // Takes a record deleted elsewhere off the grid (nothing is written).
    void forgetRecord(qint64 key);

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
    // The same when the pending edit was refused because the record changed (`deleted`:
    // went) elsewhere; the edit stays pending.
    void conflictOccurred(qint64 key, bool deleted);

  private:
    struct Row {
        qint64 key = 0;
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
    // Re-reads a row; false when its record is gone.
    bool refreshRow(int row);
    void requireModifiable() const;
    void takeOffGrid(int row);
    // The row among those read whose record has `key`, -1 if none.
    int cachedRow(qint64 key) const;

    SiteConnection& module_;
    QString table_;
    QString keyText_;    // the record key as a select expression; empty: browsing only
    QString keyField_;   // the field holding the record key, when it is one of the fields
    bool paged_ = false; // read a page at a time (no read stays open on the connection)
    int pageLimit_ = 0;  // rows the current page was asked for
    int pageRows_ = 0;   // rows of the current page read
    QString baseText_;
    QString orderText_;
    QList<SortKey> sortKeys_;
    QList<FilterCondition> filter_;
    QList<BrowseField> fields_;
    std::vector<Row> rows_;
    std::unordered_set<qint64> cachedKeys_; // record keys of rows_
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
