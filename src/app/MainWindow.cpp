#include "app/MainWindow.h"

#include "app/DeviceSettings.h"
#include "app/GridView.h"
#include "app/MainWindowCommands.h"
#include "app/ReaderPortControl.h"
#include "app/TableBrowser.h"
#include "app/WorkspaceLocation.h"
#include "data/RecordConflict.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "dialogs/AppException.h"
#include "dialogs/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace tkm {

namespace {

const QString GeneralGroup = QStringLiteral("Общие настройки");
const QString BarsGroup = QStringLiteral("Меню и панели");

// Commands enabled only while a table is open and no record is being edited or inserted.
constexpr const char* BrowseOnlyCommands[] = {"Exit",         "Import",       "ConfigEditor",
                                              "ImageHistory", "ChangeColumn", "CreateColumn",
                                              "DropColumn",   "CreateTable",  "DropTable"};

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

MainWindow::MainWindow(SiteConnection& database, QSettings& settings, Dialogs& dialogs,
                       const QString& udlPath, QWidget* parent)
    : QMainWindow(parent), connection_(database), settings_(settings), dialogs_(dialogs),
      udlPath_(udlPath), pollingInterval_(ReaderPortControl::DefaultPollingIntervalMs) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(ApplicationTitle);
    setMinimumSize(800, 600);
    // Larger when the screen has room; a saved size replaces this (restoreWindowSettings).
    QSize size(800, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = QSize(1024, 768).boundedTo(screen->availableSize() * 0.9).expandedTo(size);
    resize(size);
    setContextMenuPolicy(Qt::NoContextMenu); // the bars are not customised

    terminate_ = [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    };
    browser_ = new TableBrowser(connection_, settings_, this);
    setCentralWidget(browser_);
    createCommands();
    createMenus();
    createStatusBar();

    connect(browser_, &TableBrowser::commandStateChanged, this, &MainWindow::updateCommandStates);
    connect(browser_, &TableBrowser::focusChanged, this, &MainWindow::refreshStatusPanels);
    connect(browser_, &TableBrowser::contextMenuWanted, this,
            [this](const QPoint& position) { popupAt(position); });
    connect(browser_, &TableBrowser::blobButtonClicked, this,
            [this](int, int) { emit configurationTransferRequested(&browser_->tableView()); });
    connect(workSelector_, &QComboBox::currentIndexChanged, this,
            [this](int index) { guarded(workSelector_, [&] { openChosenTable(index); }); });
    connect(&connection_, &SiteConnection::connectionChanged, this,
            &MainWindow::updateCommandStates);

    initialize();
    updateCommandStates();
}

MainWindow::~MainWindow() {
    // The handler refers to this window.
    setAppExceptionHandler({});
}

QAction* MainWindow::command(const QString& name) const {
    const auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : found->second;
}

void MainWindow::createCommands() {
    for (const auto& definition : mainWindowCommandList()) {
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
    command("FindKey")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    command("PrintSiteCard")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));

    auto on = [this](const char* name, auto handler) {
        QAction* action = command(name);
        connect(action, &QAction::triggered, this, [action, handler] { guarded(action, handler); });
    };
    TableBrowser& grid = *browser_;
    on("ShowHideColumns", [&grid] { grid.toggleColumnChooser(); });
    on("DataAlign", [&grid] { grid.dataAlign(); });
    on("ColumnsAutoWidth",
       [this, &grid] { grid.setColumnsAutoWidth(command("ColumnsAutoWidth")->isChecked()); });
    on("FastSearch", [this, &grid] { grid.setIncSearch(command("FastSearch")->isChecked()); });
    on("ChangeStyle", [&grid] { grid.changeStyle(); });
    on("OptionsReset", [this] { resetSettings(); });
    on("Exit", [this] { exitProgram(); });
    connect(command("ConfigEditor"), &QAction::triggered, this,
            [this] { emit configurationTransferRequested(command("ConfigEditor")); });
    connect(command("ImageHistory"), &QAction::triggered, this,
            [this] { emit imageHistoryRequested(command("ImageHistory")); });
    on("dxBarDBNavFirst", [&grid] { grid.firstRecord(); });
    on("dxBarDBNavPrev", [&grid] { grid.priorRecord(); });
    on("dxBarDBNavNext", [&grid] { grid.nextRecord(); });
    on("dxBarDBNavLast", [&grid] { grid.lastRecord(); });
    on("dxBarDBNavInsert", [&grid] { grid.insertRecord(); });
    on("dxBarDBNavDelete", [this] { confirmAndDeleteRecord(); });
    on("dxBarDBNavEdit", [&grid] { grid.editRecord(); });
    on("dxBarDBNavPost", [&grid] { grid.postRecord(); });
    on("dxBarDBNavCancel", [&grid] { grid.cancelEdit(); });
    on("dxBarDBNavRefresh", [&grid] { grid.refresh(); });
}

