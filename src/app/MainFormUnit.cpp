#include "MainFormUnit.h"

#include "AppException.h"
#include "Dialogs.h"
#include "GridView.h"
#include "MainDataModuleUnit.h"
#include "MainFormCommands.h"
#include "Schema.h"
#include "TableBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace tkm {

namespace {

const QString GeneralGroup = QStringLiteral("Общие настройки");
const QString BarsGroup = QStringLiteral("Меню и панели");
constexpr int PollingIntervalMs = 200;

// Commands enabled only while a table is open and no record is being edited or inserted.
constexpr const char* BrowseOnlyCommands[] = {"Exit",         "Import",       "ConfigEditor",
                                              "ChangeColumn", "CreateColumn", "DropColumn",
                                              "CreateTable",  "DropTable"};

QComboBox* makeCombo(const ComboDefinition& definition, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(definition.name));
    combo->setEditable(false);
    combo->setFixedWidth(definition.width);
    combo->setToolTip(QString::fromUtf8(definition.hint));
    combo->setStatusTip(QString::fromUtf8(definition.description));
    combo->setWhatsThis(QString::fromUtf8(definition.description));
    combo->setAccessibleName(QString::fromUtf8(definition.caption));
    combo->setEnabled(false);
    return combo;
}

} // namespace

TMainForm::TMainForm(TMainDataModule& dataModule, QSettings& settings, Dialogs& dialogs,
                     const QString& udlPath, QWidget* parent)
    : QMainWindow(parent), dataModule_(dataModule), settings_(settings), dialogs_(dialogs),
      udlPath_(udlPath) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(ApplicationTitle);
    setMinimumSize(800, 600);
    resize(800, 600);
    setContextMenuPolicy(Qt::NoContextMenu); // the bars are not customised

    terminate_ = [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    };
    dispatcher_ = [](QObject*, int) {}; // the configuration dispatcher plugs in here

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer"));
    timer_->setInterval(PollingIntervalMs);

    browser_ = new TableBrowser(dataModule_, settings_, this);
    setCentralWidget(browser_);
    createCommands();
    createMenus();
    createStatusBar();

    connect(browser_, &TableBrowser::commandStateChanged, this, [this] { UpdateCommandStates(); });
    connect(browser_, &TableBrowser::focusChanged, this, [this] { refreshStatusPanels(); });
    connect(browser_, &TableBrowser::contextMenuWanted, this,
            [this](const QPoint& position) { popupAt(position); });
    connect(browser_, &TableBrowser::blobButtonClicked, this, [this](int, int) {
        Guarded(&browser_->TableView(), [&] { TransferConfiguration(&browser_->TableView(), 0); });
    });
    connect(workSelector_, &QComboBox::currentIndexChanged, this,
            [this](int index) { Guarded(workSelector_, [&] { WorkSelectorSelect(index); }); });
    connect(&dataModule_, &TMainDataModule::connectionChanged, this,
            [this] { UpdateCommandStates(); });

    FormCreate();
    UpdateCommandStates();
}

TMainForm::~TMainForm() {
    // The handler refers to this window.
    SetAppExceptionHandler({});
}

QAction* TMainForm::command(const char* name) const {
    return Command(QString::fromLatin1(name));
}

QAction* TMainForm::Command(const QString& name) const {
    const auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : found->second;
}

