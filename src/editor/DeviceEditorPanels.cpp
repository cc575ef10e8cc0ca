// The three settings panels of the editor: one per image layout, with every control named
// after the value it shows.

#include "dialogs/AppException.h"
#include "editor/ControlBinding.h"
#include "editor/DeviceEditor.h"
#include "image/ControlTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tkm {

namespace {

QStringList texts(std::span<const char* const> items) {
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

// The list texts of a control, as the control tables give them.
template <class Settings>
QStringList itemsOf(std::span<const ControlField<Settings>> controls, const char* name) {
    for (const auto& field : controls)
        if (QLatin1String(field.name) == QLatin1String(name))
            return texts(field.items);
    return {};
}

template <class W> W* named(W* widget, const char* name, const QString& hint = {}) {
    widget->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        widget->setToolTip(hint);
    return widget;
}

QComboBox* list(const char* name, const QStringList& items, const QString& hint = {}) {
    auto* combo = named(new QComboBox, name, hint);
    combo->addItems(items);
    combo->setMaxVisibleItems(16);
    return combo;
}

// A masked text field; the mask applies whenever the shown text fits it.
QLineEdit* maskEdit(const char* name, const QString& mask, const QString& hint = {}) {
    auto* edit = named(new QLineEdit, name, hint);
    edit->setProperty(EditMaskProperty, mask);
    edit->setInputMask(mask);
    return edit;
}

QCheckBox* check(const char* name, const QString& caption, const QString& hint = {}) {
    return named(new QCheckBox(caption), name, hint);
}

// A spin field over minimum..maximum: digits may be typed as well as stepped.
QSpinBox* spin(const char* name, int minimum, int maximum, const QString& hint = {}) {
    auto* box = named(new QSpinBox, name, hint);
    box->setRange(minimum, maximum);
    box->setProperty("declaredMinimum", minimum);
    box->setProperty("declaredMaximum", maximum);
    return box;
}

QLabel* label(const QString& text, QWidget* buddy, const char* name = nullptr) {
    auto* result = new QLabel(text);
    result->setBuddy(buddy);
    if (name)
        result->setObjectName(QString::fromLatin1(name));
    return result;
}

// The hexadecimal fields of the door controller: 8 digits shown in upper case.
const QString HexMask = QStringLiteral(">HHHHHHHH");

} // namespace

QWidget* DeviceEditor::buildPanelKBX() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelKBX"));
    auto* form = new QFormLayout(panel);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    auto* command = list("cxComboBoxKBX_Command", itemsOf(kbxControls(), "cxComboBoxKBX_Command"),
                         QStringLiteral("Команда, выполняемая с DS1996"));
    form->addRow(label(QStringLiteral("Команда, с DS1996"), command), command);

    auto* password = maskEdit("cxMaskEditPass", HexMask, QStringLiteral("Пароль"));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password);
    passwordRow->addWidget(
        check("cxCheckBoxPass", QString(), QStringLiteral("Запись без проверки пароля")));
    passwordRow->addStretch();
    form->addRow(label(QStringLiteral("Пароль"), password), passwordRow);

    auto* masters = named(new QGroupBox(QStringLiteral("Мастер-ключи")), "GroupBoxMasterKeys",
                          QStringLiteral("Дополнительные мастер-ключи"));
    auto* mastersGrid = new QGridLayout(masters);
    const char* keyNames[] = {"cxMaskEdit1", "cxMaskEdit2", "cxMaskEdit3", "cxMaskEdit4"};
    const char* tickNames[] = {"cxCheckBox1", "cxCheckBox2", "cxCheckBox3", "cxCheckBox4"};
    for (int i = 0; i < 4; ++i) {
        mastersGrid->addWidget(
            maskEdit(keyNames[i], HexMask, QStringLiteral("Дополнительные мастер-ключи")), i, 0);
        mastersGrid->addWidget(check(tickNames[i], QString()), i, 1);
    }
    form->addRow(masters);

    auto* time = spin("cxSpinEditTime", 1, 255);
    form->addRow(label(QStringLiteral("Время открывания замка (сек.)"), time), time);
    form->addRow(check("cxCheckBoxDS1996Master", QStringLiteral("DS1996 является мастер-ключём")));
    form->addRow(
        check("cxCheckBoxAddKeysDisable", QStringLiteral("Запрет ручного добавления ключей")));
    auto* keyWidth = spin("cxSpinEditKeyLen", 3, 4);
    form->addRow(label(QStringLiteral("Разрядность ключей"), keyWidth), keyWidth);
    return panel;
}