void MainWindow::createMenus() {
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
        {"TestButton", "ChangeStyle", "OptionsReset", "DeviceSettings", "FastSearch", "Import",
         "PrintSiteCard", "Exit"});
    add(menu(nullptr, "_FormatMenus", "Формат"),
        {"ShowHideColumns", "DataAlign", "ColumnsAutoWidth"});
    auto* edit = menu(nullptr, "_EditMenus", "Правка");
    add(edit, {"ConfigEditor", "ImageHistory", "FindKey"});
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
    popupMenu_->addAction(command("ImageHistory"));
    popupMenu_->addAction(command("FindKey"));
    popupMenu_->addAction(command("PrintSiteCard"));
}

void MainWindow::createStatusBar() {
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // Panel 0 holds a record number, panel 1 a ROM id with the reader's verdict on it (the
    // longest the polling shows), panel 2 a column caption, which it grows to.
    const QString samples[] = {QStringLiteral("0000000"), QStringLiteral("0000000000000000 плохой"),
                               QString()};
    const int minimumWidths[] = {80, 160, 100};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMargin(1);
        label->setText(samples[i]);
        const int fit = label->sizeHint().width() + label->fontMetrics().averageCharWidth();
        label->clear();
        if (i < 2)
            label->setFixedWidth(std::max(minimumWidths[i], fit));
        else
            label->setMinimumWidth(minimumWidths[i]);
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

void MainWindow::bindReader(ReaderPortControl* reader) {
    if (reader_)
        disconnect(reader_, nullptr, this, nullptr);
    disconnect(portSelector_, &QComboBox::currentIndexChanged, nullptr, nullptr);
    reader_ = reader;
    {
        const QSignalBlocker blocker(portSelector_);
        portSelector_->clear();
        if (reader_)
            portSelector_->addItems(ReaderPortControl::portNames());
    }
    portSelector_->setEnabled(reader_ != nullptr);
    setStatusPanelText(1, {});
    if (!reader_)
        return;
    // The list's own width leaves no room for "COM15" beside the arrow in this style.
    portSelector_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    portSelector_->setFixedWidth(
        std::max(portSelector_->width(), portSelector_->sizeHint().width()));
    reader_->setPollingInterval(pollingInterval_);
    showReaderPort(reader_->portIndex());
    connect(reader_, &ReaderPortControl::portChanged, this, &MainWindow::showReaderPort);
    connect(reader_, &ReaderPortControl::readerTextChanged, this,
            [this](const QString& text) { setStatusPanelText(1, text); });
    connect(portSelector_, &QComboBox::currentIndexChanged, this, [this](int index) {
        guarded(portSelector_, [&] {
            if (reader_ && index != reader_->portIndex())
                reader_->choosePort(index);
        });
    });
}

void MainWindow::showReaderPort(int index) {
    const QSignalBlocker blocker(portSelector_);
    portSelector_->setCurrentIndex(index);
}

void MainWindow::popupAt(const QPoint& globalPosition) {
    popupMenu_->popup(globalPosition);
}

QString MainWindow::statusPanelText(int panel) const {
    if (panel < 0 || panel >= int(statusPanels_.size()))
        return {};
    return statusPanels_[size_t(panel)]->text();
}

void MainWindow::setStatusPanelText(int panel, const QString& text) {
    if (panel >= 0 && panel < int(statusPanels_.size())) {
        statusPanels_[size_t(panel)]->setText(text);
        // A reader's fault may be longer than its panel: the whole text is a hover away.
        statusPanels_[size_t(panel)]->setToolTip(text);
    }
}

void MainWindow::refreshStatusPanels() {
    setStatusPanelText(0, browser_->recordNoText());
    setStatusPanelText(2, browser_->focusedColumnCaption());
}

QString MainWindow::currentTable() const {
    return browser_->currentTable();
}

void MainWindow::openTable() {
    browser_->openTable();
}

void MainWindow::updateCommandStates() {
    const auto& records = browser_->dataSet();
    const bool browsing = records.isOpen() && !records.isEditing();
    for (const char* name : BrowseOnlyCommands)
        command(name)->setEnabled(browsing);
    command("FindKey")->setEnabled(connection_.isConnected());
    // The card is of the focused site, which must be a stored record of "База изделий".
    command("PrintSiteCard")
        ->setEnabled(browsing && records.table() == ProductBaseTable &&
                     browser_->currentRow() >= 0 && records.recordKey(browser_->currentRow()) != 0);
    // Choosing a table needs a connection and something to choose; it must also work when
    // the table saved last could not be opened, or no table could ever be chosen again.
    workSelector_->setEnabled(connection_.isConnected() && workSelector_->count() > 0);
    const auto state = browser_->commandState();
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

void MainWindow::initialize() {
    setAppExceptionHandler(
        [this](QObject* sender, const std::exception& error) { showError(sender, error); });
    restoreWindowSettings();
}

void MainWindow::restoreWindowSettings() {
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
    browser_->setIncSearch(
        settings_.value(QStringLiteral("TableView/OptionsBehavior.IncSearch"), false).toBool());
    browser_->setColumnsAutoWidth(
        settings_.value(QStringLiteral("TableView/OptionsView.ColumnAutoWidth"), false).toBool());
    groupByBox_ =
        settings_.value(QStringLiteral("TableView/OptionsView.GroupByBox"), false).toBool();
    browser_->setStyleSheetName(
        settings_.value(QStringLiteral("TableView/Styles.StyleSheet")).toString());
    pollingInterval_ = settings_.value(QStringLiteral("Timer/Interval"), pollingInterval_).toInt();
    settings_.endGroup();
    restoreState(settings_.value(BarsGroup + QStringLiteral("/State")).toByteArray());
}

void MainWindow::saveWindowSettings() {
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
                           browser_->incSearch());
        settings_.setValue(QStringLiteral("TableView/OptionsView.ColumnAutoWidth"),
                           browser_->columnsAutoWidth());
        settings_.setValue(QStringLiteral("TableView/OptionsView.GroupByBox"), groupByBox_);
        settings_.setValue(QStringLiteral("TableView/Styles.StyleSheet"),
                           browser_->styleSheetName());
        settings_.setValue(QStringLiteral("Timer/Interval"),
                           reader_ ? reader_->pollingInterval() : pollingInterval_);
        settings_.endGroup();
        settings_.sync();
        if (settings_.status() != QSettings::NoError)
            staticStoreActive_ = false;
    }
    if (barsSaveEnabled_)
        settings_.setValue(BarsGroup + QStringLiteral("/State"), saveState());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    guarded(this, [this] { openOnFirstShow(); });
}