void TMainForm::createCommands() {
    for (const auto& definition : MainFormCommandList()) {
        auto* action = new QAction(QString::fromUtf8(definition.caption), this);
        const auto name = QString::fromLatin1(definition.name);
        action->setObjectName(name);
        action->setToolTip(QString::fromUtf8(definition.hint));
        action->setStatusTip(QString::fromUtf8(definition.description));
        action->setWhatsThis(QString::fromUtf8(definition.description));
        action->setProperty("category", QString::fromUtf8(definition.category));
        action->setCheckable(definition.checkable);
        commands_[name] = action;
        addAction(action); // shortcuts work while the window has focus
    }
    command("TestButton")->setVisible(false);
    command("dxBarDBNavFirst")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
    command("dxBarDBNavLast")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    command("dxBarDBNavInsert")->setShortcut(QKeySequence(Qt::Key_Insert));
    command("dxBarDBNavDelete")->setShortcut(QKeySequence(Qt::Key_Delete));
    command("dxBarDBNavCancel")->setShortcut(QKeySequence(Qt::Key_Escape));
    command("dxBarDBNavRefresh")->setShortcut(QKeySequence(Qt::Key_F5));

    auto on = [this](const char* name, auto handler) {
        QAction* action = command(name);
        connect(action, &QAction::triggered, this, [action, handler] { Guarded(action, handler); });
    };
    TableBrowser& grid = *browser_;
    on("ShowHideColumns", [&grid] { grid.ToggleColumnChooser(); });
    on("DataAlign", [&grid] { grid.DataAlign(); });
    on("ColumnsAutoWidth",
       [this, &grid] { grid.SetColumnsAutoWidth(command("ColumnsAutoWidth")->isChecked()); });
    on("FastSearch", [this, &grid] { grid.SetIncSearch(command("FastSearch")->isChecked()); });
    on("ChangeStyle", [&grid] { grid.ChangeStyle(); });
    on("OptionsReset", [this] { OptionsResetClick(); });
    on("Exit", [this] { ExitClick(); });
    on("ConfigEditor", [this] { TransferConfiguration(command("ConfigEditor"), 0); });
    on("dxBarDBNavFirst", [&grid] { grid.First(); });
    on("dxBarDBNavPrev", [&grid] { grid.Prior(); });
    on("dxBarDBNavNext", [&grid] { grid.Next(); });
    on("dxBarDBNavLast", [&grid] { grid.Last(); });
    on("dxBarDBNavInsert", [&grid] { grid.Insert(); });
    on("dxBarDBNavDelete", [this] { DeleteRecordClick(); });
    on("dxBarDBNavEdit", [&grid] { grid.Edit(); });
    on("dxBarDBNavPost", [&grid] { grid.Post(); });
    on("dxBarDBNavCancel", [&grid] { grid.Cancel(); });
    on("dxBarDBNavRefresh", [&grid] { grid.Refresh(); });
}

void TMainForm::createMenus() {
    auto* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenuBar"));
    bar->setWindowTitle(QStringLiteral("Главное меню"));
    auto menu = [this](QMenu* parent, const char* objectName, const char* title) {
        auto* created = parent ? parent->addMenu(QString::fromUtf8(title))
                               : menuBar()->addMenu(QString::fromUtf8(title));
        created->setObjectName(QString::fromLatin1(objectName));
        created->setToolTipsVisible(true); // the commands' hints
        return created;
    };
    auto add = [this](QMenu* target, std::initializer_list<const char*> names) {
        for (const char* name : names)
            target->addAction(command(name));
    };
    add(menu(nullptr, "_CommonMenus", "Разное"),
        {"TestButton", "ChangeStyle", "OptionsReset", "FastSearch", "Import", "Exit"});
    add(menu(nullptr, "_FormatMenus", "Формат"),
        {"ShowHideColumns", "DataAlign", "ColumnsAutoWidth"});
    auto* edit = menu(nullptr, "_EditMenus", "Правка");
    add(edit, {"ConfigEditor"});
    add(menu(edit, "_InsertMenus", "Вставка"), {"CreateTable", "CreateColumn", "dxBarDBNavInsert"});
    add(menu(edit, "_DelteMenus", "Удаление"), {"DropTable", "DropColumn", "dxBarDBNavDelete"});
    add(edit, {"dxBarDBNavPost", "dxBarDBNavEdit", "dxBarDBNavCancel", "ChangeColumn"});
    add(menu(nullptr, "_GotoMenus", "Переход"),
        {"dxBarDBNavInsert", "dxBarDBNavFirst", "dxBarDBNavPrev", "dxBarDBNavNext",
         "dxBarDBNavLast"});
    newUserMenu_ = new QMenu(QStringLiteral("Новое меню"), this);
    newUserMenu_->setObjectName(QStringLiteral("_NewUserMenu"));

    auto* combos = new QWidget(bar);
    auto* layout = new QHBoxLayout(combos);
    layout->setContentsMargins(4, 0, 4, 0);
    portSelector_ = makeCombo(PortSelectorDefinition, combos);
    workSelector_ = makeCombo(WorkSelectorDefinition, combos);
    layout->addWidget(portSelector_);
    layout->addWidget(workSelector_);
    bar->setCornerWidget(combos, Qt::TopRightCorner);

    auto* tools = addToolBar(QStringLiteral("Панель инструментов"));
    tools->setObjectName(QStringLiteral("ToolBar"));
    tools->setMovable(false);
    for (const char* name :
         {"dxBarDBNavCancel", "dxBarDBNavEdit", "dxBarDBNavPost", "dxBarDBNavInsert",
          "dxBarDBNavDelete", "dxBarDBNavFirst", "dxBarDBNavPrev", "dxBarDBNavNext",
          "dxBarDBNavLast", "dxBarDBNavRefresh"})
        tools->addAction(command(name));
    tools->hide();

    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("dxBarPopupMenu"));
    popupMenu_->addAction(command("ConfigEditor"));
}

