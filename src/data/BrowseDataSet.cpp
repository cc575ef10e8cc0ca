#include "data/BrowseDataSet.h"

#include "data/ColumnValue.h"
#include "data/ConstraintFailure.h"
#include "data/DataErrors.h"
#include "data/LikePattern.h"
#include "data/RecordConflict.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"

#include <algorithm>

namespace tkm {

namespace {

// Values from the database and values typed or saved elsewhere compare as numbers when both
// are numbers, else as texts.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    if (aNumber && bNumber)
        return x == y;
    return a.toString() == b.toString();
}

const char* operatorText(FilterCondition::Operator op) {
    using Op = FilterCondition::Operator;
    switch (op) {
    case Op::Equal:
        return " = ?";
    case Op::NotEqual:
        return " <> ?";
    case Op::Less:
        return " < ?";
    case Op::LessOrEqual:
        return " <= ?";
    case Op::Greater:
        return " > ?";
    case Op::GreaterOrEqual:
        return " >= ?";
    case Op::Like:
        return " LIKE ?";
    case Op::NotLike:
        return " NOT LIKE ?";
    case Op::IsNull:
        return " IS NULL";
    case Op::IsNotNull:
        return " IS NOT NULL";
    }
    return " = ?";
}

// The largest page read at once: deep reads take bigger pages, so reading a whole table costs
// a few dozen statements, not hundreds.
constexpr int LargestPage = 8192;

bool takesValue(FilterCondition::Operator op) {
    return op != FilterCondition::Operator::IsNull && op != FilterCondition::Operator::IsNotNull;
}

// Runs a write of the grid; a rule of the table that the write breaks is told in the user's
// words, any other failure in the engine's.
template <class Write>
auto toldInUserWords(SiteEngine& engine, const RefusedWrite& write, Write&& run) {
    try {
        return run();
    } catch (const DatabaseError& error) {
        if (const auto text =
                constraintFailureText(engine, QString::fromStdString(error.what()), write))
            raiseDatabaseError(*text);
        throw;
    }
}

} // namespace

BrowseDataSet::BrowseDataSet(SiteConnection& module, QObject* parent)
    : QAbstractTableModel(parent), module_(module) {}

BrowseDataSet::~BrowseDataSet() = default;

void BrowseDataSet::openTable(const QString& table) {
    module_.requireIdle();
    close();
    SiteEngine& engine = module_.engine();
    QList<BrowseField> fields;
    for (const auto& column : engine.columns(table)) {
        BrowseField field{column.name, column.type, isBlobKind(column.type.kind), false};
        field.readOnly = field.blob || column.type.kind == ColumnKind::AutoNumber;
        fields << field;
    }
    const QString key = engine.recordKey(table);
    beginResetModel();
    table_ = table;
    fields_ = fields;
    keyText_ = key;
    keyField_ = engine.recordKeyField(table);
    paged_ = !engine.keepsReadsOpen();
    baseText_ = QStringLiteral("SELECT ") + (key.isEmpty() ? QStringLiteral("NULL") : key) +
                QStringLiteral(", ") + selectList() + QStringLiteral(" FROM ") +
                module_.dialect().quote(table_);
    orderText_.clear();
    sortKeys_.clear();
    filter_.clear();
    try {
        runQuery();
    } catch (...) {
        fields_.clear();
        rows_.clear();
        state_ = State::Inactive;
        endResetModel();
        emit stateChanged(state_);
        throw;
    }
    endResetModel();
    setState(State::Browse);
}

QString BrowseDataSet::selectList() const {
    const auto& dialect = module_.dialect();
    QStringList items;
    for (const auto& field : fields_) {
        const auto name = dialect.quote(field.name);
        items << (field.blob ? QStringLiteral("%1 AS %2")
                                   .arg(dialect.contentLength(name, field.type.kind), name)
                             : name);
    }
    return items.join(QStringLiteral(", "));
}