void MainWindow::openOnFirstShow() {
    if (reader_ && savedPortIndex_ >= 0 && savedPortIndex_ < portSelector_->count()) {
        try {
            reader_->choosePort(savedPortIndex_);
        } catch (...) {
            // The reader port never stops the start-up.
        }
    }
    try {
        connection_.open(udlPath_);
    } catch (const std::exception& error) {
        showError(this, error);
        return;
    }
    const auto tables = browsableTables(connection_.tableNames());
    {
        const QSignalBlocker blocker(workSelector_);
        workSelector_->clear();
        workSelector_->addItems(tables);
        workSelector_->setCurrentIndex(-1);
    }
    command("ColumnsAutoWidth")->setChecked(browser_->columnsAutoWidth());
    command("FastSearch")->setChecked(browser_->incSearch());
    updateCommandStates();
    // Choosing the saved index opens that table; an index outside the list opens nothing.
    if (tag_ >= 0 && tag_ < workSelector_->count())
        workSelector_->setCurrentIndex(tag_);
}

void MainWindow::openChosenTable(int index) {
    browser_->saveTableLayout(false);
    if (index < 0)
        return;
    tag_ = index;
    browser_->setCurrentTable(workSelector_->itemText(index));
    browser_->openTable();
}

void MainWindow::exitProgram() {
    close();
}

