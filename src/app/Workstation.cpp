#include "app/Workstation.h"

#include "app/DeviceSettings.h"
#include "app/EditorDeviceHost.h"
#include "app/MainWindow.h"
#include "app/ProgressDialog.h"
#include "app/ReaderPortControl.h"
#include "app/TransferActionDialog.h"
#include "editor/DeviceEditor.h"
#include "links/drivers/HardwareDrivers.h"

#include <QPointer>

namespace tkm {

namespace {

DriverResolver hardwareResolver(QSettings& settings) {
    DriverResolver resolver;
    addHardwareDrivers(resolver, settingsLookup(settings));
    return resolver;
}

} // namespace

Workstation::Workstation(MainWindow& form, SiteConnection& data, QSettings& settings,
                         Dialogs& dialogs, WorkstationOptions options)
    : form_(form) {
    protectSecretSettings(settings);
    editor_ = std::make_unique<DeviceEditor>(data, dialogs, state_, &form);
    selectForm_ = std::make_unique<TransferActionDialog>(dialogs, &form);
    progress_ = std::make_unique<ProgressDialog>(&form);
    reader_ = std::make_unique<ReaderPortControl>(
        form, options.resolver ? std::move(*options.resolver) : hardwareResolver(settings));
    reader_->setKeyHandOff({[this] { return editor_->isVisible(); },
                            [this](const QString& romId) { editor_->addKey(romId); }});
    editorDeviceHost_ = std::make_unique<EditorDeviceHost>(form, *reader_, *progress_);
    editor_->setDeviceWriteHost(editorDeviceHost_.get());

    TransferMedia media;
    media.currentNetwork = [this] { return reader_->currentNetwork(); };
    media.openEeprom = options.openEeprom ? std::move(options.openEeprom)
                                          : [&settings] { return openConfiguredEeprom(settings); };
    media.ds1977Password = [&settings] { return configuredDs1977Password(settings); };
    media.ds1977Sleep = std::move(options.ds1977Sleep);
    media.eepromSleep = std::move(options.eepromSleep);
    dispatcher_ = std::make_unique<ConfigurationTransfer>(
        form, data, dialogs, state_, *selectForm_, *progress_, [this] { editor_->loadAndShow(); },
        std::move(media));
    form.setConfigurationDispatcher([this](QObject* sender, int buttonIndex) {
        dispatcher_->transferConfiguration(sender, buttonIndex);
    });
    // Closing the window gives up a wait for an iButton, which would otherwise keep the
    // program running behind the progress form.
    form.addCloseHook([progress = QPointer<ProgressDialog>(progress_.get())] {
        if (progress)
            progress->close();
    });
}

Workstation::~Workstation() {
    editor_->setDeviceWriteHost(nullptr);
    form_.setConfigurationDispatcher([](QObject*, int) {});
}

} // namespace tkm
