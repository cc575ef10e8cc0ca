/*
 * Builds the editor's window: a command bar, a page control on the left edge with the properties
 * page and three grid pages, and a two-panel status bar. The window size is read from and written
 * to QSettings, and closing by the window's button runs the close query. The constructor calls
 * buildWindow before connectKeyOperations, because connectKeyOperations finds its actions, spin
 * boxes and buttons by object name, and findChild returns null for a widget not yet built. The
 * work tables and their grids are created once and kept for the editor's whole life. A work
 * table's writeFailed message is turned into an AppError thrown inside guarded, so a failed cell
 * write is reported the same way as a failing command.
 */
#include "editor/DeviceEditor.h"

#include "dialogs/AppException.h"

#include "core/Errors.h"
#include "data/Schema.h"
#include "dialogs/Dialogs.h"
#include "editor/EditorGrid.h"
#include "editor/WorkTable.h"
#include "image/ProgramCode.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tkm {

namespace {

// The group under which the size is kept: the keys are "<group>/Width" and "<group>/Height", used
// by both restoreSize and saveSize.
const QString EditorSizeGroup = QStringLiteral("Редактор КФ");

// The size the editor starts at: larger than its minimum when the screen has room for it.
QSize defaultSize() {
    // The same minimum that buildWindow gives to setMinimumSize.
    const QSize minimum(800, 600);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return minimum;
    // QSize scaled by a real number rounds each side. Example: a 1280x800 screen gives 1152x720,
    // and 1024x720 fits inside it unchanged. A 1024x768 screen gives 922x691, so the size becomes
    // 922x691. An 800x600 screen gives 720x540, which expandedTo raises back to 800x600, so the
    // minimum wins even when it is larger than the room.
    const QSize room = screen->availableSize() * 0.9;
    return QSize(1024, 720).boundedTo(room).expandedTo(minimum);
}

} // namespace

DeviceEditor::DeviceEditor(SiteConnection& database, Dialogs& dialogs, ConfigurationState& state,
                           QWidget* parent)
    : QDialog(parent), data_(database), dialogs_(dialogs), state_(state),
      tableRooms_(std::make_unique<WorkTable>(database, RoomsTable)),
      tableKeys_(std::make_unique<WorkTable>(database, KeysTable)),
      tableAdditionKeys_(std::make_unique<WorkTable>(database, AdditionKeysTable)) {
    setObjectName(QStringLiteral("DeviceInfoForm"));
    buildWindow();
    connectKeyOperations();
    // Each of the three tables reports its own write failures, so all three need the connection.
    for (WorkTable* table : {tableRooms_.get(), tableKeys_.get(), tableAdditionKeys_.get()})
        connect(table, &WorkTable::writeFailed, this, [this](const QString& message) {
            guarded(this, [&] { throw AppError(message.toStdString()); });
        });
}

DeviceEditor::~DeviceEditor() = default;

void DeviceEditor::buildWindow() {
    setMinimumSize(800, 600);
    resize(defaultSize());
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildCommandBar();
    layout->addWidget(commandBar_);

    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("cxPageControl"));
    pages_->setTabPosition(QTabWidget::West);
    layout->addWidget(pages_, 1);

    auto* properties = new QWidget;
    properties->setObjectName(QStringLiteral("cxTabSheetProperties"));
    auto* stack = new QVBoxLayout(properties);
    // All three settings panels are built and hidden. A load shows one of them, and shownFormat
    // tells the layout by which panel is not hidden.
    panelKS700_ = buildPanelKS700();
    panelMK510_ = buildPanelMK510();
    panelKBX_ = buildPanelKBX();
    for (QWidget* panel : {panelKS700_, panelMK510_, panelKBX_}) {
        stack->addWidget(panel);
        panel->setVisible(false);
    }
    stack->addStretch();
    // The page's context menu offers the key transfer.
    properties->setContextMenuPolicy(Qt::ActionsContextMenu);
    // buildCommandBar must already have run: the transfer menu is a child of this dialog, so
    // findChild finds its actions here. Run in the other order, the lookup returns null.
    properties->addAction(findChild<QAction*>(QStringLiteral("dxBarButtonPaste")));
    properties->addAction(findChild<QAction*>(QStringLiteral("dxBarButtonCopy")));

    // Each grid page holds its grid with a navigator under it. The page and the grid are returned
    // together so the grid pointer can be kept in a member.
    auto gridPage = [](const char* pageName, const char* gridName) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(pageName));
        auto* grid = new EditorGrid;
        grid->setObjectName(QString::fromLatin1(gridName));
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(grid);
        box->addWidget(newGridNavigator(grid));
        return std::pair{page, grid};
    };
    auto [keysPage, keysGrid] = gridPage("cxTabSheetKeys", "cxGridKeysDBTableView");
    auto [roomsPage, roomsGrid] = gridPage("cxTabSheetRooms", "cxGridRoomsDBTableView");
    auto [additionPage, additionGrid] = gridPage("cxTabSheetAddition", "cxGridDBTableView1");
    keysGrid_ = keysGrid;
    roomsGrid_ = roomsGrid;
    additionKeysGrid_ = additionGrid;

    // The tab order must match the Page enum (0 to 3), because setTabVisible and setCurrentIndex
    // use those values as indexes.
    pages_->addTab(properties, QStringLiteral("Свойства"));
    pages_->addTab(keysPage, QStringLiteral("Ключи    "));
    pages_->addTab(roomsPage, QStringLiteral("Квартиры"));
    pages_->addTab(additionPage, QStringLiteral("Доп. ключи"));
    // The additional keys page starts hidden.
    pages_->setTabVisible(AdditionPage, false);

    auto* status = new QStatusBar;
    status->setObjectName(QStringLiteral("dxStatusBar"));
    status->setSizeGripEnabled(false);
    statusPanel_ = new QLabel;
    statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
    // Stretch factors 1 and 2 give the key panel twice the width of the general panel.
    status->addWidget(statusPanel_, 1);
    keyStatus_ = new QLabel;
    keyStatus_->setObjectName(QStringLiteral("KeyStatusPanel"));
    status->addWidget(keyStatus_, 2);
    layout->addWidget(status);
}

