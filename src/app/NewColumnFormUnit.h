#pragma once
// TNewColumnForm: the column dialog ("Новая колонка") of the column commands. It keeps its
// contents between uses; the commands read the name and build the type text from it.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tkm {

class TNewColumnForm : public QDialog {
    Q_OBJECT
  public:
    explicit TNewColumnForm(QWidget* parent = nullptr);

    QLineEdit& EditName() { return *editName_; }
    QComboBox& ComboBoxType() { return *comboBoxType_; }
    QComboBox& ComboBoxSize() { return *comboBoxSize_; }
    QCheckBox& CheckBoxRequired() { return *checkBoxRequired_; }
    QPushButton& ButtonOk() { return *buttonOk_; }
    QPushButton& ButtonCancel() { return *buttonCancel_; }

    // Refills the size list with "1" to n and selects the last; an empty list is disabled.
    void FillSizeList(int n);
    // The type as the chosen type word, "(size)" when sizes apply, " NOT NULL" when required;
    // e.g. "TEXT(255) NOT NULL". Empty type word when none is chosen.
    QString TypeText() const;

  private:
    void FormCreate();
    void EditNameChange();
    void ComboBoxTypeSelect();

    QLineEdit* editName_ = nullptr;
    QComboBox* comboBoxType_ = nullptr;
    QComboBox* comboBoxSize_ = nullptr;
    QCheckBox* checkBoxRequired_ = nullptr;
    QPushButton* buttonOk_ = nullptr;
    QPushButton* buttonCancel_ = nullptr;
};

} // namespace tkm
