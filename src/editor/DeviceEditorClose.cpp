// Saving the edit and closing the editor.

#include "core/Errors.h"
#include "data/WorkTableStore.h"
#include "dialogs/Dialogs.h"
#include "editor/DeviceEditor.h"
#include "editor/EditorGrid.h"
#include "editor/WorkTable.h"

#include <QCoreApplication>

namespace tkm {

namespace {

MessageRequest saveQuestion(int buttons) {
    return {QCoreApplication::applicationName(), QStringLiteral("Сохранить?"), DialogIcon::None,
            buttons};
}

} // namespace

void DeviceEditor::commitPendingInput() {
    // Each grid commits the cell still being edited, so that store and the save question see the
    // typed text.
    if (QWidget* focused = focusWidget())
        focused->repaint();
    for (EditorGrid* grid : {roomsGrid_, keysGrid_, additionKeysGrid_})
        grid->commitPendingEdit();
}

bool DeviceEditor::mayClose() {
    commitPendingInput();
    // Cancel keeps the editor open and No closes it without storing. Yes stores and then tidies;
    // if store throws, closeAndTidy is skipped and the exception goes back to the caller, which
    // keeps the editor open.
    switch (dialogs_.message(this, saveQuestion(ButtonYes | ButtonNo | ButtonCancel))) {
    case ButtonCancel:
        return false;
    case ButtonNo:
        return true;
    case ButtonYes:
        repaint();
        store();
        closeAndTidy();
        return true;
    default:
        // The question offers only these three buttons, so any other answer counts as a failed
        // assertion.
        throw AssertionFailure("DeviceInfoUnit");
    }
}

void DeviceEditor::closeAndTidy() {
    // Each step on its own, and none of them may keep the editor open: the next load
    // empties the work tables again.
    for (WorkTable* table : {tableRooms_.get(), tableKeys_.get(), tableAdditionKeys_.get()}) {
        try {
            table->close();
        } catch (const std::exception&) {
        }
    }
    // The grids' columns are removed; openTable rebuilds them on the next load.
    for (EditorGrid* grid : {roomsGrid_, keysGrid_, additionKeysGrid_})
        grid->removeColumns();
    tidyWorkTables(data_);
}

void DeviceEditor::save() {
    commitPendingInput();
    // Unlike the close query, the save question offers only OK and Cancel.
    switch (dialogs_.message(this, saveQuestion(ButtonOk | ButtonCancel))) {
    case ButtonCancel:
        return;
    case ButtonOk: {
        // The current rows are read before store so that each grid can be put back on the row it
        // showed.
        const int keysRow = keysGrid_->currentRow();
        const int roomsRow = roomsGrid_->currentRow();
        store();
        roomsGrid_->selectRow(roomsRow);
        keysGrid_->selectRow(keysRow);
        return;
    }
    default:
        throw AssertionFailure("DeviceInfoUnit");
    }
}

} // namespace tkm
