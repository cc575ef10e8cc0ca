#include "app/NewImageDialog.h"

#include "core/Errors.h"
#include "dialogs/AppException.h"
#include "image/ImageFactory.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tkm {

namespace {

constexpr int KbxItem = 0;
constexpr int Ks700Item = 1;
constexpr int ProgramCodeLength = 5;

// The firmware each call-panel model usually leaves the factory with.
const char* usualProgramCode(int productCode) {
    switch (productCode) {
    case 2:
        return "HU310";
    case 3:
        return "HU420";
    case 4:
        return "HU333";
    default:
        return "HA510";
    }
}

} // namespace

NewImageDialog::NewImageDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewImageForm"));
    setWindowTitle(QStringLiteral("Новая конфигурация"));

    auto* explanation = new QLabel(
        QStringLiteral("В записи нет конфигурации. Выберите устройство объекта, чтобы создать "
                       "для него новую конфигурацию."),
        this);
    explanation->setWordWrap(true);
    device_ = new QComboBox(this);
    device_->setObjectName(QStringLiteral("DeviceList"));
    device_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    device_->addItem(QStringLiteral("Контроллер двери KBX"), 0);
    device_->addItem(QStringLiteral("Панель KS700"), 0);
    for (const auto& model : PanelModels)
        device_->addItem(
            QStringLiteral("Панель вызова %1")
                .arg(QString::fromLatin1(model.name.data(), qsizetype(model.name.size()))),
            int(model.productCode));
    programCode_ = new QLineEdit(this);
    programCode_->setObjectName(QStringLiteral("ProgramCodeEdit"));
    programCode_->setMaxLength(ProgramCodeLength);
    programCode_->setToolTip(QStringLiteral("Идентификатор кода программы панели вызова"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Устройство"), device_);
    form->addRow(QStringLiteral("Код программы"), programCode_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("OkButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(device_, &QComboBox::currentIndexChanged, this,
            [this] { guarded(this, [this] { updateProgramCode(); }); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    updateProgramCode();
}

void NewImageDialog::updateProgramCode() {
    const int productCode = device_->currentData().toInt();
    programCode_->setEnabled(productCode != 0);
    programCode_->setText(productCode != 0 ? QString::fromLatin1(usualProgramCode(productCode))
                                           : QString());
}

ByteImage NewImageDialog::image() const {
    switch (device_->currentIndex()) {
    case KbxItem:
        return newKbxImage();
    case Ks700Item:
        return newKs700Image();
    default:
        break;
    }
    const QString code = programCode_->text().trimmed();
    if (code.size() != ProgramCodeLength)
        throw AppError("Код программы панели вызова состоит из 5 знаков");
    return newCallPanelImage(device_->currentData().toInt(), code.toStdString());
}

} // namespace tkm
