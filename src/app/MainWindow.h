#pragma once
// MainWindow: the main window. It owns the command bar, the grid (TableBrowser), the status
// bar and the window settings, and shows every error no code caught (showError).
//
// Settings live in the injected QSettings under "Общие настройки" (window, options of the
// grid, polling interval, reader port), "Меню и панели" (bars) and "Таблицы/<table>" (grid
// layouts, TableBrowser).
//
// The window is a view: the reader it shows is bound with bindReader (port list and status
// panel 1 follow it), "Редактор КФ" and the grid's blob buttons ask for a transfer with
// configurationTransferRequested, "История" for the image history with imageHistoryRequested,
// and closing() tells the rest of the program that the window is going away (after its
// settings are saved).

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSettings;

namespace tkm {

class RecordConflict;

class Dialogs;
class ReaderPortControl;
class SiteConnection;
class TableBrowser;

inline const QString ApplicationTitle = QStringLiteral("АРМ Сервиса TKM-R2");

class MainWindow : public QMainWindow {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TMainForm")
  public:
    MainWindow(SiteConnection& database, QSettings& settings, Dialogs& dialogs,
               const QString& udlPath, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The application-wide error box: beep, "[sender class] {error class}" caption, the
    // error's text; ends the program when the database connection is down.
    void showError(QObject* sender, const std::exception& error);
    // How the program ends after a fatal error (default: leave the event loop with status 1).
    void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }
    bool terminated() const { return terminated_; }

    // Shows `reader` in the port list and status panel 1, and opens the port saved last when
    // the window is first shown. The reader must outlive the binding or be unbound (nullptr).
    void bindReader(ReaderPortControl* reader);

    QAction* command(const QString& name) const;
    QComboBox& workSelector() { return *workSelector_; }
    QComboBox& portSelector() { return *portSelector_; }
    TableBrowser& browser() { return *browser_; }
    QMenu& popupMenu() { return *popupMenu_; }
    // The text a status bar panel shows (0: "№" of the focused record, 1: the reader, 2: the
    // focused column's caption).
    QString statusPanelText(int panel) const;

    QString currentTable() const;
    void openTable();
    // The index in workSelector of the table chosen last (saved with the window).
    int savedTableIndex() const { return tag_; }

    // Enables the commands by the dataset's state (called whenever it may have changed).
    void updateCommandStates();

    // What the transfer dispatcher is doing with a device. Its transfers pump messages in this
    // window's thread, so the window could be closed in the middle of one: while it waits for
    // a device, closing gives the wait up (waitAbandoned) and the window closes once the
    // dispatcher is back; while bytes move, closing asks whether to close once they have, and
    // the window stays until then.
    enum class DeviceActivity { None, Waiting, Transferring };
    void setDeviceActivity(DeviceActivity activity);
    DeviceActivity deviceActivity() const { return deviceActivity_; }
    // A close put off until the device activity ends.
    bool closePending() const { return closePending_; }

  signals:
    // "Редактор КФ" or a blob button of the grid: `sender` is the action or the grid's view.
    void configurationTransferRequested(QObject* sender);
    // "История" of the grid's menu: the focused record's image history.
    void imageHistoryRequested(QObject* sender);
    // The window closes; its settings are saved.
    void closing();
    // The engineer closed the window while the dispatcher waited for a device: the wait is to
    // end; the window closes when the dispatcher is back (setDeviceActivity(None)).
    void waitAbandoned();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private slots:
    void openChosenTable(int index);
    void exitProgram();
    void resetSettings();
    void confirmAndDeleteRecord();
    void refreshStatusPanels();

  private:
    void createCommands();
    void createMenus();
    void createStatusBar();
    void initialize();
    void openOnFirstShow();
    bool mayClose();
    // Closing while the dispatcher works with a device: true when the close is put off.
    bool deferCloseForDevice();
    void saveSettingsAndStop();
    void restoreWindowSettings();
    void saveWindowSettings();
    void popupAt(const QPoint& globalPosition);
    void setStatusPanelText(int panel, const QString& text);
    void showReaderPort(int index);
    // A write refused because the record changed or went elsewhere: offers to read it again,
    // or says it is gone and takes it off the grid.
    void settleConflict(const RecordConflict& conflict);

    SiteConnection& connection_;
    QSettings& settings_;
    Dialogs& dialogs_;
    QString udlPath_;
    QPointer<ReaderPortControl> reader_;
    TableBrowser* browser_ = nullptr;
    QComboBox* workSelector_ = nullptr;
    QComboBox* portSelector_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QMenu* newUserMenu_ = nullptr;
    std::vector<QLabel*> statusPanels_;
    std::map<QString, QAction*> commands_;
    std::function<void()> terminate_;
    int tag_ = 0;
    int savedPortIndex_ = -1;
    int pollingInterval_;
    bool groupByBox_ = false;
    bool staticStoreActive_ = true;
    bool barsSaveEnabled_ = true;
    bool shown_ = false;
    bool terminated_ = false;
    DeviceActivity deviceActivity_ = DeviceActivity::None;
    bool closePending_ = false;
};

} // namespace tkm