void TMainForm::createStatusBar() {
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    const int widths[] = {80, 160, 100};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFixedWidth(widths[i]);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        bar->addWidget(label);
        statusPanels_.push_back(label);
    }
    auto* container = new QWidget(bar);
    container->setObjectName(QStringLiteral("StatusBarContainer"));
    container->setCursor(Qt::PointingHandCursor);
    bar->addWidget(container, 1);

    auto* indicators = new QWidget(bar);
    indicators->setObjectName(QStringLiteral("StatusPanel4"));
    auto* indicatorLayout = new QHBoxLayout(indicators);
    indicatorLayout->setContentsMargins(2, 0, 2, 0);
    for (const char* colour : {"#FFD700", "#1E64C8", "#2E9E44", "#D03030", "#008080"}) {
        auto* lamp = new QLabel(indicators);
        lamp->setFixedSize(10, 10);
        lamp->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #606060;")
                                .arg(QLatin1String(colour)));
        indicatorLayout->addWidget(lamp);
    }
    bar->addWidget(indicators);
    auto* keyboard = new QLabel(QStringLiteral("CAPS NUM SCRL INS"), bar);
    keyboard->setObjectName(QStringLiteral("StatusPanel5"));
    keyboard->setEnabled(false);
    bar->addWidget(keyboard);

    for (QWidget* widget : {static_cast<QWidget*>(bar), container}) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget](const QPoint& position) { popupAt(widget->mapToGlobal(position)); });
    }
}

void TMainForm::popupAt(const QPoint& globalPosition) {
    popupMenu_->popup(globalPosition);
}

QString TMainForm::StatusPanelText(int panel) const {
    if (panel < 0 || panel >= int(statusPanels_.size()))
        return {};
    return statusPanels_[size_t(panel)]->text();
}

void TMainForm::SetStatusPanelText(int panel, const QString& text) {
    if (panel >= 0 && panel < int(statusPanels_.size()))
        statusPanels_[size_t(panel)]->setText(text);
}

void TMainForm::refreshStatusPanels() {
    SetStatusPanelText(0, browser_->RecordNoText());
    SetStatusPanelText(2, browser_->FocusedColumnCaption());
}

QString TMainForm::CurrentTable() const {
    return browser_->CurrentTable();
}

void TMainForm::OpenTable() {
    browser_->OpenTable();
}

void TMainForm::UpdateCommandStates() {
    const auto& records = browser_->DataSet();
    const bool browsing = records.isOpen() && !records.isEditing();
    for (const char* name : BrowseOnlyCommands)
        command(name)->setEnabled(browsing);
    // Choosing a table needs a connection and something to choose; it must also work when
    // the table saved last could not be opened, or no table could ever be chosen again.
    workSelector_->setEnabled(dataModule_.IsConnected() && workSelector_->count() > 0);
    const auto state = browser_->CommandState();
    const std::pair<const char*, bool> recordCommands[] = {
        {"dxBarDBNavFirst", state.first},   {"dxBarDBNavPrev", state.prior},
        {"dxBarDBNavNext", state.next},     {"dxBarDBNavLast", state.last},
        {"dxBarDBNavInsert", state.insert}, {"dxBarDBNavDelete", state.remove},
        {"dxBarDBNavEdit", state.edit},     {"dxBarDBNavPost", state.post},
        {"dxBarDBNavCancel", state.cancel}, {"dxBarDBNavRefresh", state.refresh},
    };
    for (const auto& [name, enabled] : recordCommands)
        command(name)->setEnabled(enabled);
}

