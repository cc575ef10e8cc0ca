#include "data/BrowseDataSet.h"

#include "data/ColumnValue.h"
#include "data/ConstraintFailure.h"
#include "data/DataErrors.h"
#include "data/LikePattern.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"

#include <QSqlError>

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

bool takesValue(FilterCondition::Operator op) {
    return op != FilterCondition::Operator::IsNull && op != FilterCondition::Operator::IsNotNull;
}

// The name under which a table's rowid can be selected: SQLite offers three aliases, and a
// real column of the same name hides one of them.
QString rowidAlias(const QList<BrowseField>& fields) {
    for (const auto* candidate : {"rowid", "_rowid_", "oid"}) {
        const QString name = QString::fromLatin1(candidate);
        bool taken = false;
        for (const auto& field : fields)
            taken = taken || field.name.compare(name, Qt::CaseInsensitive) == 0;
        if (!taken)
            return name;
    }
    return {};
}

// Runs a write of the grid; a rule of the table that the write breaks is told in the user's
// words, any other failure in the engine's.
void runWrite(const QSqlDatabase& db, const QString& statement, const QVariantList& values,
              const RefusedWrite& write) {
    QSqlQuery query(db);
    if (!query.prepare(statement))
        raiseDatabaseError(query);
    for (const auto& value : values)
        query.addBindValue(value);
    if (query.exec())
        return;
    const QSqlError error = query.lastError();
    query.finish();
    if (const auto text = constraintFailureText(db, error.databaseText(), write))
        raiseDatabaseError(*text);
    raiseDatabaseError(error);
}

bool withoutRowid(const QSqlDatabase& db, const QString& table) {
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?"));
    query.addBindValue(table);
    if (!query.exec() || !query.next())
        return false;
    return query.value(0).toString().simplified().toUpper().contains(
        QLatin1String("WITHOUT ROWID"));
}

} // namespace

BrowseDataSet::BrowseDataSet(SiteConnection& module, QObject* parent)
    : QAbstractTableModel(parent), module_(module) {}

BrowseDataSet::~BrowseDataSet() = default;

void BrowseDataSet::openTable(const QString& table) {
    module_.requireIdle();
    close();
    const auto db = module_.database();
    QList<BrowseField> fields;
    for (const auto& column : tableColumns(db, table)) {
        BrowseField field{column.name, column.type, isBlobKind(column.type.kind), false};
        field.readOnly = field.blob || column.type.kind == ColumnKind::AutoNumber;
        fields << field;
    }
    beginResetModel();
    table_ = table;
    fields_ = fields;
    rowidName_ = withoutRowid(db, table) ? QString() : rowidAlias(fields_);
    const QString key = rowidName_.isEmpty() ? QStringLiteral("NULL") : rowidName_;
    baseText_ = QStringLiteral("SELECT ") + key + QStringLiteral(", ") + selectList() +
                QStringLiteral(" FROM ") + module_.dialect().quote(table_);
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
        // The engine answers length() from the record header, without reading the contents.
        items << (field.blob ? QStringLiteral("length(%1) AS %1").arg(name) : name);
    }
    return items.join(QStringLiteral(", "));
}

