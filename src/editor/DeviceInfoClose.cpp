// Saving the edit and closing the editor.

#include "DeviceInfoUnit.h"
#include "Dialogs.h"
#include "EditorGrid.h"
#include "Errors.h"
#include "WorkTable.h"
#include "WorkTables.h"

#include <QCoreApplication>

namespace tkm {

namespace {

MessageRequest saveQuestion(int buttons) {
    return {QCoreApplication::applicationName(), QStringLiteral("Сохранить?"), DialogIcon::None,
            buttons};
}

} // namespace

void TDeviceInfoForm::CommitPendingInput() {
    if (QWidget* focused = focusWidget())
        focused->repaint();
    for (EditorGrid* grid : {roomsGrid_, keysGrid_, additionKeysGrid_})
        grid->commitPendingEdit();
}

void TDeviceInfoForm::FormCloseQuery(QObject*, bool& canClose) {
    CommitPendingInput();
    switch (dialogs_.message(this, saveQuestion(ButtonYes | ButtonNo | ButtonCancel))) {
    case ButtonCancel:
        canClose = false;
        return;
    case ButtonNo:
        canClose = true;
        return;
    case ButtonYes:
        repaint();
        Store();
        closeAndTidy();
        canClose = true;
        return;
    default:
        throw AssertionFailure("DeviceInfoUnit");
    }
}

void TDeviceInfoForm::closeAndTidy() {
    // Each step on its own, and none of them may keep the editor open: the next load
    // empties the work tables again.
    for (WorkTable* table : {tableRooms_.get(), tableKeys_.get(), tableAdditionKeys_.get()}) {
        try {
            table->close();
        } catch (const std::exception&) {
        }
    }
    for (EditorGrid* grid : {roomsGrid_, keysGrid_, additionKeysGrid_})
        grid->removeColumns();
    TidyWorkTables(data_);
}

void TDeviceInfoForm::dxBarButtonSaveClick(QObject*) {
    CommitPendingInput();
    switch (dialogs_.message(this, saveQuestion(ButtonOk | ButtonCancel))) {
    case ButtonCancel:
        return;
    case ButtonOk: {
        const int keysRow = keysGrid_->currentRow();
        const int roomsRow = roomsGrid_->currentRow();
        Store();
        roomsGrid_->selectRow(roomsRow);
        keysGrid_->selectRow(keysRow);
        return;
    }
    default:
        throw AssertionFailure("DeviceInfoUnit");
    }
}

} // namespace tkm
