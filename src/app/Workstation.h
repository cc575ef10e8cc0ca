#pragma once
// The parts of the program that hang on the main window: the configuration image, the
// configuration editor, the action dialog, the progress form, the reader port with its
// polling, the transfer dispatcher behind "Редактор КФ", "История" and the grid's blob
// buttons, and the device settings ("Настройки устройств").
// Created after the main window and before it is shown; destroyed before it.

#include "app/ConfigurationTransfer.h"
#include "editor/EditorState.h"
#include "links/DriverResolver.h"

#include <memory>
#include <optional>

class QObject;
class QSettings;

namespace tkm {

class DeviceSettingsDialog;
class Dialogs;
class EditorDeviceHost;
class NewImageDialog;
class ReaderPortControl;
class DeviceEditor;
class ProgressDialog;
class SiteConnection;
class MainWindow;
class TransferActionDialog;

struct WorkstationOptions {
    // The reader backends; by default the real readers, with each COM port's device file
    // from the settings.
    std::optional<DriverResolver> resolver;
    // The AT24C64 adapter; by default the one the settings name.
    std::function<std::unique_ptr<At24c64Adapter>()> openEeprom;
    // Pauses of the transfers; empty means real sleeps.
    SleepFor ds1977Sleep;
    std::function<void(std::chrono::milliseconds)> eepromSleep;
};

class Workstation {
  public:
    Workstation(MainWindow& window, SiteConnection& data, QSettings& settings, Dialogs& dialogs,
                WorkstationOptions options = {});
    ~Workstation();

    ConfigurationState& state() { return state_; }
    DeviceEditor& editor() { return *editor_; }
    TransferActionDialog& actionDialog() { return *actionDialog_; }
    ProgressDialog& progressDialog() { return *progress_; }
    ReaderPortControl& reader() { return *reader_; }
    ConfigurationTransfer& dispatcher() { return *dispatcher_; }
    // Made when first wanted: most sessions never open them.
    DeviceSettingsDialog& deviceSettings();
    NewImageDialog& newImageDialog();

  private:
    // A key touched to the reader goes to the editor while it is shown; a key it refuses
    // shows its reason as the reader's text.
    void offerKeyToEditor(const QString& romId);
    // "Редактор КФ" and the blob buttons: the dispatcher's run, with the window told what it
    // does with a device.
    void runDispatcher(QObject* sender);

    MainWindow& window_;
    QSettings& settings_;
    Dialogs& dialogs_;
    ConfigurationState state_;
    std::unique_ptr<DeviceEditor> editor_;
    std::unique_ptr<TransferActionDialog> actionDialog_;
    std::unique_ptr<ProgressDialog> progress_;
    std::unique_ptr<ReaderPortControl> reader_;
    std::unique_ptr<ConfigurationTransfer> dispatcher_;
    std::unique_ptr<EditorDeviceHost> editorDeviceHost_;
    std::unique_ptr<DeviceSettingsDialog> deviceSettings_;
    std::unique_ptr<NewImageDialog> newImage_;
};

} // namespace tkm
