/*
 * Shows a fixed-size modal dialog with an action list and a medium list, and hands the engineer's
 * pick back through selectedAction, selectedMedium and filePath. The medium list is enabled only
 * while Read or Write is selected, and updateMediumList keeps it that way on every change of the
 * action list. OK goes through acceptChoice, which for a file transfer first asks for a path
 * through Dialogs and only then accepts. askForChoice centres the dialog on its parent and runs it
 * with exec; both slots run inside guarded(this, …).
 */
#include "app/TransferActionDialog.h"

#include "dialogs/AppException.h"
#include "dialogs/Dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace tkm {

TransferActionDialog::TransferActionDialog(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("SelectForm"));
    setWindowTitle(QStringLiteral("Выбор действия"));

    select_ = new QComboBox(this);
    select_->setObjectName(QStringLiteral("cxComboBoxSelect"));
    select_->addItems({QStringLiteral("Редактировать"), QStringLiteral("Прочитать"),
                       QStringLiteral("Записать"), QStringLiteral("Очистить"),
                       QStringLiteral("История")});
    io_ = new QComboBox(this);
    io_->setObjectName(QStringLiteral("cxComboBoxIO"));
    io_->addItems({QStringLiteral("Файл на диске"), QStringLiteral("Устройство DS1996"),
                   QStringLiteral("Устройство AT24C64"), QStringLiteral("Устройство DS1977")});
    // Disabled to match the first action, Edit, because the index-change connection is made later
    // and so never runs for the initial selection.
    io_->setEnabled(false);

    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    ok_->setObjectName(QStringLiteral("cxButtonOk"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("cxButtonCancel"));
    cancel_->setToolTip(QStringLiteral("Отмена выбора действия"));

    // The lists are as wide as their longest item; the dialog fits them and cannot be resized.
    for (QComboBox* list : {select_, io_})
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(select_, 0, 0, 1, 2);
    layout->addWidget(io_, 1, 0, 1, 2);
    layout->addWidget(ok_, 2, 0);
    layout->addWidget(cancel_, 2, 1);

    connect(select_, &QComboBox::currentIndexChanged, this,
            [this] { guarded(this, [this] { updateMediumList(); }); });
    connect(ok_, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { acceptChoice(); }); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

TransferActionDialog::Action TransferActionDialog::selectedAction() const {
    // The enum values follow the order in which the items were added above (Edit=0 … History=4),
    // so the index converts directly.
    return Action(select_->currentIndex());
}

TransferActionDialog::Medium TransferActionDialog::selectedMedium() const {
    return Medium(io_->currentIndex());
}

void TransferActionDialog::updateMediumList() {
    const Action action = selectedAction();
    io_->setEnabled(action == Read || action == Write);
}

void TransferActionDialog::acceptChoice() {
    // An enabled medium list means Read or Write is selected. For a device medium hint_ keeps
    // whatever path it held before.
    if (io_->isEnabled() && selectedMedium() == File) {
        // Writing may name a file that does not exist yet, so it needs a save dialog.
        FileRequest request;
        request.filter = QStringLiteral("All files (*.*)|*.*");
        request.save = selectedAction() == Write;
        const auto path = dialogs_.fileName(this, request);
        // Cancelling the file dialog cancels the whole choice, so askForChoice returns false.
        if (!path) {
            reject();
            return;
        }
        hint_ = *path;
    }
    accept();
}

bool TransferActionDialog::askForChoice() {
    if (auto* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    select_->setFocus();
    // exec blocks until accept or reject, and the result is true only for Accepted.
    return exec() == QDialog::Accepted;
}

} // namespace tkm