void TMainForm::FormCreate() {
    SetAppExceptionHandler(
        [this](QObject* sender, const std::exception& error) { ShowAppException(sender, error); });
    restoreWindowSettings();
}

void TMainForm::restoreWindowSettings() {
    settings_.beginGroup(GeneralGroup);
    if (settings_.contains(QStringLiteral("Caption")))
        setWindowTitle(settings_.value(QStringLiteral("Caption")).toString());
    QRect frame = geometry();
    if (settings_.contains(QStringLiteral("Left")))
        frame.moveLeft(settings_.value(QStringLiteral("Left")).toInt());
    if (settings_.contains(QStringLiteral("Top")))
        frame.moveTop(settings_.value(QStringLiteral("Top")).toInt());
    if (settings_.contains(QStringLiteral("Width")))
        frame.setWidth(settings_.value(QStringLiteral("Width")).toInt());
    if (settings_.contains(QStringLiteral("Height")))
        frame.setHeight(settings_.value(QStringLiteral("Height")).toInt());
    setGeometry(frame);
    if (settings_.contains(QStringLiteral("WindowState")))
        setWindowState(Qt::WindowStates(settings_.value(QStringLiteral("WindowState")).toInt()) &
                       ~Qt::WindowMinimized);
    tag_ = settings_.value(QStringLiteral("Tag"), tag_).toInt();
    savedPortIndex_ = settings_.value(QStringLiteral("PortSelector/ItemIndex"), -1).toInt();
    browser_->SetIncSearch(
        settings_.value(QStringLiteral("TableView/OptionsBehavior.IncSearch"), false).toBool());
    browser_->SetColumnsAutoWidth(
        settings_.value(QStringLiteral("TableView/OptionsView.ColumnAutoWidth"), false).toBool());
    groupByBox_ =
        settings_.value(QStringLiteral("TableView/OptionsView.GroupByBox"), false).toBool();
    browser_->SetStyleSheetName(
        settings_.value(QStringLiteral("TableView/Styles.StyleSheet")).toString());
    timer_->setInterval(
        settings_.value(QStringLiteral("Timer/Interval"), PollingIntervalMs).toInt());
    settings_.endGroup();
    restoreState(settings_.value(BarsGroup + QStringLiteral("/State")).toByteArray());
}

void TMainForm::saveWindowSettings() {
    if (staticStoreActive_) {
        settings_.remove(GeneralGroup);
        settings_.beginGroup(GeneralGroup);
        const QRect frame = normalGeometry().isValid() ? normalGeometry() : geometry();
        settings_.setValue(QStringLiteral("Caption"), windowTitle());
        settings_.setValue(QStringLiteral("Left"), frame.left());
        settings_.setValue(QStringLiteral("Top"), frame.top());
        settings_.setValue(QStringLiteral("Width"), frame.width());
        settings_.setValue(QStringLiteral("Height"), frame.height());
        settings_.setValue(QStringLiteral("WindowState"),
                           int(windowState() & ~Qt::WindowMinimized));
        settings_.setValue(QStringLiteral("Tag"), tag_);
        settings_.setValue(QStringLiteral("PortSelector/ItemIndex"),
                           portSelector_->count() > 0 ? portSelector_->currentIndex()
                                                      : savedPortIndex_);
        settings_.setValue(QStringLiteral("TableView/OptionsBehavior.IncSearch"),
                           browser_->IncSearch());
        settings_.setValue(QStringLiteral("TableView/OptionsView.ColumnAutoWidth"),
                           browser_->ColumnsAutoWidth());
        settings_.setValue(QStringLiteral("TableView/OptionsView.GroupByBox"), groupByBox_);
        settings_.setValue(QStringLiteral("TableView/Styles.StyleSheet"),
                           browser_->StyleSheetName());
        settings_.setValue(QStringLiteral("Timer/Interval"), timer_->interval());
        settings_.endGroup();
        settings_.sync();
        if (settings_.status() != QSettings::NoError)
            staticStoreActive_ = false;
    }
    if (barsSaveEnabled_)
        settings_.setValue(BarsGroup + QStringLiteral("/State"), saveState());
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    Guarded(this, [this] { FormShow(); });
}