QString BrowseDataSet::whereClause(QVariantList& values) const {
    if (filter_.isEmpty())
        return {};
    using Op = FilterCondition::Operator;
    QStringList conditions;
    const auto& dialect = module_.dialect();
    for (const auto& condition : filter_) {
        QString column = dialect.quote(condition.field);
        QVariant value = condition.value;
        const int field = fieldIndex(condition.field);
        if (condition.op == Op::Like || condition.op == Op::NotLike) {
            conditions << dialect.likeCondition(column, condition.op == Op::NotLike);
            value = likePattern(value.toString());
        } else {
            if (field >= 0 && value.typeId() == QMetaType::QString) {
                // A value typed as the grid shows it compares as the column stores it.
                if (const auto stored =
                        cellValueFromText(value.toString(), fields_[field].type, QLocale());
                    stored && !stored->isNull())
                    value = *stored;
            }
            conditions << column + QString::fromLatin1(operatorText(condition.op));
        }
        if (takesValue(condition.op))
            values << value;
    }
    return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

void BrowseDataSet::runQuery() {
    runValues_.clear();
    runStatement_ = baseText_ + whereClause(runValues_) + orderText_;
    if (paged_ && !keyText_.isEmpty()) {
        // Pages fit together only in a total order: the record key settles ties.
        runStatement_ +=
            (orderText_.isEmpty() ? QStringLiteral(" ORDER BY ") : QStringLiteral(",")) + keyText_;
    }
    rows_.clear();
    cachedKeys_.clear();
    startReading(0);
    readChunk(rows_);
}

void BrowseDataSet::startReading(int offset) {
    query_ = QSqlQuery(module_.database());
    QString statement = runStatement_;
    if (paged_) {
        // The page is read whole: nothing stays pending on the connection.
        pageLimit_ = std::clamp(offset, ChunkSize, LargestPage);
        pageRows_ = 0;
        statement += module_.dialect().limitOffset(pageLimit_, offset);
    } else {
        query_.setForwardOnly(true);
        if (offset > 0)
            statement += module_.dialect().limitOffset(-1, offset);
    }
    if (!query_.prepare(statement))
        raiseDatabaseError(query_);
    for (const auto& value : runValues_)
        query_.addBindValue(value);
    atEnd_ = false;
    parked_ = false;
    consumed_ = offset;
    removedSinceStart_ = 0;
    insertedSinceStart_ = 0;
    if (!query_.exec())
        raiseDatabaseError(query_);
}

void BrowseDataSet::releaseCursor() {
    if (!isOpen() || atEnd_ || parked_)
        return;
    query_.finish();
    parked_ = true;
}

BrowseDataSet::Row BrowseDataSet::readRow(const QSqlQuery& query) const {
    const SiteEngine& engine = module_.engine();
    Row row;
    row.key = query.value(0).toLongLong();
    row.values.reserve(fields_.size());
    for (qsizetype i = 0; i < fields_.size(); ++i)
        row.values.push_back(engine.held(query.value(int(i) + 1), fields_[i].type.kind));
    return row;
}

void BrowseDataSet::readChunk(std::vector<Row>& into) {
    // Resuming starts a little early rather than late: rows inserted or deleted since the
    // read started may have shifted the result, and rows already shown are skipped.
    const auto resume = [this] {
        startReading(std::max(0, consumed_ - removedSinceStart_ - insertedSinceStart_));
    };
    if (parked_)
        resume();
    for (int added = 0; added < ChunkSize;) {
        if (!query_.next()) {
            if (paged_ && pageRows_ == pageLimit_) {
                resume(); // a full page: the next one may hold more
                continue;
            }
            atEnd_ = true;
            query_.finish(); // releases the engine's read lock
            return;
        }
        ++consumed_;
        ++pageRows_;
        Row row = readRow(query_);
        // A record inserted through the grid is already shown where it was entered.
        if (!keyText_.isEmpty() && !cachedKeys_.insert(row.key).second)
            continue;
        into.push_back(std::move(row));
        ++added;
    }
}

void BrowseDataSet::reopen() {
    module_.requireIdle();
    if (table_.isEmpty())
        return;
    if (isEditing())
        post();
    beginResetModel();
    try {
        runQuery();
    } catch (...) {
        rows_.clear();
        state_ = State::Inactive;
        endResetModel();
        emit stateChanged(state_);
        throw;
    }
    endResetModel();
    setState(State::Browse);
}

void BrowseDataSet::close() {
    if (state_ == State::Inactive && rows_.empty())
        return;
    beginResetModel();
    query_.finish();
    query_ = QSqlQuery();
    rows_.clear();
    cachedKeys_.clear();
    editRow_ = -1;
    atEnd_ = true;
    parked_ = false;
    state_ = State::Inactive;
    endResetModel();
    emit stateChanged(state_);
}

void BrowseDataSet::setSortKeys(const QList<SortKey>& keys) {
    sortKeys_ = keys;
    orderText_ = module_.dialect().orderBy(keys);
    reopen();
}

void BrowseDataSet::setFilter(const QList<FilterCondition>& conditions) {
    filter_ = conditions;
    reopen();
}

int BrowseDataSet::fieldIndex(const QString& name) const {
    for (qsizetype i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

qint64 BrowseDataSet::recordKey(int row) const {
    if (row < 0 || row >= int(rows_.size()))
        return 0;
    return rows_[size_t(row)].key;
}

QVariant BrowseDataSet::value(int row, int field) const {
    if (row < 0 || row >= int(rows_.size()) || field < 0 || field >= fields_.size())
        return {};
    const Row& source = row == editRow_ ? editBuffer_ : rows_[size_t(row)];
    return source.values[size_t(field)];
}

int BrowseDataSet::locate(int field, const QVariant& wanted) {
    if (field < 0 || field >= fields_.size())
        return -1;
    bool asked = false;
    for (int row = 0;; ++row) {
        if (row >= int(rows_.size())) {
            if (!canFetchMore({}))
                return -1;
            // Reading on to find nothing would read the whole result into the cache (a saved
            // record number that no record has any more, or 0 for none): ask the engine first.
            if (!asked) {
                asked = true;
                if (!mayHold(field, wanted))
                    return -1;
            }
            fetchMore({});
            if (row >= int(rows_.size()))
                return -1;
        }
        if (sameValue(value(row, field), wanted))
            return row;
    }
}

bool BrowseDataSet::mayHold(int field, const QVariant& wanted) const {
    // Only an integer column compared with a whole number is certain to match in the engine
    // exactly as sameValue() matches; anything else is left to the reading.
    const ColumnKind kind = fields_[field].type.kind;
    bool whole = false;
    const qint64 number = wanted.toLongLong(&whole);
    if (!whole || wanted.isNull() || !isIntegerKind(kind))
        return true;
    QVariantList values;
    QString where = whereClause(values);
    where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
             module_.dialect().quote(fields_[field].name) + QStringLiteral(" = ?");
    values << number;
    try {
        return !module_.engine()
                    .queryValue(QStringLiteral("SELECT 1 FROM ") + module_.dialect().quote(table_) +
                                    where + QStringLiteral(" LIMIT 1"),
                                values)
                    .isNull();
    } catch (const std::exception&) {
        return true; // left to the reading
    }
}

int BrowseDataSet::locateKey(qint64 key) {
    for (int row = 0;; ++row) {
        if (row >= int(rows_.size())) {
            if (!canFetchMore({}))
                return -1;
            fetchMore({});
            if (row >= int(rows_.size()))
                return -1;
        }
        if (rows_[size_t(row)].key == key)
            return row;
    }
}

void BrowseDataSet::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    if (!rows_.empty())
        emit headerDataChanged(Qt::Vertical, 0, int(rows_.size()) - 1);
    emit stateChanged(state_);
}

void BrowseDataSet::requireModifiable() const {
    if (!isModifiable())
        raiseAppError(QStringLiteral("Набор данных не может быть изменён"));
}

void BrowseDataSet::edit(int row) {
    requireModifiable();
    if (row < 0 || row >= int(rows_.size()))
        return;
    if (isEditing()) {
        if (row == editRow_)
            return;
        post();
    }
    editRow_ = row;
    editBuffer_ = rows_[size_t(row)];
    setState(State::Edit);
}

int BrowseDataSet::insert() {
    requireModifiable();
    if (isEditing())
        post();
    const int row = int(rows_.size());
    beginInsertRows({}, row, row);
    rows_.push_back(Row{0, std::vector<QVariant>(size_t(fields_.size()))});
    endInsertRows();
    editRow_ = row;
    editBuffer_ = rows_.back();
    setState(State::Insert);
    return row;
}

int BrowseDataSet::post() {
    if (!isEditing())
        return editRow_;
    if (editRow_ < 0) {
        setState(State::Browse);
        return -1;
    }
    module_.requireIdle();
    SiteEngine& engine = module_.engine();
    const int row = editRow_;
    const Row& original = rows_[size_t(row)];
    QVariantList originals;
    RefusedWrite write{table_,
                       state_ == State::Insert ? RefusedWrite::Operation::Insert
                                               : RefusedWrite::Operation::Update,
                       {},
                       {}};
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        if (fields_[i].readOnly)
            continue;
        const auto& now = editBuffer_.values[size_t(i)];
        const bool changed =
            state_ == State::Insert ? !now.isNull() : now != original.values[size_t(i)];
        if (changed) {
            write.columns << fields_[i].name;
            write.values << now;
            originals << original.values[size_t(i)];
        }
    }
    if (state_ == State::Insert) {
        const qint64 key = toldInUserWords(engine, write, [&] {
            return engine.insertRecord(table_, write.columns, write.values);
        });
        rows_[size_t(row)].key = key;
        cachedKeys_.insert(key);
        ++insertedSinceStart_;
        if (paged_)
            parked_ = !atEnd_;
    } else if (!write.columns.isEmpty()) {
        // Only while the changed fields still hold what was read: an edit never overwrites
        // a change made elsewhere meanwhile.
        if (!toldInUserWords(engine, write, [&] {
                return engine.updateRecord(table_, original.key, write.columns, write.values,
                                           originals);
            }))
            raiseRecordConflict(engine, table_, original.key);
        // A key changed in the grid names the record from now on.
        if (const int at = int(write.columns.indexOf(keyField_)); !keyField_.isEmpty() && at >= 0) {
            cachedKeys_.erase(rows_[size_t(row)].key);
            rows_[size_t(row)].key = write.values[at].toLongLong();
            cachedKeys_.insert(rows_[size_t(row)].key);
        }
    }
    editRow_ = -1;
    refreshRow(row);
    setState(State::Browse);
    return row;
}

void BrowseDataSet::cancel() {
    if (!isEditing())
        return;
    const int row = editRow_;
    const bool inserting = state_ == State::Insert;
    // Browsing again before the views hear of the change: they may move the focus.
    editRow_ = -1;
    state_ = State::Browse;
    if (inserting) {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    } else {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, row, row);
    }
    emit stateChanged(state_);
}

