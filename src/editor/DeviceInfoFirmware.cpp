// Writes from the call-panel editor to a DS1996 on the reader: a new firmware for the panel,
// and the flats' call codes with their PF020 flags.

#include "DS1996Unit.h"
#include "DeviceInfoUnit.h"
#include "DeviceWriteHost.h"
#include "Dialogs.h"
#include "EditorGrid.h"
#include "Errors.h"
#include "Firmware.h"
#include "ImageCodec.h"
#include "WorkTable.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

namespace tkm {

namespace {

constexpr const char* Module = "DeviceInfoUnit";
// A key's id as the reader panel shows it.
constexpr int RomIdTextLength = 16;
// Steps of the progress bar for a firmware write.
constexpr int FirmwareProgressSteps = 270;
constexpr int CallCodeColumn = 8;

// The firmware file's bytes, one more than a firmware has if the file is longer, so that
// the check of its length sees it.
std::vector<uint8_t> readFirmwareBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(file.errorString().toStdString());
    const QByteArray bytes = file.read(geometry::FirmwareFileSize + 1);
    if (bytes.isNull() && file.error() != QFileDevice::NoError)
        throw AppError(file.errorString().toStdString());
    return {bytes.begin(), bytes.end()};
}

bool ticked(const QVariant& value) {
    return !value.isNull() && value.toLongLong() != 0;
}

// Runs the clean-up of a write even when it ends by an error; a failing clean-up step must
// not hide that error.
template <class F> struct Finally {
    F step;
    ~Finally() {
        try {
            step();
        } catch (const std::exception&) {
        }
    }
};
template <class F> Finally(F) -> Finally<F>;

} // namespace

DeviceWriteHost& TDeviceInfoForm::deviceHost() {
    if (!deviceHost_)
        throw AssertionFailure(Module);
    return *deviceHost_;
}

void TDeviceInfoForm::cxButtonNewCodeClick(QObject*) {
    Require(loadedFormat_ == ImageFormat::CallPanel, Module);
    FileRequest request;
    request.filter = QStringLiteral("*.bin|*.bin");
    request.defaultSuffix = QStringLiteral("bin");
    const auto fileName = dialogs_.fileName(this, request);
    if (!fileName)
        return;
    FirmwareFile firmware = ReadFirmwareFile(readFirmwareBytes(*fileName));
    const QString programCode = findChild<QLineEdit*>(QStringLiteral("ProgramCode"))->text();
    CheckFirmwareFitsPanel(firmware, programCode.left(4).toStdString());
    UnscrambleFirmware(firmware);
    // The new identifier reaches the configuration image at the next store.
    if (findChild<QCheckBox*>(QStringLiteral("cxCheckBox5"))->isChecked())
        SetProgramIdentifier(state_.callPanelCopy, NewProgramIdentifier(firmware));
    waitForKeyAndWrite(BuildFirmwareImage(firmware, state_.callPanelCopy));
    dialogs_.information(this, QStringLiteral("Готово"), QStringLiteral("Данные записаны"));
}

void TDeviceInfoForm::waitForKeyAndWrite(const std::vector<uint8_t>& image) {
    DeviceWriteHost& host = deviceHost();
    auto* button = findChild<QPushButton*>(QStringLiteral("cxButtonNewCode"));
    host.ShowProgress();
    Finally cleanUp{[&] {
        host.StartPolling();
        button->setEnabled(true);
        host.CloseProgress();
    }};
    // The polling enables the button again when it sees a key touched to the reader; a key
    // already there counts at once.
    button->setEnabled(host.ReaderStatusText().size() == RomIdTextLength);
    while (!button->isEnabled()) {
        host.ProcessMessages(true);
        if (!host.ProgressShown())
            throw AppError("Действие отменено");
    }
    host.RunProgress(FirmwareProgressSteps);
    host.StopPolling();
    const auto network = host.CurrentNetwork();
    WriteDS1996(network.get(), image, [&host] { host.ProcessMessages(false); });
}

void TDeviceInfoForm::cxButtonFlagsClick(QObject*) {
    Require(loadedFormat_ == ImageFormat::CallPanel && tableRooms_->isOpen(), Module);
    const int pf020 = tableRooms_->columnOf(QStringLiteral("PF020"));
    Require(pf020 >= 0, Module);
    std::vector<FlagEntry> flats;
    {
        UpdatesSuspended suspended(roomsGrid_);
        const int current = roomsGrid_->currentRow();
        Finally back{[&] { roomsGrid_->selectRow(current); }};
        for (int row = 0; row < tableRooms_->rowCount(); ++row)
            flats.push_back({tableRooms_->value(row, CallCodeColumn).toInt(),
                             ticked(tableRooms_->value(row, pf020))});
    }
    const ByteImage image = BuildFlagImage(state_.callPanelCopy, flats);

    DeviceWriteHost& host = deviceHost();
    auto* button = findChild<QPushButton*>(QStringLiteral("cxButtonFlags"));
    button->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    {
        Finally restore{[&] {
            QGuiApplication::restoreOverrideCursor();
            button->setEnabled(true);
        }};
        // The DS1996 must already lie on the reader; the polling goes on between pages.
        const auto network = host.CurrentNetwork();
        WriteDS1996(network.get(), image, [&host] { host.ProcessMessages(false); });
    }
    dialogs_.information(this, QStringLiteral("Готово"), QStringLiteral("Данные записаны"));
}

} // namespace tkm
