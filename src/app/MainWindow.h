#pragma once
// MainWindow: the main window. It owns the command bar, the grid (TableBrowser), the status
// bar and the window settings, and shows every error no code caught (showError).
//
// Settings live in the injected QSettings under "Общие настройки" (window, options of the
// grid, timer), "Меню и панели" (bars) and "Таблицы/<table>" (grid layouts, TableBrowser).
//
// Later parts of the program attach to it:
//  - Command(name): the QAction of a command ("CreateTable", "Import", ...) to connect to;
//  - setConfigurationDispatcher: what "Редактор КФ" and the blob buttons of the grid run;
//    it receives the sender and the button index, and finds the record through Browser()
//    (dataSet().recordKey(currentRow()) is the rowid for SiteConnection::readBlob);
//  - setPortSelectorChange, Timer(), setStatusPanelText(1, ...): the reader port and polling;
//  - addCloseHook: work to do when the window closes (after the settings are saved).

#include <QMainWindow>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSettings;
class QTimer;

namespace tkm {

class Dialogs;
class TableBrowser;
class SiteConnection;

inline const QString ApplicationTitle = QStringLiteral("АРМ Сервиса TKM-R2");

class MainWindow : public QMainWindow {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TMainForm")
  public:
    using DispatcherHook = std::function<void(QObject* sender, int buttonIndex)>;

    MainWindow(SiteConnection& dataModule, QSettings& settings, Dialogs& dialogs,
               const QString& udlPath, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The application-wide error box: beep, "[sender class] {error class}" caption, the
    // error's text; ends the program when the database connection is down.
    void showError(QObject* sender, const std::exception& error);
    // How the program ends after a fatal error (default: leave the event loop with status 1).
    void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }
    bool terminated() const { return terminated_; }

    QAction* command(const QString& name) const;
    QComboBox& workSelector() { return *workSelector_; }
    QComboBox& portSelector() { return *portSelector_; }
    TableBrowser& browser() { return *browser_; }
    QTimer& pollingTimer() { return *timer_; }
    QMenu& popupMenu() { return *popupMenu_; }
    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString& text);

    QString currentTable() const;
    void openTable();
    // The index in workSelector of the table chosen last (saved with the window).
    int savedTableIndex() const { return tag_; }

    void setConfigurationDispatcher(DispatcherHook hook) { dispatcher_ = std::move(hook); }
    void transferConfiguration(QObject* sender, int buttonIndex);
    void setPortSelectorChange(std::function<void()> hook) {
        portSelectorChange_ = std::move(hook);
    }
    void addCloseHook(std::function<void()> hook) { closeHooks_.push_back(std::move(hook)); }

    // Enables the commands by the dataset's state (called whenever it may have changed).
    void updateCommandStates();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createCommands();
    void createMenus();
    void createStatusBar();
    void initialize();
    void openOnFirstShow();
    bool mayClose();
    void saveSettingsAndStop();
    void openChosenTable(int index);
    void exitProgram();
    void resetSettings();
    void confirmAndDeleteRecord();
    void restoreWindowSettings();
    void saveWindowSettings();
    void popupAt(const QPoint& globalPosition);
    void refreshStatusPanels();
    QAction* command(const char* name) const;

    SiteConnection& dataModule_;
    QSettings& settings_;
    Dialogs& dialogs_;
    QString udlPath_;
    TableBrowser* browser_ = nullptr;
    QComboBox* workSelector_ = nullptr;
    QComboBox* portSelector_ = nullptr;
    QTimer* timer_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QMenu* newUserMenu_ = nullptr;
    std::vector<QLabel*> statusPanels_;
    std::map<QString, QAction*> commands_;
    DispatcherHook dispatcher_;
    std::function<void()> portSelectorChange_;
    std::vector<std::function<void()>> closeHooks_;
    std::function<void()> terminate_;
    int tag_ = 0;
    int savedPortIndex_ = -1;
    bool groupByBox_ = false;
    bool staticStoreActive_ = true;
    bool barsSaveEnabled_ = true;
    bool shown_ = false;
    bool terminated_ = false;
};

} // namespace tkm