void BrowseDataSet::remove(int row) {
    requireModifiable();
    if (row < 0 || row >= int(rows_.size()))
        return;
    if (isEditing()) {
        const bool pendingNew = state_ == State::Insert && row == editRow_;
        cancel();
        if (pendingNew)
            return;
    }
    module_.requireIdle();
    // A record deleted elsewhere already is gone all the same.
    toldInUserWords(module_.engine(), {table_, RefusedWrite::Operation::Delete, {}, {}},
                    [&] { return module_.engine().deleteRecord(table_, rows_[size_t(row)].key); });
    takeOffGrid(row);
}

void BrowseDataSet::takeOffGrid(int row) {
    cachedKeys_.erase(rows_[size_t(row)].key);
    ++removedSinceStart_;
    if (paged_)
        parked_ = !atEnd_;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

int BrowseDataSet::cachedRow(qint64 key) const {
    if (key == 0 || !cachedKeys_.count(key))
        return -1;
    for (size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].key == key)
            return int(row);
    return -1;
}

void BrowseDataSet::reloadRecord(qint64 key) {
    const int row = cachedRow(key);
    if (row < 0)
        return;
    if (isEditing() && editRow_ == row)
        cancel();
    if (!refreshRow(row))
        takeOffGrid(row);
}

void BrowseDataSet::forgetRecord(qint64 key) {
    const int row = cachedRow(key);
    if (row < 0)
        return;
    if (isEditing() && editRow_ == row)
        cancel();
    takeOffGrid(row);
}

