#include "app/NewColumnDialog.h"

#include "data/SchemaEditing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace tkm {

NewColumnDialog::NewColumnDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("NewColumnForm"));
    setWindowTitle(QStringLiteral("Новая колонка"));
    setModal(true);

    editName_ = new QLineEdit(QStringLiteral("Введите название колонки"), this);
    editName_->setObjectName(QStringLiteral("EditName"));
    comboBoxType_ = new QComboBox(this);
    comboBoxType_->setObjectName(QStringLiteral("ComboBoxType"));
    comboBoxType_->setToolTip(QStringLiteral("Выберите название типа данных в колонке"));
    comboBoxType_->addItems(columnTypeWords());
    comboBoxSize_ = new QComboBox(this);
    comboBoxSize_->setObjectName(QStringLiteral("ComboBoxSize"));
    comboBoxSize_->setToolTip(QStringLiteral("Введите размер"));
    checkBoxRequired_ = new QCheckBox(QStringLiteral("Требовать заполнение"), this);
    checkBoxRequired_->setObjectName(QStringLiteral("CheckBoxRequired"));
    checkBoxRequired_->setChecked(true);
    buttonOk_ = new QPushButton(QStringLiteral("OK"), this);
    buttonOk_->setObjectName(QStringLiteral("ButtonOk"));
    buttonOk_->setDefault(true);
    buttonCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    buttonCancel_->setObjectName(QStringLiteral("ButtonCancel"));
    buttonCancel_->setToolTip(QStringLiteral("Отмена"));
    connect(buttonOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(editName_, 0, 0, 1, 2);
    layout->addWidget(comboBoxType_, 1, 0);
    layout->addWidget(comboBoxSize_, 1, 1);
    layout->addWidget(checkBoxRequired_, 2, 0, 1, 2);
    layout->addWidget(buttonOk_, 3, 0);
    layout->addWidget(buttonCancel_, 3, 1);
    resize(171, 113);
    connectControls();
}

void NewColumnDialog::connectControls() {
    connect(editName_, &QLineEdit::textChanged, this, [this] { updateOkButton(); });
    connect(comboBoxType_, &QComboBox::activated, this, [this] { updateSizeList(); });
    comboBoxType_->setCurrentText(QStringLiteral("TEXT"));
    updateSizeList();
    updateOkButton();
}

void NewColumnDialog::updateOkButton() {
    buttonOk_->setEnabled(!editName_->text().isEmpty());
}

void NewColumnDialog::updateSizeList() {
    fillSizeList(columnSizeCount(comboBoxType_->currentText()));
}

void NewColumnDialog::fillSizeList(int n) {
    comboBoxSize_->setUpdatesEnabled(false);
    comboBoxSize_->setCurrentIndex(-1);
    comboBoxSize_->clear();
    QStringList sizes;
    for (int i = 1; i <= n; ++i)
        sizes << QString::number(i);
    comboBoxSize_->addItems(sizes);
    comboBoxSize_->setCurrentIndex(n - 1);
    comboBoxSize_->setUpdatesEnabled(true);
    comboBoxSize_->setEnabled(n != 0);
}

QString NewColumnDialog::typeText() const {
    QString text = comboBoxType_->currentIndex() >= 0 ? comboBoxType_->currentText() : QString();
    if (comboBoxSize_->isEnabled())
        text += QLatin1Char('(') + comboBoxSize_->currentText() + QLatin1Char(')');
    if (checkBoxRequired_->isChecked())
        text += QStringLiteral(" NOT NULL");
    return text;
}

} // namespace tkm
