#pragma once
// DeviceEditor: the configuration editor. One form, created at start and reused for every
// edit. A load fills one of its three settings panels and the work tables from the
// configuration image; the store writes them back into the image; closing asks whether to.
//
// The form binds controls and tables to the image layer's values: every rule about bytes,
// checks and texts of the layouts lives there.

#include "editor/EditorState.h"
#include "image/FormatRecognition.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QSettings;
class QTabWidget;
class QToolBar;

namespace tkm {

class DeviceWriteHost;
class Dialogs;
class EditorGrid;
struct StoreTarget;
class SiteConnection;
class WorkTable;
struct EditorContents;

class DeviceEditor : public QDialog {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TDeviceInfoForm")
  public:
    // Pages of the page control, in their order.
    enum Page { PropertiesPage = 0, KeysPage = 1, RoomsPage = 2, AdditionPage = 3 };

    DeviceEditor(SiteConnection& database, Dialogs& dialogs, ConfigurationState& state,
                 QWidget* parent = nullptr);
    ~DeviceEditor() override;

    // Loads the configuration image and shows the editor modally; returns when it has closed.
    // Raises AppError (and shows nothing) for an image that cannot be edited.
    void loadAndShow();
    // Everything of loadAndShow but the modal loop.
    void load();

    // Stores the edited values into the configuration image. A refused value raises
    // StoreError after the focus has moved to its control or page; the image is then unchanged.
    void store();

    // Enables the call-panel controls that the firmware named by `identifier` has and sets the
    // program version number. Raises AppError for an identifier no firmware uses.
    void identifyProgramCode(const QString& identifier);

    // The close query: asks "Сохранить?" and stores on Yes; false to stay open.
    bool mayClose();
    // Commits what is still being typed in a grid cell.
    void commitPendingInput();

    // The reader, polling and progress form that the DS1996 writes use; null until the
    // workstation sets it.
    void setDeviceWriteHost(DeviceWriteHost* host) { deviceHost_ = host; }

    // Where the editor keeps its size between runs (group "Редактор КФ"); none: it starts at
    // its default size every time.
    void setSettings(QSettings* settings) { settings_ = settings; }

    // A key touched to the reader (its 16-digit ROM id): written into the first free key row
    // at or after the selected one while the keys page is shown. Raises "Ключ уже записан" and
    // "Нет свободного места". While a firmware replacement waits, the touch only re-enables
    // the firmware button. The outcome, and a touch while another page is shown, are told in
    // the key panel of the status bar (keyStatusText).
    void addKey(const QString& romId);
    QString keyStatusText() const;
    // The layout whose settings panel is shown.
    ImageFormat shownFormat() const;

    // The format whose panel the last load showed (Unknown before the first load).
    ImageFormat loadedFormat() const { return loadedFormat_; }
    int keyCount() const { return keyCount_; }
    QString statusText() const;

    WorkTable& roomsTable() { return *tableRooms_; }
    WorkTable& keysTable() { return *tableKeys_; }
    WorkTable& additionKeysTable() { return *tableAdditionKeys_; }
    EditorGrid& roomsGrid() { return *roomsGrid_; }
    EditorGrid& keysGrid() { return *keysGrid_; }
    EditorGrid& additionKeysGrid() { return *additionKeysGrid_; }
    QTabWidget& pages() { return *pages_; }

  protected:
    // Closing by the window's button or Escape goes through the close query.
    void reject() override;

  private slots:
    // Refreshes the label beside the first flat from the walk-through tick.
    void updateFirstFlatLabel();
    // Keeps the lock time within 1 to 9 seconds.
    void limitLockTime();
    // "Сохранить": asks, stores and keeps editing on the same rows.
    void save();
    // "Копировать": keeps the keys of the open image in the workstation's transfer table.
    void copyKeys();
    // "Вставить": distributes the kept keys to the flats of the open image; the transfer table
    // is dropped afterwards, whatever happens.
    void pasteKeys();
    // "Заполнить": sets the focused flags or code column of every flat to one typed value.
    void fillColumn();
    // Keeps the call codes of the flats and keys in step with firstFlat and
    // commutatorAddressIncrement.
    void updateCallCodes();
    // "Прошивка": checks a firmware file against the panel and writes it to a DS1996.
    void replaceFirmware();
    // "Флаги": writes the flats' call codes and PF020 flags to the DS1996 on the reader.
    void writeFlags();

  private:
    void buildWindow();
    void buildCommandBar();
    QWidget* buildPanelKBX();
    QWidget* buildPanelMK510();
    QWidget* buildPanelKS700();

    void resetEditor();
    void showWarnings(const EditorContents& contents);
    void loadKbx(const EditorContents& contents);
    void loadCallPanel(const EditorContents& contents);
    void loadKs700(const EditorContents& contents);
    void openTable(WorkTable& table, EditorGrid& grid);
    void showKeyColumns();

    void connectKeyOperations();
    DeviceWriteHost& deviceHost();
    void waitForKeyAndWrite(const std::vector<uint8_t>& image);
    // A firmware whose program code identification does not know leaves a configuration the
    // editor will not open again: the engineer is asked first. True to go on.
    bool mayWriteUnknownProgramCode(const std::string& code);

    void turnTo(const StoreTarget& target);
    void closeAndTidy();
    void restoreSize();
    void saveSize();

    SiteConnection& data_;
    Dialogs& dialogs_;
    ConfigurationState& state_;

    DeviceWriteHost* deviceHost_ = nullptr;
    QSettings* settings_ = nullptr;
    ImageFormat loadedFormat_ = ImageFormat::Unknown;
    int keyCount_ = 0;

    QToolBar* commandBar_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QWidget* panelKS700_ = nullptr;
    QWidget* panelMK510_ = nullptr;
    QWidget* panelKBX_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QLabel* keyStatus_ = nullptr;
    EditorGrid* keysGrid_ = nullptr;
    EditorGrid* roomsGrid_ = nullptr;
    EditorGrid* additionKeysGrid_ = nullptr;
    std::unique_ptr<WorkTable> tableRooms_, tableKeys_, tableAdditionKeys_;
};

} // namespace tkm