void DeviceEditor::buildCommandBar() {
    commandBar_ = new QToolBar(QStringLiteral("Главное меню"));
    commandBar_->setObjectName(QStringLiteral("dxBarMainMenu"));
    commandBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // The key transfer and the fill have their handlers with the key operations.
    auto* transfer = new QMenu(QStringLiteral("Перенести ключи"), this);
    transfer->setObjectName(QStringLiteral("dxBarSubItemTransferKeys"));
    auto* copy = transfer->addAction(QStringLiteral("Копировать"));
    copy->setObjectName(QStringLiteral("dxBarButtonCopy"));
    auto* paste = transfer->addAction(QStringLiteral("Вставить"));
    paste->setObjectName(QStringLiteral("dxBarButtonPaste"));
    auto* transferButton = new QToolButton;
    transferButton->setText(transfer->title());
    transferButton->setMenu(transfer);
    // InstantPopup opens the menu on any click, because the button has no action of its own.
    transferButton->setPopupMode(QToolButton::InstantPopup);
    commandBar_->addWidget(transferButton);

    auto* saveAction = commandBar_->addAction(QStringLiteral("Сохранить"));
    saveAction->setObjectName(QStringLiteral("dxBarButtonSave"));
    saveAction->setToolTip(QStringLiteral("Сохранить (Ctrl+S)"));
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, [this] { guarded(this, [&] { save(); }); });

    // The fill action gets its handler later, in connectKeyOperations.
    auto* fill = commandBar_->addAction(QStringLiteral("Заполнить"));
    fill->setObjectName(QStringLiteral("dxBarButtonFill"));
}

QString DeviceEditor::statusText() const {
    return statusPanel_->text();
}

QString DeviceEditor::keyStatusText() const {
    return keyStatus_->text();
}

// Without settings the editor keeps the size from defaultSize.
void DeviceEditor::restoreSize() {
    if (!settings_)
        return;
    const QSize saved(settings_->value(EditorSizeGroup + QStringLiteral("/Width")).toInt(),
                      settings_->value(EditorSizeGroup + QStringLiteral("/Height")).toInt());
    // A saved size smaller than the minimum is raised to it. Example: 700x900 becomes 800x900.
    if (saved.isValid())
        resize(saved.expandedTo(minimumSize()));
}

void DeviceEditor::saveSize() {
    if (!settings_)
        return;
    settings_->setValue(EditorSizeGroup + QStringLiteral("/Width"), width());
    settings_->setValue(EditorSizeGroup + QStringLiteral("/Height"), height());
}

// If mayClose throws, for example from a refused store, canClose stays false and QDialog::reject
// is never reached, so the editor stays open.
void DeviceEditor::reject() {
    bool canClose = false;
    guarded(this, [&] { canClose = mayClose(); });
    if (canClose)
        QDialog::reject();
}

void DeviceEditor::identifyProgramCode(const QString& identifier) {
    const ProgramIdentification identification =
        tkm::identifyProgramCode(identifier.toStdString(), state_.programVersion);
    // The image layer decides, per object name, which call-panel widgets the firmware has. A name
    // with no matching widget in the MK510 panel is skipped.
    for (const auto& [name, enabled] : identification.enabled)
        if (auto* widget = panelMK510_->findChild<QWidget*>(QString::fromStdString(name)))
            widget->setEnabled(enabled);
    if (identification.refreshesFirstFlatLabel)
        updateFirstFlatLabel();
}

void DeviceEditor::updateFirstFlatLabel() {
    // The label text is derived from two values: the product code's item index and the
    // walk-through tick.
    const int productCode = findChild<QComboBox*>(QStringLiteral("ProductCode"))->currentIndex();
    const bool walkThrough = findChild<QCheckBox*>(QStringLiteral("WalkThrough"))->isChecked();
    findChild<QLabel*>(QStringLiteral("cxLabel8"))
        ->setText(QString::fromStdString(firstFlatLabel(productCode, walkThrough)));
}

void DeviceEditor::limitLockTime() {
    auto* lockTime = findChild<QComboBox*>(QStringLiteral("LockTime"));
    const int allowed = tkm::allowedLockTimeItem(lockTime->currentIndex());
    // The index is written back only when the current item is outside the allowed range.
    if (allowed != lockTime->currentIndex())
        lockTime->setCurrentIndex(allowed);
}

} // namespace tkm
