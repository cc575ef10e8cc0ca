#pragma once
// NewColumnDialog: the column dialog ("Новая колонка") of the column commands. It keeps its
// contents between uses; the commands read the name and build the type text from it.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tkm {

class NewColumnDialog : public QDialog {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TNewColumnForm")
  public:
    explicit NewColumnDialog(QWidget* parent = nullptr);

    QLineEdit& nameEdit() { return *editName_; }
    QComboBox& typeList() { return *comboBoxType_; }
    QComboBox& sizeList() { return *comboBoxSize_; }
    QCheckBox& requiredBox() { return *checkBoxRequired_; }
    QPushButton& okButton() { return *buttonOk_; }
    QPushButton& cancelButton() { return *buttonCancel_; }

    // Refills the size list with "1" to n and selects the last; an empty list is disabled.
    void fillSizeList(int n);
    // The type as the chosen type word, "(size)" when sizes apply, " NOT NULL" when required;
    // e.g. "TEXT(255) NOT NULL". Empty type word when none is chosen.
    QString typeText() const;

  private:
    void connectControls();
    void updateOkButton();
    void updateSizeList();

    QLineEdit* editName_ = nullptr;
    QComboBox* comboBoxType_ = nullptr;
    QComboBox* comboBoxSize_ = nullptr;
    QCheckBox* checkBoxRequired_ = nullptr;
    QPushButton* buttonOk_ = nullptr;
    QPushButton* buttonCancel_ = nullptr;
};

} // namespace tkm
