/*
 * Wires the main window to the device-side services: the device editor, the transfer action
 * dialog, the progress dialog, the reader port control and the configuration transfer dispatcher.
 * The window is bound to the reader and the editor to a device write host here, and both are
 * unbound in the destructor. The device-settings and new-image dialogs are made on first use. Most
 * window connections use reader_ as their context object, so they go away with the reader. The
 * lambdas capture settings by reference, so the QSettings must outlive this object.
 */
#include "app/Workstation.h"

#include "app/DeviceSettings.h"
#include "app/DeviceSettingsDialog.h"
#include "app/EditorDeviceHost.h"
#include "app/MainWindow.h"
#include "app/NewImageDialog.h"
#include "app/ProgressDialog.h"
#include "app/ReaderPortControl.h"
#include "app/TableBrowser.h"
#include "app/TransferActionDialog.h"
#include "dialogs/AppException.h"
#include "editor/DeviceEditor.h"
#include "links/drivers/HardwareDrivers.h"

#include <QAction>

namespace tkm {

namespace {

// Used only when no resolver is passed in: hardware drivers are registered from the settings.
DriverResolver hardwareResolver(QSettings& settings) {
    DriverResolver resolver;
    addHardwareDrivers(resolver, settingsLookup(settings));
    return resolver;
}

} // namespace

Workstation::Workstation(MainWindow& window, SiteConnection& data, QSettings& settings,
                         Dialogs& dialogs, WorkstationOptions options)
    : window_(window), settings_(settings), dialogs_(dialogs) {
    protectSecretSettings(settings);
    editor_ = std::make_unique<DeviceEditor>(data, dialogs, state_, &window);
    editor_->setSettings(&settings);
    actionDialog_ = std::make_unique<TransferActionDialog>(dialogs, &window);
    progress_ = std::make_unique<ProgressDialog>(&window);
    // An injected resolver is moved in and takes the place of the hardware one.
    reader_ = std::make_unique<ReaderPortControl>(options.resolver ? std::move(*options.resolver)
                                                                   : hardwareResolver(settings));
    // A serial port is named by its device path from the settings, any other port as a USB adapter
    // counted from 1, so port number 0 shows as №1.
    reader_->setPortDevice([&settings](const ReaderPort& port) {
        if (port.type == PortTypeSerial)
            return QStringLiteral("устройство %1")
                .arg(QString::fromStdString(
                    serialDevicePath(port.number, settingsLookup(settings))));
        return QStringLiteral("USB-адаптер 1-Wire №%1 по порядку на шине").arg(port.number + 1);
    });
    window.bindReader(reader_.get());
    QObject::connect(reader_.get(), &ReaderPortControl::keyTouched, reader_.get(),
                     [this](const QString& romId) { offerKeyToEditor(romId); });
    editorDeviceHost_ = std::make_unique<EditorDeviceHost>(*reader_, *progress_);
    editor_->setDeviceWriteHost(editorDeviceHost_.get());

    TransferMedia media;
    // Without an injected opener, every call opens the EEPROM configured in the settings at that
    // moment.
    media.openEeprom = options.openEeprom ? std::move(options.openEeprom)
                                          : [&settings] { return openConfiguredEeprom(settings); };
    media.ds1977Password = [&settings] { return configuredDs1977Password(settings); };
    media.ds1977Sleep = std::move(options.ds1977Sleep);
    media.eepromSleep = std::move(options.eepromSleep);
    dispatcher_ = std::make_unique<ConfigurationTransfer>(
        window.browser(), &window, data, dialogs, state_, *actionDialog_, *progress_, *reader_,
        [this] { editor_->loadAndShow(); }, std::move(media));
    // Every stage other than Waiting shows as Transferring; runDispatcher sets None back after the
    // transfer.
    dispatcher_->setStageObserver([this](ConfigurationTransfer::Stage stage) {
        window_.setDeviceActivity(stage == ConfigurationTransfer::Stage::Waiting
                                      ? MainWindow::DeviceActivity::Waiting
                                      : MainWindow::DeviceActivity::Transferring);
    });
    dispatcher_->setNewImageSource([this]() -> std::optional<ByteImage> {
        NewImageDialog& dialog = newImageDialog();
        dialog.move(window_.geometry().center() - dialog.rect().center());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The image is read after accept, and the dialog is kept for the next time.
        return dialog.image();
    });
    QObject::connect(&window, &MainWindow::configurationTransferRequested, reader_.get(),
                     [this](QObject* sender) { runDispatcher(sender); });
    // Leaving while the dispatcher waits for an iButton gives the wait up.
    QObject::connect(&window, &MainWindow::waitAbandoned, progress_.get(), &QDialog::close);

    QAction* deviceSettingsCommand = window.command(QStringLiteral("DeviceSettings"));
    QObject::connect(
        deviceSettingsCommand, &QAction::triggered, reader_.get(), [this, deviceSettingsCommand] {
            guarded(deviceSettingsCommand, [this] { deviceSettings().editSettings(); });
        });
    QObject::connect(
        &window, &MainWindow::imageHistoryRequested, reader_.get(),
        [this](QObject* sender) { guarded(sender, [this] { dispatcher_->showHistory(); }); });
    // Closing the window ends the reader session and gives up a wait for an iButton, which
    // would otherwise keep the program running behind the progress form.
    QObject::connect(&window, &MainWindow::closing, reader_.get(), [this] {
        reader_->closePort();
        progress_->close();
    });
}

DeviceSettingsDialog& Workstation::deviceSettings() {
    // Made once and parented to the window, but owned by the unique_ptr, so later calls reuse it
    // with its last state.
    if (!deviceSettings_)
        deviceSettings_ = std::make_unique<DeviceSettingsDialog>(settings_, dialogs_, &window_);
    return *deviceSettings_;
}

NewImageDialog& Workstation::newImageDialog() {
    if (!newImage_)
        newImage_ = std::make_unique<NewImageDialog>(&window_);
    return *newImage_;
}

Workstation::~Workstation() {
    // Clears the pointers handed out in the constructor before the unique_ptr members are
    // destroyed, so neither the window nor the editor keeps a pointer to a destroyed reader or
    // host.
    window_.bindReader(nullptr);
    editor_->setDeviceWriteHost(nullptr);
}

void Workstation::runDispatcher(QObject* sender) {
    guarded(sender, [this] {
        try {
            // A WaitCancelled is rethrown to guarded unless the window is closing; in that case
            // the wait was given up by leaving, and it is swallowed.
            dispatcher_->transferConfiguration();
        } catch (const WaitCancelled&) {
            // Given up by leaving the program: nothing to tell.
            if (!window_.closePending())
                throw;
        }
    });
    // Clears the activity indicator that the stage observer set during the transfer.
    window_.setDeviceActivity(MainWindow::DeviceActivity::None);
}

void Workstation::offerKeyToEditor(const QString& romId) {
    // Keys touched while the editor is hidden are ignored. A key the editor refuses is handed back
    // to the reader with the error text.
    if (!editor_->isVisible())
        return;
    try {
        editor_->addKey(romId);
    } catch (const std::exception& error) {
        reader_->refuseTouchedKey(QString::fromUtf8(error.what()));
    }
}

} // namespace tkm