bool BrowseDataSet::refreshRow(int row) {
    bool found = false;
    auto query =
        module_.engine().query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ?")
                                   .arg(keyText_, selectList(), module_.dialect().quote(table_)),
                               {rows_[size_t(row)].key});
    if (query.next()) {
        rows_[size_t(row)] = readRow(query);
        found = true;
    }
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return found;
}

int BrowseDataSet::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int BrowseDataSet::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(fields_.size());
}

QVariant BrowseDataSet::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const auto& field = fields_[index.column()];
    QVariant stored = value(index.row(), index.column());
    if (field.blob) {
        if (role == BlobSizeRole)
            return stored;
        if (role == Qt::DisplayRole)
            return stored.isNull() ? QString() : QStringLiteral("%1 байт").arg(stored.toLongLong());
        return {};
    }
    if (role == Qt::DisplayRole)
        return cellDisplayValue(stored, field.type, QLocale());
    if (role == Qt::EditRole) {
        // Edited as text in the forms the user types, so that what is typed goes through the
        // column's conversion.
        const QVariant shown = cellDisplayValue(stored, field.type, QLocale());
        if (shown.typeId() == QMetaType::Double) {
            QLocale locale;
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            return locale.toString(shown.toDouble(), 'g', 15);
        }
        return shown.isNull() ? QString() : shown.toString();
    }
    if (role == Qt::TextAlignmentRole && isNumericKind(field.type.kind))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant BrowseDataSet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // The record indicator: marks the record being edited or inserted.
        if (role != Qt::DisplayRole || section != editRow_ || !isEditing())
            return {};
        return state_ == State::Insert ? QStringLiteral("*") : QStringLiteral("✎");
    }
    if (section < 0 || section >= fields_.size())
        return {};
    if (role != Qt::DisplayRole)
        return {};
    QString caption = fields_[section].name;
    for (qsizetype i = 0; i < sortKeys_.size(); ++i) {
        if (sortKeys_[i].field.compare(caption, Qt::CaseInsensitive) != 0)
            continue;
        caption += sortKeys_[i].descending ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
        if (sortKeys_.size() > 1)
            caption += QString::number(i + 1);
    }
    return caption;
}