void MainWindow::confirmAndDeleteRecord() {
    if (browser_->currentRow() < 0)
        return;
    if (dialogs_.confirm(this, ApplicationTitle, QStringLiteral("Удалить запись?")))
        browser_->deleteRecord();
}

void MainWindow::resetSettings() {
    staticStoreActive_ = false;
    barsSaveEnabled_ = false;
    // The layouts go; the devices and the workspace are the engineer's setup, not the window's.
    QStringList kept = deviceSettingGroups();
    kept << WorkspaceSetting.section(QLatin1Char('/'), 0, 0);
    for (const QString& group : settings_.childGroups())
        if (!kept.contains(group))
            settings_.remove(group);
    for (const QString& key : settings_.childKeys())
        settings_.remove(key);
    settings_.sync();
}

void MainWindow::setDeviceActivity(DeviceActivity activity) {
    deviceActivity_ = activity;
    if (activity == DeviceActivity::None && closePending_)
        QTimer::singleShot(0, this, [this] { close(); });
}

bool MainWindow::deferCloseForDevice() {
    if (deviceActivity_ == DeviceActivity::None)
        return false;
    if (closePending_)
        return true; // asked already: the window closes when the device is done
    if (deviceActivity_ == DeviceActivity::Waiting) {
        // Nothing has moved yet: leaving only gives the wait up.
        closePending_ = dialogs_.confirm(this, ApplicationTitle, QStringLiteral("Выйти?"));
        if (closePending_)
            emit waitAbandoned();
        return true;
    }
    closePending_ = dialogs_.confirm(
        this, ApplicationTitle,
        QStringLiteral("Идёт обмен данными с устройством; прерванная запись оставит в нём "
                       "неполный образ. Выйти, когда обмен закончится?"));
    return true;
}

bool MainWindow::mayClose() {
    // A value still in a cell editor is part of the pending edit.
    browser_->tableView().commitOpenEditor();
    if (!browser_->dataSet().isEditing())
        // A close put off for a device was confirmed when it was asked for.
        return closePending_ || dialogs_.confirm(this, ApplicationTitle, QStringLiteral("Выйти?"));
    dialogs_.message(this, {QStringLiteral("Невозможно безопасно закрыть"),
                            QStringLiteral("Не все изменения сохранены"), DialogIcon::None,
                            ButtonOk, ButtonOk});
    return false;
}

void MainWindow::saveSettingsAndStop() {
    saveWindowSettings();
    browser_->saveTableLayout(true);
    emit closing();
    setAppExceptionHandler({});
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool deferred = false;
    guarded(this, [&] { deferred = !terminated_ && deferCloseForDevice(); });
    if (deferred) {
        event->ignore();
        return;
    }
    bool allowed = false;
    guarded(this, [&] { allowed = terminated_ || mayClose(); });
    if (!allowed) {
        closePending_ = false; // a close put off and then refused is asked afresh next time
        event->ignore();
        return;
    }
    if (!terminated_)
        guarded(this, [this] { saveSettingsAndStop(); });
    event->accept();
}

void MainWindow::settleConflict(const RecordConflict& conflict) {
    if (conflict.kind() == RecordConflict::Kind::Deleted) {
        dialogs_.message(this, {ApplicationTitle, recordDeletedMessage(), DialogIcon::Warning,
                                ButtonOk, ButtonOk});
        browser_->forgetRecord(conflict.table(), conflict.key());
        return;
    }
    if (dialogs_.message(this, {ApplicationTitle, recordChangedQuestion(), DialogIcon::Question,
                                ButtonYes | ButtonNo, ButtonYes}) == ButtonYes)
        browser_->reloadRecord(conflict.table(), conflict.key());
}

void MainWindow::showError(QObject* sender, const std::exception& error) {
    if (const auto* conflict = dynamic_cast<const RecordConflict*>(&error)) {
        settleConflict(*conflict);
        return;
    }
    dialogs_.beep();
    QString text = QString::fromUtf8(error.what());
    if (text.isEmpty())
        text = QStringLiteral("Неизвестная ошибка");
    dialogs_.message(this,
                     {errorBoxCaption(sender, error), text, DialogIcon::Error, ButtonOk, ButtonOk});
    if (!connection_.isConnected()) {
        terminated_ = true;
        if (terminate_)
            terminate_();
    }
}

} // namespace tkm
