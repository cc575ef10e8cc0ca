#pragma once
// TransferActionDialog ("Выбор действия"): what to do with a site record's configuration image and,
// for reading and writing, with which medium. Created once and reused, so both choices stay as the
// engineer left them; the path chosen for a file transfer is kept in Hint().

#include <QDialog>

class QComboBox;
class QPushButton;

namespace tkm {

class Dialogs;

class TransferActionDialog : public QDialog {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TSelectForm")
  public:
    enum Action { Edit = 0, Read = 1, Write = 2, Clear = 3, History = 4 };
    enum Medium { File = 0, DS1996 = 1, AT24C64 = 2, DS1977 = 3 };

    TransferActionDialog(Dialogs& dialogs, QWidget* parent = nullptr);

    QComboBox& actionList() { return *select_; }
    QComboBox& mediumList() { return *io_; }
    QPushButton& okButton() { return *ok_; }
    QPushButton& cancelButton() { return *cancel_; }

    Action selectedAction() const;
    Medium selectedMedium() const;
    // The file chosen for the last file transfer.
    const QString& filePath() const { return hint_; }

    // Runs the dialog modally, centred on its parent; true when it ended with OK.
    bool askForChoice();

  private slots:
    // The medium list is enabled for reading and writing only.
    void updateMediumList();
    // OK: a file transfer first asks for the file.
    void acceptChoice();

  private:
    Dialogs& dialogs_;
    QComboBox* select_ = nullptr;
    QComboBox* io_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString hint_;
};

} // namespace tkm
