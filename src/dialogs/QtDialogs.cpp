/*
 * Answers the Dialogs requests with Qt's modal dialogs, each run with exec() and destroyed on
 * return. message() translates the program's button flags into Qt standard buttons and back
 * through one table, so it returns a DialogButton value whatever Qt reports.
 */
#include "dialogs/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

namespace tkm {

namespace {

QMessageBox::Icon toQt(DialogIcon icon) {
    switch (icon) {
    case DialogIcon::Information:
        return QMessageBox::Information;
    case DialogIcon::Warning:
        return QMessageBox::Warning;
    case DialogIcon::Error:
        return QMessageBox::Critical;
    case DialogIcon::Question:
        return QMessageBox::Question;
    // DialogIcon::None gives a box without an icon.
    case DialogIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// One row per button flag; message() walks it to add buttons, rename them, pick the default and
// map the pressed button back.
constexpr struct {
    DialogButton ours;
    QMessageBox::StandardButton qt;
} ButtonMap[] = {{ButtonOk, QMessageBox::Ok},
                 {ButtonYes, QMessageBox::Yes},
                 {ButtonNo, QMessageBox::No},
                 {ButtonCancel, QMessageBox::Cancel}};

} // namespace

DialogButton QtDialogs::message(QWidget* parent, const MessageRequest& request) {
    QMessageBox box(toQt(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    parent);
    // Each flag set in request.buttons adds its Qt button; flags without a row are ignored.
    for (const auto& entry : ButtonMap)
        if (request.buttons & entry.ours)
            box.addButton(entry.qt);
    // A renamed button loses the toolkit's icon too: a "No" mark beside "choose a file" misleads.
    for (const auto& caption : request.buttonTexts)
        for (const auto& entry : ButtonMap)
            if (auto* button = box.button(entry.qt); button && caption.button == entry.ours) {
                button->setText(caption.text);
                button->setIcon(QIcon());
            }
    // ButtonNone matches no row, leaving the default to Qt.
    for (const auto& entry : ButtonMap)
        if (request.defaultButton == entry.ours)
            box.setDefaultButton(entry.qt);
    const auto pressed = box.exec();
    for (const auto& entry : ButtonMap)
        if (pressed == entry.qt)
            return entry.ours;
    // A result that is not a standard button in the table falls back to Cancel when Cancel was
    // offered, else to No.
    return (request.buttons & ButtonCancel) ? ButtonCancel : ButtonNo;
}

std::optional<QString> QtDialogs::fileName(QWidget* parent, const FileRequest& request) {
    QFileDialog dialog(parent, request.caption, request.initialPath, qtFileFilter(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save dialog accepts a name that does not exist yet; an open dialog accepts only an
    // existing file.
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // Only the first selected file is returned; a cancelled dialog or an empty selection gives
    // nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::input(QWidget* parent, const InputRequest& request) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, request.caption, request.prompt,
                                               QLineEdit::Normal, request.initialText, &ok);
    // ok is false only on cancel; an empty text accepted with OK comes back as an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

bool QtDialogs::choosePrinter(QWidget* parent, QPrinter& printer) {
    // On acceptance the print dialog writes the user's choices into printer itself.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::beep() {
    QApplication::beep();
}

} // namespace tkm
