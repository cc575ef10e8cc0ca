// Writes from the call-panel editor to a DS1996 on the reader: a new firmware for the panel,
// and the flats' call codes with their PF020 flags.

#include "core/Errors.h"
#include "dialogs/Dialogs.h"
#include "editor/DeviceEditor.h"
#include "editor/DeviceWriteHost.h"
#include "editor/EditorGrid.h"
#include "editor/WorkTable.h"
#include "image/Firmware.h"
#include "image/ImageCodec.h"
#include "image/ProgramCode.h"
#include "links/Ds1996Transfer.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace tkm {

namespace {

constexpr const char* Module = "DeviceInfoUnit";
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
template <class F> auto cleanUpAtEnd(F step) {
    return qScopeGuard([step = std::move(step)] {
        try {
            step();
        } catch (const std::exception&) {
        }
    });
}

} // namespace

DeviceWriteHost& DeviceEditor::deviceHost() {
    if (!deviceHost_)
        throw AssertionFailure(Module);
    return *deviceHost_;
}

void DeviceEditor::replaceFirmware() {
    require(loadedFormat_ == ImageFormat::CallPanel, Module);
    FileRequest request;
    request.filter = QStringLiteral("*.bin|*.bin");
    request.defaultSuffix = QStringLiteral("bin");
    const auto fileName = dialogs_.fileName(this, request);
    if (!fileName)
        return;
    FirmwareFile firmware = readFirmwareFile(readFirmwareBytes(*fileName));
    const QString programCode = findChild<QLineEdit*>(QStringLiteral("ProgramCode"))->text();
    checkFirmwareFitsPanel(firmware, programCode.left(4).toStdString());
    unscrambleFirmware(firmware);
    const bool changeConfiguration =
        findChild<QCheckBox*>(QStringLiteral("cxCheckBox5"))->isChecked();
    if (changeConfiguration && !mayWriteUnknownProgramCode(newProgramCode(firmware)))
        return;
    // The new identifier reaches the configuration image at the next store.
    if (changeConfiguration) {
        setProgramIdentifier(state_.callPanelCopy, newProgramIdentifier(firmware));
        state_.firmwareIdentifierChanged = true;
    }
    waitForKeyAndWrite(buildFirmwareImage(firmware, state_.callPanelCopy));
    dialogs_.information(this, QStringLiteral("Готово"), QStringLiteral("Данные записаны"));
}

bool DeviceEditor::mayWriteUnknownProgramCode(const std::string& code) {
    if (isKnownProgramCode(code))
        return true;
    return dialogs_.confirm(
        this, QStringLiteral("Неизвестный код программы"),
        QStringLiteral("Код программы новой прошивки %1 неизвестен редактору: после замены "
                       "прошивки конфигурация объекта больше не откроется в редакторе.\n\n"
                       "Записать прошивку?")
            .arg(QString::fromStdString(code)));
}

void DeviceEditor::waitForKeyAndWrite(const std::vector<uint8_t>& image) {
    DeviceWriteHost& host = deviceHost();
    auto* button = findChild<QPushButton*>(QStringLiteral("cxButtonNewCode"));
    host.showProgress();
    const auto cleanUp = cleanUpAtEnd([&] {
        host.resumePolling();
        button->setEnabled(true);
        host.closeProgress();
    });
    // The polling enables the button again when it sees a key touched to the reader; a key
    // already there counts at once.
    button->setEnabled(host.keyOnReader());
    while (!button->isEnabled()) {
        host.processMessages(true);
        if (!host.progressShown())
            throw AppError("Действие отменено");
    }
    host.runProgress(FirmwareProgressSteps);
    host.pausePolling();
    const auto network = host.currentNetwork();
    writeDs1996(network.get(), image, [&host] { host.processMessages(false); });
}

void DeviceEditor::writeFlags() {
    require(loadedFormat_ == ImageFormat::CallPanel && tableRooms_->isOpen(), Module);
    const int pf020 = tableRooms_->columnOf(QStringLiteral("PF020"));
    require(pf020 >= 0, Module);
    std::vector<FlagEntry> flats;
    {
        UpdatesSuspended suspended(roomsGrid_);
        const int current = roomsGrid_->currentRow();
        const auto back = cleanUpAtEnd([&] { roomsGrid_->selectRow(current); });
        for (int row = 0; row < tableRooms_->rowCount(); ++row)
            flats.push_back({tableRooms_->value(row, CallCodeColumn).toInt(),
                             ticked(tableRooms_->value(row, pf020))});
    }
    const ByteImage image = buildFlagImage(state_.callPanelCopy, flats);

    DeviceWriteHost& host = deviceHost();
    auto* button = findChild<QPushButton*>(QStringLiteral("cxButtonFlags"));
    button->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    {
        const auto restore = cleanUpAtEnd([&] {
            QGuiApplication::restoreOverrideCursor();
            button->setEnabled(true);
        });
        // The DS1996 must already lie on the reader; the polling goes on between pages.
        const auto network = host.currentNetwork();
        writeDs1996(network.get(), image, [&host] { host.processMessages(false); });
    }
    dialogs_.information(this, QStringLiteral("Готово"), QStringLiteral("Данные записаны"));
}

} // namespace tkm
