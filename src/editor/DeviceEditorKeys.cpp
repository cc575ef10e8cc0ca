// The editor's key list operations: carrying keys between sites, filling a flats column and
// keeping the call codes in step with the first flat.

#include "core/Errors.h"
#include "data/BatchedWrites.h"
#include "data/ColumnValue.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"
#include "data/WorkTableStore.h"
#include "dialogs/AppException.h"
#include "dialogs/Dialogs.h"
#include "editor/DeviceEditor.h"
#include "editor/EditorGrid.h"
#include "editor/KeyTransfer.h"
#include "editor/WorkTable.h"
#include "editor/WorkTables.h"
#include "image/CallCodes.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>

namespace tkm {

namespace {

const QString Done = QStringLiteral("Готово");
const QString IndividualCodeColumn = QStringLiteral("Индивидуальный код открывания");
// updateCallCodes runs only when the rooms table has exactly this many columns, which keeps the
// fixed positions 8 to 10 below valid.
constexpr int CallPanelRoomColumns = std::size(CallPanelFlatColumns);
// Positions of the derived columns of a call panel's flats and of the keys' call code.
constexpr int CallCodeColumn = 8, CommutatorNumberColumn = 9, CommutatorOutputColumn = 10;
constexpr int KeyCallCodeColumn = 2;

// Marked noreturn, so copyKeys and pasteKeys need no code after calling it.
[[noreturn]] void badFirstFlat() {
    throw AppError("Некоректное значение номера первой квартиры");
}

// Writes a cell only when its value changes.
void writeIfChanged(WorkTable& table, int row, int column, const QVariant& value) {
    const QVariant old = table.value(row, column);
    // Values are compared as integers. A null value and a non-null value always differ, and two
    // nulls are equal. Example: old 12 and new 12 write nothing; old null and new 0 write 0.
    // Repeated recomputes then touch only the cells that really change.
    if (old.isNull() != value.isNull() ||
        (!value.isNull() && old.toLongLong() != value.toLongLong()))
        table.setValue(row, column, value);
}

QVariant optionalInt(const std::optional<int>& value) {
    // An absent value becomes a null Int variant, which writeIfChanged treats as null.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Int));
}

// Re-reads a table after a statement changed it behind the grid, keeping what the grid
// showed: the current cell, hidden columns, widths and read-only columns.
void reread(WorkTable& table, EditorGrid& grid) {
    struct ColumnView {
        QString name;
        bool hidden, readOnly;
        int width;
    };
    // Each column's view is kept by name, so a column that sits at another position after
    // reopening gets its own settings back. A column that is gone after reopening is skipped.
    std::vector<ColumnView> columns;
    const QStringList names = table.columnNames();
    for (int c = 0; c < table.columnCount(); ++c)
        columns.push_back(
            {names.at(c), grid.isColumnHidden(c), table.isColumnReadOnly(c), grid.columnWidth(c)});
    const QModelIndex current = grid.currentIndex();
    UpdatesSuspended suspended(&grid);
    table.open();
    for (const auto& column : columns) {
        const int c = table.columnOf(column.name);
        if (c < 0)
            continue;
        table.setColumnReadOnly(c, column.readOnly);
        grid.setColumnHidden(c, column.hidden);
        // Widths are restored only for visible columns.
        if (!column.hidden)
            grid.setColumnWidth(c, column.width);
    }
    // The current cell is put back by its row and column position, not by its record.
    if (current.isValid())
        grid.setCurrentIndex(table.index(current.row(), current.column()));
}

} // namespace

void DeviceEditor::connectKeyOperations() {
    const auto handle = [this](const char* name, void (DeviceEditor::*handler)()) {
        auto* action = findChild<QAction*>(QString::fromLatin1(name));
        // Every handler runs inside guarded, so an exception thrown by it does not leave the slot
        // unhandled.
        connect(action, &QAction::triggered, this,
                [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    };
    handle("dxBarButtonCopy", &DeviceEditor::copyKeys);
    handle("dxBarButtonPaste", &DeviceEditor::pasteKeys);
    handle("dxBarButtonFill", &DeviceEditor::fillColumn);

    // A change to either spin box recomputes the call codes.
    for (const char* name : {"FirstFlat", "CommutatorAddressAdd"}) {
        auto* spin = findChild<QSpinBox*>(QString::fromLatin1(name));
        connect(spin, &QSpinBox::valueChanged, this,
                [this] { guarded(this, [&] { updateCallCodes(); }); });
    }
    const auto click = [this](const char* name, void (DeviceEditor::*handler)()) {
        auto* button = findChild<QPushButton*>(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this,
                [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    };
    click("cxButtonNewCode", &DeviceEditor::replaceFirmware);
    click("cxButtonFlags", &DeviceEditor::writeFlags);
}

void DeviceEditor::copyKeys() {
    // A call panel's flats are carried by their number in the building.
    int flatOffset = 0;
    switch (loadedFormat_) {
    case ImageFormat::CallPanel: {
        const int firstFlat = findChild<QSpinBox*>(QStringLiteral("FirstFlat"))->value();
        if (firstFlat < 1)
            badFirstFlat();
        // Example: with a first flat of 25 the offset is 24, so the panel's flat 1 is carried as
        // flat 25 of the building.
        flatOffset = firstFlat - 1;
        break;
    }
    case ImageFormat::Kbx:
    case ImageFormat::Ks700:
        break;
    case ImageFormat::Unknown:
        throw AppError("Экспорт не поддерживается");
    }
    copyKeysForTransfer(data_, flatOffset);
    dialogs_.information(this, Done, QStringLiteral("Ключи запомнены"));
}

void DeviceEditor::pasteKeys() {
    auto* firstFlatEdit = findChild<QSpinBox*>(QStringLiteral("FirstFlat"));
    if (loadedFormat_ == ImageFormat::CallPanel) {
        if (firstFlatEdit->value() < 1)
            badFirstFlat();
    } else {
        // For other layouts the first flat is set to 1. The resulting valueChanged signal reaches
        // updateCallCodes, which returns at once for these formats.
        firstFlatEdit->setValue(1);
    }
    const int firstFlat = firstFlatEdit->value();
    require(tableKeys_->isOpen(), "DeviceInfoUnit");

    UpdatesSuspended suspended(keysGrid_);
    {
        // A copy is pasted once: the transfer table goes, whatever happens here.
        const auto drop = qScopeGuard([this] { dropTransferTable(data_); });

        TransferTable transfer(data_);
        {
            BatchedWrites batch(data_);
            // The first pass runs with the last argument false. Whatever rows stay in the transfer
            // table are offered to a second pass with true, and only after the user answers Yes.
            distributeKeys(*tableKeys_, transfer, loadedFormat_, firstFlat, false);
        }
        if (!transfer.rows().empty() &&
            dialogs_.message(this, {QCoreApplication::applicationName(),
                                    QStringLiteral("Не распределено ключей: %1. Продолжать без "
                                                   "привязки к квартирам?")
                                        .arg(transfer.rows().size()),
                                    DialogIcon::Question, ButtonYes | ButtonNo}) == ButtonYes) {
            BatchedWrites batch(data_);
            distributeKeys(*tableKeys_, transfer, loadedFormat_, firstFlat, true);
        }
        // The message counts the rows still left in the transfer table after both passes.
        dialogs_.information(this, Done,
                             transfer.rows().empty()
                                 ? QStringLiteral("Все ключи имортированы")
                                 : QStringLiteral("Не удалось импортировать ключей: %1")
                                       .arg(transfer.rows().size()));
    }
    // The keys table is reread after the transfer table has been dropped, so the grid shows the
    // distributed keys.
    reread(*tableKeys_, *keysGrid_);
    pages_->setCurrentIndex(KeysPage);
}

void DeviceEditor::fillColumn() {
    // Outside the rooms page, with no focused cell, or with a column other than a PF column or the
    // individual code column, the action does nothing and says nothing.
    if (pages_->currentIndex() != RoomsPage || !tableRooms_->isOpen())
        return;
    const QModelIndex focused = roomsGrid_->currentIndex();
    if (!focused.isValid())
        return;
    const QString column = tableRooms_->columnNames().at(focused.column());
    if (!column.startsWith(QLatin1String("PF")) && column != IndividualCodeColumn)
        return;
    const auto typed = dialogs_.input(
        this, {QStringLiteral("Заполнить"), QStringLiteral("Введите значение"), column});
    if (!typed)
        return;

    ColumnType type;
    // The column's type is looked up by name among the engine's columns of the rooms table.
    for (const auto& info : data_.engine().columns(RoomsTable))
        if (info.name == column)
            type = info.type;
    // The value is bound, never pasted into the statement; one the column cannot take, or
    // the database refuses, leaves the column as it was without a word.
    if (const auto value = columnValueFromText(*typed, type)) {
        try {
            fillWorkTableColumn(data_, RoomsTable, column, *value);
        } catch (const std::exception&) {
        }
    }
    // The table is reread even when nothing was written, so the grid always reflects the database.
    reread(*tableRooms_, *roomsGrid_);
}

void DeviceEditor::updateCallCodes() {
    // The column count check keeps the fixed column positions in range.
    if (loadedFormat_ != ImageFormat::CallPanel || !tableRooms_->isOpen() ||
        tableRooms_->columnCount() != CallPanelRoomColumns)
        return;
    CallPanelEdit edit;
    edit.settings.productCode =
        findChild<QComboBox*>(QStringLiteral("ProductCode"))->currentIndex();
    edit.settings.firstFlat = findChild<QSpinBox*>(QStringLiteral("FirstFlat"))->value();
    edit.settings.commutatorAddressIncrement =
        findChild<QSpinBox*>(QStringLiteral("CommutatorAddressAdd"))->value();
    edit.flats = callPanelFlatsOf(*tableRooms_);
    if (tableKeys_->isOpen())
        edit.keys = keyRowsOf(*tableKeys_);
    // The new call codes and commutator fields of the flats, and the keys' call codes, are derived
    // from the three settings and the program version.
    recomputeCallCodes(edit, state_.programVersion);

    // The batch lasts until the method returns, so it covers the writes to both tables.
    BatchedWrites batch(data_);
    {
        UpdatesSuspended suspended(roomsGrid_);
        for (int row = 0; row < static_cast<int>(edit.flats.size()); ++row) {
            const CallPanelFlat& flat = edit.flats[static_cast<std::size_t>(row)];
            writeIfChanged(*tableRooms_, row, CallCodeColumn, flat.callCode);
            writeIfChanged(*tableRooms_, row, CommutatorNumberColumn, flat.commutatorNumber);
            writeIfChanged(*tableRooms_, row, CommutatorOutputColumn, flat.commutatorOutput);
        }
    }
    // The keys' call codes are written only when the keys table is open and has the call code
    // column.
    if (!tableKeys_->isOpen() || tableKeys_->columnCount() <= KeyCallCodeColumn)
        return;
    UpdatesSuspended suspended(keysGrid_);
    for (int row = 0; row < static_cast<int>(edit.keys.size()); ++row)
        writeIfChanged(*tableKeys_, row, KeyCallCodeColumn,
                       optionalInt(edit.keys[static_cast<std::size_t>(row)].callCode));
}

} // namespace tkm