QString BrowseDataSet::whereClause(QVariantList& values) const {
    if (filter_.isEmpty())
        return {};
    using Op = FilterCondition::Operator;
    QStringList conditions;
    for (const auto& condition : filter_) {
        QString column = module_.dialect().quote(condition.field);
        QVariant value = condition.value;
        const int field = fieldIndex(condition.field);
        if (condition.op == Op::Like || condition.op == Op::NotLike) {
            column = CaseFoldFunction + QLatin1Char('(') + column + QLatin1Char(')');
            value = likePattern(value.toString());
        } else if (field >= 0 && value.typeId() == QMetaType::QString) {
            // A value typed as the grid shows it compares as the column stores it.
            if (const auto stored =
                    cellValueFromText(value.toString(), fields_[field].type, QLocale());
                stored && !stored->isNull())
                value = *stored;
        }
        conditions << column + QString::fromLatin1(operatorText(condition.op));
        if (takesValue(condition.op))
            values << value;
    }
    return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

void BrowseDataSet::runQuery() {
    runValues_.clear();
    runStatement_ = baseText_ + whereClause(runValues_) + orderText_;
    rows_.clear();
    cachedKeys_.clear();
    startReading(0);
    readChunk(rows_);
}

void BrowseDataSet::startReading(int offset) {
    query_ = QSqlQuery(module_.database());
    query_.setForwardOnly(true);
    const QString suffix =
        offset > 0 ? QStringLiteral(" LIMIT -1 OFFSET %1").arg(offset) : QString();
    if (!query_.prepare(runStatement_ + suffix))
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
    Row row;
    row.rowid = query.value(0).toLongLong();
    row.values.reserve(fields_.size());
    for (qsizetype i = 0; i < fields_.size(); ++i)
        row.values.push_back(query.value(int(i) + 1));
    return row;
}

void BrowseDataSet::readChunk(std::vector<Row>& into) {
    if (parked_) {
        // Resume a little early rather than late: rows inserted or deleted since the cursor
        // was released may have shifted the result, and rows already shown are skipped.
        startReading(std::max(0, consumed_ - removedSinceStart_ - insertedSinceStart_));
    }
    for (int added = 0; added < ChunkSize;) {
        if (!query_.next()) {
            atEnd_ = true;
            query_.finish(); // releases the engine's read lock
            return;
        }
        ++consumed_;
        Row row = readRow(query_);
        // A record inserted through the grid is already shown where it was entered.
        if (!rowidName_.isEmpty() && !cachedKeys_.insert(row.rowid).second)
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
    return rows_[size_t(row)].rowid;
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
    for (int row = 0;; ++row) {
        if (row >= int(rows_.size())) {
            if (!canFetchMore({}))
                return -1;
            fetchMore({});
            if (row >= int(rows_.size()))
                return -1;
        }
        if (sameValue(value(row, field), wanted))
            return row;
    }
}

int BrowseDataSet::locateKey(qint64 rowid) {
    for (int row = 0;; ++row) {
        if (row >= int(rows_.size())) {
            if (!canFetchMore({}))
                return -1;
            fetchMore({});
            if (row >= int(rows_.size()))
                return -1;
        }
        if (rows_[size_t(row)].rowid == rowid)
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
    const auto& dialect = module_.dialect();
    const auto db = module_.database();
    const int row = editRow_;
    const Row& original = rows_[size_t(row)];
    QStringList names;
    QVariantList values;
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
            names << dialect.quote(fields_[i].name);
            values << now;
            write.columns << fields_[i].name;
            write.values << now;
        }
    }
    const auto table = dialect.quote(table_);
    if (state_ == State::Insert) {
        QString statement;
        if (names.isEmpty()) {
            statement = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList marks(names.size(), QStringLiteral("?"));
            statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        runWrite(db, statement, values, write);
        QSqlQuery last(db);
        if (!last.exec(QStringLiteral("SELECT last_insert_rowid()")) || !last.next())
            raiseDatabaseError(last);
        rows_[size_t(row)].rowid = last.value(0).toLongLong();
        cachedKeys_.insert(rows_[size_t(row)].rowid);
        ++insertedSinceStart_;
    } else if (!names.isEmpty()) {
        values << original.rowid;
        runWrite(db,
                 QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                     .arg(table, names.join(QStringLiteral(" = ?, ")), rowidName_),
                 values, write);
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
    const qint64 rowid = rows_[size_t(row)].rowid;
    runWrite(module_.database(),
             QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                 .arg(module_.dialect().quote(table_), rowidName_),
             {rowid}, {table_, RefusedWrite::Operation::Delete, {}, {}});
    cachedKeys_.erase(rowid);
    ++removedSinceStart_;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void BrowseDataSet::refreshRow(int row) {
    QSqlQuery query(module_.database());
    query.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ?")
                      .arg(rowidName_, selectList(), module_.dialect().quote(table_)));
    query.addBindValue(rows_[size_t(row)].rowid);
    if (query.exec() && query.next())
        rows_[size_t(row)] = readRow(query);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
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
    const QVariant stored = value(index.row(), index.column());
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
