#pragma once
// TMainForm: the main window. It owns the command bar, the grid (TableBrowser), the status
// bar and the window settings, and shows every error no code caught (ShowAppException).
//
// Settings live in the injected QSettings under "Общие настройки" (window, options of the
// grid, timer), "Меню и панели" (bars) and "Таблицы/<table>" (grid layouts, TableBrowser).
//
// Later parts of the program attach to it:
//  - Command(name): the QAction of a command ("CreateTable", "Import", ...) to connect to;
//  - SetConfigurationDispatcher: what "Редактор КФ" and the blob buttons of the grid run;
//    it receives the sender and the button index, and finds the record through Browser()
//    (DataSet().recordKey(CurrentRow()) is the rowid for TMainDataModule::ReadBlob);
//  - SetPortSelectorChange, Timer(), SetStatusPanelText(1, ...): the reader port and polling;
//  - AddCloseHook: work to do when the window closes (after the settings are saved).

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
class TMainDataModule;

inline const QString ApplicationTitle = QStringLiteral("АРМ Сервиса TKM-R2");

class TMainForm : public QMainWindow {
    Q_OBJECT
  public:
    using DispatcherHook = std::function<void(QObject* sender, int buttonIndex)>;

    TMainForm(TMainDataModule& dataModule, QSettings& settings, Dialogs& dialogs,
              const QString& udlPath, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The application-wide error box: beep, "[sender class] {error class}" caption, the
    // error's text; ends the program when the database connection is down.
    void ShowAppException(QObject* sender, const std::exception& error);
    // How the program ends after a fatal error (default: leave the event loop with status 1).
    void SetTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }
    bool Terminated() const { return terminated_; }

    QAction* Command(const QString& name) const;
    QComboBox& WorkSelector() { return *workSelector_; }
    QComboBox& PortSelector() { return *portSelector_; }
    TableBrowser& Browser() { return *browser_; }
    QTimer& Timer() { return *timer_; }
    QMenu& PopupMenu() { return *popupMenu_; }
    QString StatusPanelText(int panel) const;
    void SetStatusPanelText(int panel, const QString& text);

    QString CurrentTable() const;
    void OpenTable();
    // The index in WorkSelector of the table chosen last (saved with the window).
    int Tag() const { return tag_; }

    void SetConfigurationDispatcher(DispatcherHook hook) { dispatcher_ = std::move(hook); }
    void TransferConfiguration(QObject* sender, int buttonIndex);
    void SetPortSelectorChange(std::function<void()> hook) {
        portSelectorChange_ = std::move(hook);
    }
    void AddCloseHook(std::function<void()> hook) { closeHooks_.push_back(std::move(hook)); }

    // Enables the commands by the dataset's state (called whenever it may have changed).
    void UpdateCommandStates();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createCommands();
    void createMenus();
    void createStatusBar();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void WorkSelectorSelect(int index);
    void ExitClick();
    void OptionsResetClick();
    void DeleteRecordClick();
    void restoreWindowSettings();
    void saveWindowSettings();
    void popupAt(const QPoint& globalPosition);
    void refreshStatusPanels();
    QAction* command(const char* name) const;

    TMainDataModule& dataModule_;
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