QWidget* DeviceEditor::buildPanelMK510() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelMK510"));
    // The numbers in two columns, the ticks below them at the whole width (their captions are
    // long), then the filters beside the firmware buttons: all of it fits 800 x 600.
    auto* rows = new QVBoxLayout(panel);
    auto* columns = new QHBoxLayout;
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    for (QFormLayout* form : {left, right})
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    columns->addLayout(left);
    columns->addSpacing(24);
    columns->addLayout(right);
    columns->addStretch();
    rows->addLayout(columns);

    auto* product = list("ProductCode", texts(productCodeItems()));
    product->setVisible(false);
    product->setEnabled(false);
    left->addRow(product);

    auto* regNumber = maskEdit("RegNumber", QStringLiteral("000000000"));
    left->addRow(label(QStringLiteral("Серийный номер"), regNumber), regNumber);
    auto* programCode =
        named(new QLineEdit, "ProgramCode", QStringLiteral("Идентификатор кода программы"));
    programCode->setReadOnly(true);
    programCode->setMaxLength(5);
    left->addRow(label(QStringLiteral("Код программы"), programCode), programCode);

    auto* lockTime = list("LockTime", texts(lockTimeItems()));
    connect(lockTime, &QComboBox::activated, this,
            [this] { guarded(this, [&] { limitLockTime(); }); });
    left->addRow(label(QStringLiteral("Время открывания замка"), lockTime), lockTime);

    auto* commonCode = maskEdit("CommonOpenCode", QStringLiteral("0000"));
    left->addRow(label(QStringLiteral("Общий код открывания двери"), commonCode), commonCode);
    auto* firstFlat =
        spin("FirstFlat", 1, 1999, QStringLiteral("Номер первой квартиры в подъезде (PS001)"));
    left->addRow(label(QStringLiteral("Первая квартира"), firstFlat, "cxLabel8"), firstFlat);
    // The panel keeps these numbers in two bytes each.
    auto* concierge = spin("ConciergeNumber", 0, 65535);
    right->addRow(label(QStringLiteral("Консьерж"), concierge), concierge);
    auto* dispatcher = spin("DispatcherNumber", 0, 65535);
    right->addRow(label(QStringLiteral("Диспетчер"), dispatcher), dispatcher);
    auto* loudness =
        spin("Loudness", 0, 32,
             QStringLiteral("Громкость звукового сопровождения в динамике блока вызова (PS006)"));
    right->addRow(label(QStringLiteral("Громкость"), loudness), loudness);
    auto* commutator =
        spin("CommutatorAddressAdd", 0, 15, QStringLiteral("Приращение адреса коммутатора"));
    right->addRow(label(QStringLiteral("Коммутатор"), commutator), commutator);

    rows->addWidget(check("PanelSoundEnabled",
                          QStringLiteral("Разрешение звукового сопровождения в динамике блока "
                                         "вызова")));
    rows->addWidget(check("OpenDoorSoundDisabled",
                          QStringLiteral("Запрет отзвонки абоненту при открывании двери "
                                         "подъезда ключом")));
    rows->addWidget(check("IndividualCodeEnabled",
                          QStringLiteral("Разрешение индивидуальных кодов открывания двери")));
    rows->addWidget(
        check("CommonOpenCodeEnabled", QStringLiteral("Разрешение общего кода открывания двери")));
    auto* walkThrough = check("WalkThrough", QStringLiteral("Сквозная нумераця"));
    connect(walkThrough, &QCheckBox::toggled, this,
            [this] { guarded(this, [&] { updateFirstFlatLabel(); }); });
    rows->addWidget(walkThrough);
    rows->addWidget(check("AutoAddKeysDisable", QStringLiteral("Запрет автодобавления ключей")));

    auto* lower = new QHBoxLayout;
    auto* filters = named(new QGroupBox(QStringLiteral("Фильтрация")), "GroupBox1");
    auto* filterForm = new QFormLayout(filters);
    const auto controls = callPanelControls();
    for (const auto& [name, caption] :
         {std::pair{"ComboMetacom", "Ключи Metacom"}, std::pair{"ComboTM08", "Ключи TM08"},
          std::pair{"ComboDallas", "Ключи Dallas"}}) {
        auto* combo = list(name, itemsOf(controls, name));
        filterForm->addRow(label(QString::fromUtf8(caption), combo), combo);
    }
    lower->addWidget(filters);

    auto* firmware = new QVBoxLayout;
    auto* newCode = named(new QPushButton(QStringLiteral("Прошивка")), "cxButtonNewCode",
                          QStringLiteral("Сменить версию прошивки"));
    auto* flags = named(new QPushButton(QStringLiteral("Флаги")), "cxButtonFlags",
                        QStringLiteral("Записать флаги"));
    flags->setVisible(false);
    auto* changeConfiguration = check("cxCheckBox5", QStringLiteral("изменение конфигурации"));
    changeConfiguration->setChecked(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(newCode);
    buttons->addWidget(flags);
    buttons->addStretch();
    firmware->addLayout(buttons);
    firmware->addWidget(changeConfiguration);
    firmware->addStretch();
    lower->addSpacing(12);
    lower->addLayout(firmware);
    lower->addStretch();
    rows->addLayout(lower);
    return panel;
}

QWidget* DeviceEditor::buildPanelKS700() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelKS700"));
    auto* form = new QFormLayout(panel);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    auto* serial = maskEdit("cxMaskEditSerialNumber", QStringLiteral("00000"));
    form->addRow(label(QStringLiteral("Серийный номер"), serial), serial);
    auto* engineer = maskEdit("cxMaskEditPassword0", QStringLiteral("0000"),
                              QStringLiteral("Пароль пользовательских установок"));
    form->addRow(label(QStringLiteral("Инженерный пароль"), engineer), engineer);
    auto* system = maskEdit("cxMaskEditPassword1", QStringLiteral("0000"),
                            QStringLiteral("Пароль системных установок"));
    form->addRow(label(QStringLiteral("Системный пароль"), system), system);

    // Three digits, then two optional ones.
    auto* code = maskEdit("cxMaskEditPassCRC", QStringLiteral("99900"));
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(code);
    codeRow->addWidget(check("cxCheckBoxPassCRC", QString()));
    codeRow->addStretch();
    form->addRow(label(QStringLiteral("Общий код открывания"), code), codeRow);

    auto* mode = list("cxComboBoxIndividualOpenMode",
                      itemsOf(ks700Controls(), "cxComboBoxIndividualOpenMode"));
    form->addRow(label(QStringLiteral("Режим индивидуальных кодов"), mode), mode);
    auto* doorTime = spin("cxSpinEditDoorTime", 1, 9);
    form->addRow(label(QStringLiteral("Время открывания замка (сек.)"), doorTime), doorTime);
    form->addRow(
        check("cxCheckBoxBeepRoomEnable", QStringLiteral("Разрешение отзвонки в квартиры")));
    return panel;
}

} // namespace tkm
