// Adding a key touched to the reader to the keys page of the editor.

#include "editor/DeviceEditor.h"

#include "core/Errors.h"
#include "dialogs/Dialogs.h"
#include "editor/EditorGrid.h"
#include "editor/WorkTable.h"
#include "image/RomIdKey.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace tkm {

// The panels are checked in this order. Before any load shows a panel, the result is Unknown.
ImageFormat DeviceEditor::shownFormat() const {
    if (!panelMK510_->isHidden())
        return ImageFormat::CallPanel;
    if (!panelKBX_->isHidden())
        return ImageFormat::Kbx;
    if (!panelKS700_->isHidden())
        return ImageFormat::Ks700;
    return ImageFormat::Unknown;
}

void DeviceEditor::addKey(const QString& romId) {
    // A disabled firmware button means the firmware replacement is waiting for an iButton on
    // the reader: the touch is its signal and adds no key.
    if (auto* newCode = findChild<QPushButton*>(QStringLiteral("cxButtonNewCode"));
        newCode && !newCode->isEnabled()) {
        newCode->setEnabled(true);
        return;
    }
    if (pages_->currentIndex() != KeysPage) {
        keyStatus_->setText(
            QStringLiteral("Приложен ключ %1: ключи добавляются на странице «Ключи»").arg(romId));
        return;
    }
    // The ROM id is turned into key text by the layout of the panel that is shown, not by the
    // loaded format.
    const QString key = QString::fromStdString(keyFromRomId(shownFormat(), romId.toStdString()));

    WorkTable& keys = *tableKeys_;
    const int column = keys.columnOf(QStringLiteral("Ключ"));
    require(column >= 0, "DeviceInfoUnit");
    int freeRow = -1;
    {
        const UpdatesSuspended suspended(keysGrid_);
        // The duplicate check covers every row and compares by case-insensitive prefix, so a
        // stored key that begins with the new key text also counts as already written.
        for (int row = 0; row < keys.rowCount(); ++row)
            if (keys.value(row, column).toString().startsWith(key, Qt::CaseInsensitive)) {
                keyStatus_->setText(
                    QStringLiteral("Ключ уже записан: %1 (строка %2)").arg(key).arg(row + 1));
                throw AppError("Ключ уже записан");
            }
        // The search starts at the selected row (row 0 when currentRow is -1) and does not wrap
        // around. Example: with row 5 selected and rows 5 to the end filled, the key is refused
        // even though row 2 is empty.
        for (int row = std::max(keysGrid_->currentRow(), 0); row < keys.rowCount(); ++row) {
            if (keys.value(row, column).toString().isEmpty()) {
                freeRow = row;
                break;
            }
        }
    }
    if (freeRow < 0) {
        keyStatus_->setText(QStringLiteral("Нет свободного места для ключа %1").arg(key));
        throw AppError("Нет свободного места");
    }
    // The write and the selection come after the suspended scope has ended, so the grid shows
    // them.
    keys.setValue(freeRow, column, key);
    keysGrid_->selectRow(freeRow);
    keyStatus_->setText(QStringLiteral("Ключ %1 добавлен в строку %2").arg(key).arg(freeRow + 1));
    // The beep sounds only on success. Both refusals throw before reaching it.
    dialogs_.beep();
}

} // namespace tkm
