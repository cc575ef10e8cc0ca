#include "editor/WorkTable.h"

#include "data/WorkTableStore.h"

namespace tkm {

namespace {

// The database's value for a ticked BIT column.
constexpr int BitTrue = -1;

bool isTicked(const QVariant& value) {
    return !value.isNull() && value.toLongLong() != 0;
}

} // namespace

WorkTable::WorkTable(SiteConnection& data, QString table, QObject* parent)
    : QAbstractTableModel(parent), data_(data), table_(std::move(table)) {}

void WorkTable::open() {
    WorkTableContents contents = readWorkTable(data_, table_);
    beginResetModel();
    columns_.clear();
    for (const auto& info : contents.columns)
        columns_.push_back({info.name, info.type.kind, false});
    keys_ = std::move(contents.keys);
    rows_ = std::move(contents.rows);
    open_ = true;
    endResetModel();
}

void WorkTable::close() {
    beginResetModel();
    open_ = false;
    columns_.clear();
    keys_.clear();
    rows_.clear();
    endResetModel();
}

QStringList WorkTable::columnNames() const {
    QStringList names;
    for (const auto& column : columns_)
        names << column.name;
    return names;
}

int WorkTable::columnOf(const QString& name) const {
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].name == name)
            return c;
    return -1;
}

void WorkTable::setColumnReadOnly(int column, bool readOnly) {
    if (column >= 0 && column < columns_.size())
        columns_[column].readOnly = readOnly;
}

bool WorkTable::isColumnReadOnly(int column) const {
    return column >= 0 && column < columns_.size() && columns_[column].readOnly;
}

QVariant WorkTable::value(int row, int column) const {
    return rows_.at(static_cast<std::size_t>(row)).at(column);
}

void WorkTable::setValue(int row, int column, const QVariant& value) {
    writeWorkTableCell(data_, table_, columns_.at(column).name,
                       keys_.at(static_cast<std::size_t>(row)), value);
    rows_[static_cast<std::size_t>(row)][column] = value;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed);
}

int WorkTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int WorkTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant WorkTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Column& column = columns_.at(index.column());
    const QVariant& stored = value(index.row(), index.column());
    if (column.kind == ColumnKind::Boolean) {
        if (role == Qt::CheckStateRole)
            return isTicked(stored) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return stored;
    case Qt::EditRole:
        // An empty number cell still edits as a number.
        if (stored.isNull() && isNumericKind(column.kind))
            return QVariant(QMetaType(QMetaType::Int));
        return stored.isNull() && isTextKind(column.kind) ? QVariant(QString()) : stored;
    default:
        return {};
    }
}

std::optional<QVariant> WorkTable::storedValue(const Column& column, const QVariant& edited) const {
    if (column.kind == ColumnKind::Boolean)
        return QVariant(edited.toInt() == Qt::Checked ? BitTrue : 0);
    if (isNumericKind(column.kind)) {
        if (edited.isNull() || edited.toString().trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        const qlonglong number = edited.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(number) : std::nullopt;
    }
    return QVariant(edited.toString());
}

bool WorkTable::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || isColumnReadOnly(index.column()))
        return false;
    const Column& column = columns_.at(index.column());
    const bool boolean = column.kind == ColumnKind::Boolean;
    if ((boolean && role != Qt::CheckStateRole) || (!boolean && role != Qt::EditRole))
        return false;
    const auto stored = storedValue(column, value);
    if (!stored)
        return false;
    try {
        setValue(index.row(), index.column(), *stored);
    } catch (const std::exception& error) {
        emit writeFailed(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

Qt::ItemFlags WorkTable::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (isColumnReadOnly(index.column()))
        return result;
    return result |
           (columns_.at(index.column()).kind == ColumnKind::Boolean ? Qt::ItemIsUserCheckable
                                                                    : Qt::ItemIsEditable);
}

QVariant WorkTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < columns_.size() ? QVariant(columns_[section].name) : QVariant();
    return section + 1;
}

} // namespace tkm
