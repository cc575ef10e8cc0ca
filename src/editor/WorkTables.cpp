#include "editor/WorkTables.h"

#include "data/WorkTableStore.h"
#include "editor/WorkTable.h"

namespace tkm {

namespace {

constexpr int BitTrue = -1;

ColumnDefinition column(const char* name, ColumnKind kind, int size, bool notNull) {
    return {QString::fromUtf8(name), {kind, size}, notNull, false};
}

QList<ColumnDefinition> roomsColumns(RoomsShape shape) {
    const auto& n = CallPanelFlatColumns;
    if (shape == RoomsShape::CallPanel)
        return {
            column(n[0], ColumnKind::Integer, 0, true), column(n[1], ColumnKind::Text, 5, true),
            column(n[2], ColumnKind::Boolean, 0, true), column(n[3], ColumnKind::Boolean, 0, true),
            column(n[4], ColumnKind::Boolean, 0, true), column(n[5], ColumnKind::Boolean, 0, true),
            column(n[6], ColumnKind::Text, 4, true),    column(n[7], ColumnKind::Boolean, 0, true),
            column(n[8], ColumnKind::Integer, 0, true), column(n[9], ColumnKind::Integer, 0, true),
            column(n[10], ColumnKind::Integer, 0, true)};
    const auto& k = Ks700FlatColumns;
    return {column(k[0], ColumnKind::Integer, 0, false), column(k[1], ColumnKind::Boolean, 0, true),
            column(k[2], ColumnKind::Text, 4, true)};
}

// Appends the rows' values: the table keeps them in this order.
template <class Row, class Values>
void insertRows(SiteConnection& data, const QString& table, int columnCount,
                const std::vector<Row>& rows, Values valuesOf) {
    std::vector<QVariantList> values;
    values.reserve(rows.size());
    for (const auto& row : rows)
        values.push_back(valuesOf(row));
    appendWorkTableRows(data, table, columnCount, values);
}

QVariant optionalInt(const std::optional<int>& value) {
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Int));
}

std::optional<int> intOrNone(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

QVariant bit(bool ticked) {
    return ticked ? BitTrue : 0;
}

bool ticked(const QVariant& value) {
    return !value.isNull() && value.toLongLong() != 0;
}

std::string text(const QVariant& value) {
    return value.toString().toStdString();
}

} // namespace

void createRoomsTable(SiteConnection& data, RoomsShape shape) {
    createWorkTable(data, RoomsTable, roomsColumns(shape));
}

void fillKeysTable(SiteConnection& data, const std::vector<KeyRow>& keys) {
    insertRows(data, KeysTable, 3, keys, [](const KeyRow& row) -> QVariantList {
        return {QString::fromStdString(row.key), optionalInt(row.flat), optionalInt(row.callCode)};
    });
}

void fillRoomsTable(SiteConnection& data, const std::vector<CallPanelFlat>& flats) {
    insertRows(data, RoomsTable, 11, flats, [](const CallPanelFlat& f) -> QVariantList {
        return {f.number,
                QString::fromStdString(f.PF010),
                bit(f.PF020),
                bit(f.PF030),
                bit(f.PF040),
                bit(f.PF050),
                QString::fromStdString(f.individualCode),
                bit(f.PF060),
                f.callCode,
                f.commutatorNumber,
                f.commutatorOutput};
    });
}

void fillRoomsTable(SiteConnection& data, const std::vector<Ks700Flat>& flats) {
    insertRows(data, RoomsTable, 3, flats, [](const Ks700Flat& f) -> QVariantList {
        return {f.number, bit(f.switchedOff), QString::fromStdString(f.code)};
    });
}

std::vector<KeyRow> keyRowsOf(const WorkTable& keys) {
    std::vector<KeyRow> rows;
    rows.reserve(static_cast<std::size_t>(keys.rowCount()));
    const bool hasCallCode = keys.columnCount() > 2;
    for (int r = 0; r < keys.rowCount(); ++r)
        rows.push_back({text(keys.value(r, 0)), intOrNone(keys.value(r, 1)),
                        hasCallCode ? intOrNone(keys.value(r, 2)) : std::nullopt});
    return rows;
}

std::vector<CallPanelFlat> callPanelFlatsOf(const WorkTable& rooms) {
    std::vector<CallPanelFlat> flats;
    flats.reserve(static_cast<std::size_t>(rooms.rowCount()));
    for (int r = 0; r < rooms.rowCount(); ++r) {
        auto v = [&](int c) { return rooms.value(r, c); };
        flats.push_back({v(0).toInt(), text(v(1)), ticked(v(2)), ticked(v(3)), ticked(v(4)),
                         ticked(v(5)), text(v(6)), ticked(v(7)), v(8).toInt(), v(9).toInt(),
                         v(10).toInt()});
    }
    return flats;
}

std::vector<Ks700Flat> ks700FlatsOf(const WorkTable& rooms) {
    std::vector<Ks700Flat> flats;
    flats.reserve(static_cast<std::size_t>(rooms.rowCount()));
    for (int r = 0; r < rooms.rowCount(); ++r)
        flats.push_back(
            {rooms.value(r, 0).toInt(), ticked(rooms.value(r, 1)), text(rooms.value(r, 2))});
    return flats;
}

} // namespace tkm