void TMainForm::FormShow() {
    if (portSelector_->count() > 0 && savedPortIndex_ < portSelector_->count())
        portSelector_->setCurrentIndex(savedPortIndex_);
    if (portSelectorChange_) {
        try {
            portSelectorChange_();
        } catch (...) {
            // The reader port never stops the start-up.
        }
    }
    try {
        dataModule_.Open(udlPath_);
    } catch (const std::exception& error) {
        ShowAppException(this, error);
        return;
    }
    const auto tables = BrowsableTables(TableNames(dataModule_.MainConnection()));
    {
        const QSignalBlocker blocker(workSelector_);
        workSelector_->clear();
        workSelector_->addItems(tables);
        workSelector_->setCurrentIndex(-1);
    }
    command("ColumnsAutoWidth")->setChecked(browser_->ColumnsAutoWidth());
    command("FastSearch")->setChecked(browser_->IncSearch());
    UpdateCommandStates();
    // Choosing the saved index opens that table; an index outside the list opens nothing.
    if (tag_ >= 0 && tag_ < workSelector_->count())
        workSelector_->setCurrentIndex(tag_);
}

void TMainForm::WorkSelectorSelect(int index) {
    browser_->SaveTableLayout(false);
    if (index < 0)
        return;
    tag_ = index;
    browser_->SetCurrentTable(workSelector_->itemText(index));
    browser_->OpenTable();
}

void TMainForm::TransferConfiguration(QObject* sender, int buttonIndex) {
    if (dispatcher_)
        dispatcher_(sender, buttonIndex);
}

void TMainForm::ExitClick() {
    close();
}

void TMainForm::DeleteRecordClick() {
    if (browser_->CurrentRow() < 0)
        return;
    if (dialogs_.confirm(this, ApplicationTitle, QStringLiteral("Удалить запись?")))
        browser_->Delete();
}

void TMainForm::OptionsResetClick() {
    staticStoreActive_ = false;
    barsSaveEnabled_ = false;
    settings_.remove(QString());
    settings_.sync();
}

bool TMainForm::FormCloseQuery() {
    // A value still in a cell editor is part of the pending edit.
    browser_->TableView().commitOpenEditor();
    if (!browser_->DataSet().isEditing())
        return dialogs_.confirm(this, ApplicationTitle, QStringLiteral("Выйти?"));
    dialogs_.message(this, {QStringLiteral("Невозможно безопасно закрыть"),
                            QStringLiteral("Не все изменения сохранены"), DialogIcon::None,
                            ButtonOk, ButtonOk});
    return false;
}

void TMainForm::FormClose() {
    saveWindowSettings();
    browser_->SaveTableLayout(true);
    timer_->stop();
    for (auto& hook : closeHooks_)
        hook();
    SetAppExceptionHandler({});
}

void TMainForm::closeEvent(QCloseEvent* event) {
    bool allowed = false;
    Guarded(this, [&] { allowed = terminated_ || FormCloseQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    if (!terminated_)
        Guarded(this, [this] { FormClose(); });
    event->accept();
}

void TMainForm::ShowAppException(QObject* sender, const std::exception& error) {
    dialogs_.beep();
    QString text = QString::fromUtf8(error.what());
    if (text.isEmpty())
        text = QStringLiteral("Неизвестная ошибка");
    dialogs_.message(this,
                     {ErrorBoxCaption(sender, error), text, DialogIcon::Error, ButtonOk, ButtonOk});
    if (!dataModule_.IsConnected()) {
        terminated_ = true;
        if (terminate_)
            terminate_();
    }
}

} // namespace tkm
