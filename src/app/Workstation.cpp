#include "Workstation.h"

#include "DeviceInfoUnit.h"
#include "DeviceSettings.h"
#include "EditorDeviceHost.h"
#include "HardwareDrivers.h"
#include "MainFormUnit.h"
#include "ProgressUnit.h"
#include "ReaderPortControl.h"
#include "SelectFormUnit.h"

#include <QPointer>

namespace tkm {

namespace {

DriverResolver hardwareResolver(QSettings& settings) {
    DriverResolver resolver;
    AddHardwareDrivers(resolver, SettingsLookup(settings));
    return resolver;
}

} // namespace

Workstation::Workstation(TMainForm& form, TMainDataModule& data, QSettings& settings,
                         Dialogs& dialogs, WorkstationOptions options)
    : form_(form) {
    ProtectSecretSettings(settings);
    editor_ = std::make_unique<TDeviceInfoForm>(data, dialogs, state_, &form);
    selectForm_ = std::make_unique<TSelectForm>(dialogs, &form);
    progress_ = std::make_unique<TForm1>(&form);
    reader_ = std::make_unique<ReaderPortControl>(
        form, options.resolver ? std::move(*options.resolver) : hardwareResolver(settings));
    reader_->SetKeyHandOff({[this] { return editor_->isVisible(); },
                            [this](const QString& romId) { editor_->AddKey(romId); }});
    editorDeviceHost_ = std::make_unique<EditorDeviceHost>(form, *reader_, *progress_);
    editor_->SetDeviceWriteHost(editorDeviceHost_.get());

    TransferMedia media;
    media.currentNetwork = [this] { return reader_->CurrentNetwork(); };
    media.openEeprom = options.openEeprom ? std::move(options.openEeprom)
                                          : [&settings] { return OpenConfiguredEeprom(settings); };
    media.ds1977Password = [&settings] { return ConfiguredDs1977Password(settings); };
    media.ds1977Sleep = std::move(options.ds1977Sleep);
    media.eepromSleep = std::move(options.eepromSleep);
    dispatcher_ = std::make_unique<ConfigurationTransfer>(
        form, data, dialogs, state_, *selectForm_, *progress_, [this] { editor_->LoadAndShow(); },
        std::move(media));
    form.SetConfigurationDispatcher([this](QObject* sender, int buttonIndex) {
        dispatcher_->TransferConfiguration(sender, buttonIndex);
    });
    // Closing the window gives up a wait for an iButton, which would otherwise keep the
    // program running behind the progress form.
    form.AddCloseHook([progress = QPointer<TForm1>(progress_.get())] {
        if (progress)
            progress->close();
    });
}

Workstation::~Workstation() {
    editor_->SetDeviceWriteHost(nullptr);
    form_.SetConfigurationDispatcher([](QObject*, int) {});
}

} // namespace tkm
