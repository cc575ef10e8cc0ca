#pragma once
// The parts of the program that hang on the main window: the configuration image, the
// configuration editor, the action dialog, the progress form, the reader port with its
// polling, and the transfer dispatcher behind "Редактор КФ" and the grid's blob buttons.
// Created after the main window and before it is shown; destroyed before it.

#include "ConfigurationTransfer.h"
#include "DriverResolver.h"
#include "EditorState.h"

#include <memory>
#include <optional>

class QSettings;

namespace tkm {

class Dialogs;
class EditorDeviceHost;
class ReaderPortControl;
class TDeviceInfoForm;
class TForm1;
class TMainDataModule;
class TMainForm;
class TSelectForm;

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
    Workstation(TMainForm& form, TMainDataModule& data, QSettings& settings, Dialogs& dialogs,
                WorkstationOptions options = {});
    ~Workstation();

    ConfigurationState& State() { return state_; }
    TDeviceInfoForm& DeviceInfoForm() { return *editor_; }
    TSelectForm& SelectForm() { return *selectForm_; }
    TForm1& Form1() { return *progress_; }
    ReaderPortControl& Reader() { return *reader_; }
    ConfigurationTransfer& Dispatcher() { return *dispatcher_; }

  private:
    TMainForm& form_;
    ConfigurationState state_;
    std::unique_ptr<TDeviceInfoForm> editor_;
    std::unique_ptr<TSelectForm> selectForm_;
    std::unique_ptr<TForm1> progress_;
    std::unique_ptr<ReaderPortControl> reader_;
    std::unique_ptr<ConfigurationTransfer> dispatcher_;
    std::unique_ptr<EditorDeviceHost> editorDeviceHost_;
};

} // namespace tkm