Qt::ItemFlags BrowseDataSet::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    auto flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isModifiable() && !fields_[index.column()].readOnly)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool BrowseDataSet::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || fields_[index.column()].readOnly)
        return false;
    try {
        edit(index.row()); // posts a pending edit of another record first
    } catch (const RecordConflict& conflict) {
        emit conflictOccurred(conflict.key(), conflict.kind() == RecordConflict::Kind::Deleted);
        return false;
    } catch (const std::exception& error) {
        emit errorOccurred(QString::fromUtf8(error.what()));
        return false;
    }
    if (editRow_ != index.row())
        return false;
    const BrowseField& field = fields_[index.column()];
    // What was typed becomes a value of the column's kind; a text it cannot hold is refused
    // and the record keeps the value it had.
    const QString typed = value.isNull() ? QString() : value.toString();
    const auto stored = cellValueFromText(typed, field.type, QLocale());
    if (!stored) {
        emit errorOccurred(
            QStringLiteral("Колонка \"%1\" не может хранить значение \"%2\": "
                           "в ней хранятся %3")
                .arg(field.name, typed, cellValueExpectation(field.type, QLocale())));
        return false;
    }
    editBuffer_.values[size_t(index.column())] = *stored;
    emit dataChanged(index, index);
    return true;
}

bool BrowseDataSet::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && isOpen() && !atEnd_ && state_ != State::Insert && !module_.isBusy();
}

void BrowseDataSet::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    const auto first = int(rows_.size());
    std::vector<Row> chunk;
    try {
        readChunk(chunk);
    } catch (const std::exception& error) {
        // Views call this from deep inside their own code: no exception may leave it. The
        // records read so far stay; reading stops until the next query.
        atEnd_ = true;
        query_.finish();
        emit errorOccurred(QString::fromUtf8(error.what()));
    }
    if (chunk.empty())
        return;
    beginInsertRows({}, first, first + int(chunk.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(chunk.begin()),
                 std::make_move_iterator(chunk.end()));
    endInsertRows();
}

} // namespace tkm
