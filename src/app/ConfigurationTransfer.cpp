#include "app/ConfigurationTransfer.h"

#include "app/ImageHistoryWindow.h"
#include "app/ProgressDialog.h"
#include "app/ReaderPortControl.h"
#include "app/RecordCursor.h"
#include "app/TransferActionDialog.h"
#include "core/AtomicFile.h"
#include "core/Errors.h"
#include "data/BrowseDataSet.h"
#include "data/ColumnValue.h"
#include "data/ImageHistory.h"
#include "data/SiteConnection.h"
#include "dialogs/Dialogs.h"
#include "eeprom/At24c64Transfer.h"
#include "image/FormatRecognition.h"
#include "links/Ds1996Transfer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <thread>

namespace tkm {

namespace {

constexpr int DS1996ReadBlock = 512;
constexpr int DS1996ReadProgress = 32;
constexpr int DS1996WriteProgress = 270;
constexpr int EepromProgress = int(At24c64Size / At24c64PageSize);
// How often the wait for an iButton looks at the reader when nothing else happens.
constexpr int WaitWakeUpMs = 20;

QByteArray bytesOf(const ByteImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

[[noreturn]] void fileFailed(const QString& path, const QString& reason) {
    throw AppError(QStringLiteral("Ошибка файла \"%1\": %2").arg(path, reason).toStdString());
}

// What the history calls each medium.
const QString FileMedium = QStringLiteral("Файл");
const QString Ds1996Medium = QStringLiteral("DS1996");
const QString Ds1977Medium = QStringLiteral("DS1977");
const QString EepromMedium = QStringLiteral("AT24C64");

ImageChange readFrom(const QString& medium, const QString& identifier = {}) {
    return {QStringLiteral("Прочитать"), medium, identifier};
}
ImageChange writtenTo(const QString& medium, const QString& identifier = {}) {
    return {QStringLiteral("Записать"), medium, identifier};
}

// What lies on the reader, by the family code that ends its id as the polling shows it.
QString deviceFamilyName(const QString& family) {
    if (family == QLatin1String("01"))
        return QStringLiteral("ключ");
    if (family == QLatin1String("0C"))
        return QStringLiteral("DS1996");
    return QStringLiteral("устройство семейства %1").arg(family);
}

} // namespace

void processWindowMessages() {
    QCoreApplication::processEvents();
}

ConfigurationTransfer::ConfigurationTransfer(RecordCursor& cursor, QWidget* window,
                                             SiteConnection& data, Dialogs& dialogs,
                                             ConfigurationState& state,
                                             TransferActionDialog& actionDialog,
                                             ProgressDialog& progress, ReaderPortControl& reader,
                                             std::function<void()> editImage, TransferMedia media)
    : cursor_(cursor), window_(window), data_(data), dialogs_(dialogs), state_(state),
      actionDialog_(actionDialog), progress_(progress), reader_(reader),
      editImage_(std::move(editImage)), media_(std::move(media)) {}

void ConfigurationTransfer::transferConfiguration() {
    auto field = chooseField();
    if (!field)
        return;
    if (!actionDialog_.askForChoice())
        return;
    // What the record holds now is what a change of it may replace.
    if (field->key != 0)
        field->original = data_.readStored(field->table, field->name, field->key);
    const auto medium = actionDialog_.selectedMedium();
    switch (actionDialog_.selectedAction()) {
    case TransferActionDialog::Edit:
        edit(*field);
        break;
    case TransferActionDialog::Read:
        switch (medium) {
        case TransferActionDialog::File:
            readFile(*field, actionDialog_.filePath());
            break;
        case TransferActionDialog::DS1996:
            readDs1996(*field);
            break;
        case TransferActionDialog::AT24C64:
            readEeprom(*field);
            break;
        case TransferActionDialog::DS1977:
            readDs1977(*field);
            break;
        }
        break;
    case TransferActionDialog::Write:
        switch (medium) {
        case TransferActionDialog::File:
            writeFile(*field, actionDialog_.filePath());
            break;
        case TransferActionDialog::DS1996:
            writeDs1996(*field);
            break;
        case TransferActionDialog::AT24C64:
            writeEeprom(*field);
            break;
        case TransferActionDialog::DS1977:
            writeDs1977(*field);
            break;
        }
        break;
    case TransferActionDialog::Clear:
        clear(*field);
        break;
    case TransferActionDialog::History:
        history(*field);
        break;
    }
}

void ConfigurationTransfer::showHistory() {
    if (auto field = chooseField())
        history(*field);
}

std::optional<ConfigurationTransfer::Field> ConfigurationTransfer::chooseField() const {
    const BrowseDataSet& records = cursor_.records();
    const int row = cursor_.focusedRow();
    if (!records.isOpen() || row < 0)
        return std::nullopt;
    const auto& fields = records.fields();
    int chosen = records.fieldIndex(cursor_.focusedField());
    if (chosen < 0 || !fields[chosen].blob) {
        chosen = -1;
        for (qsizetype i = 0; i < fields.size() && chosen < 0; ++i)
            if (fields[i].blob)
                chosen = int(i);
    }
    if (chosen < 0)
        return std::nullopt;
    return Field{records.table(), fields[chosen].name, records.recordKey(row), std::nullopt};
}

QByteArray ConfigurationTransfer::readField(const Field& field) const {
    // A record not yet posted has no stored image.
    if (field.key == 0 || !field.original)
        return {};
    return storedBytes(*field.original);
}

void ConfigurationTransfer::takeFieldImage(const Field& field, std::size_t size) {
    const QByteArray blob = readField(field);
    if (std::size_t(blob.size()) < size)
        throw AppError("Stream read error");
    state_.image.assign(blob.constData(), blob.constData() + size);
}

void ConfigurationTransfer::storeIntoRecord(Field& field,
                                            const std::function<void(qint64 key)>& change) {
    BrowseDataSet& records = cursor_.records();
    int row = -1;
    if (field.key == 0) {
        // The image goes into a record being inserted: it is posted first to get its key.
        if (records.state() != BrowseDataSet::State::Insert)
            throw AppError("Запись не найдена");
        row = records.post();
        field.key = row < 0 ? 0 : records.recordKey(row);
    } else if (records.table() == field.table) {
        // The grid may have been re-sorted or refreshed meanwhile: find the record again.
        row = records.locateKey(field.key);
    }
    if (row < 0 || field.key == 0)
        throw AppError("Запись не найдена");
    records.edit(row);
    try {
        change(field.key);
    } catch (...) {
        records.cancel();
        throw;
    }
    records.post();
}

void ConfigurationTransfer::storeImage(Field& field, const ImageChange& change) {
    const QByteArray bytes = bytesOf(state_.image);
    storeIntoRecord(field, [&](qint64 key) {
        storeImageWithHistory(data_, {field.table, field.name, key}, bytes, change, field.original);
        field.original = bytes;
    });
}

void ConfigurationTransfer::recordWrite(const Field& field, const ImageChange& change) {
    recordImageWrite(data_, {field.table, field.name, field.key}, bytesOf(state_.image), change);
}

void ConfigurationTransfer::enterStage(Stage stage) {
    if (stage_)
        stage_(stage);
}

void ConfigurationTransfer::done(const char* text) {
    dialogs_.information(window_, QStringLiteral("Готово"), QString::fromUtf8(text));
}

void ConfigurationTransfer::edit(Field& field) {
    const QByteArray blob = readField(field);
    if (!blob.isEmpty()) {
        state_.image.assign(blob.constData(), blob.constData() + blob.size());
    } else {
        // A new site: its configuration is made here, of the device the engineer names.
        if (!newImage_)
            throw AppError("Нет данных о конфигурации");
        auto fresh = newImage_();
        if (!fresh)
            return;
        state_.image = std::move(*fresh);
    }
    state_.firmwareIdentifierChanged = false;
    editImage_();
    // Whatever the editor left in the image goes back. An image it left as it was is no change
    // and leaves no history entry; it still goes back only while the record holds it, so that
    // an image saved meanwhile at another workstation is noticed.
    if (bytesOf(state_.image) == blob) {
        storeIntoRecord(field, [&](qint64 key) {
            data_.writeBlob(field.table, field.name, key, blob, field.original);
        });
        return;
    }
    if (state_.firmwareIdentifierChanged)
        storeImage(field, {QStringLiteral("Смена идентификатора прошивки"),
                           {},
                           QString::fromStdString(imageProgramCode(state_.image))});
    else
        storeImage(field, {QStringLiteral("Редактировать"), {}, {}});
}

void ConfigurationTransfer::readFile(Field& field, const QString& path) {
    storeIntoRecord(field, [&](qint64 key) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fileFailed(path, file.errorString());
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            fileFailed(path, file.errorString());
        storeImageWithHistory(data_, {field.table, field.name, key}, bytes,
                              readFrom(FileMedium, path), field.original);
    });
}

void ConfigurationTransfer::writeFile(Field& field, const QString& path) {
    storeIntoRecord(field, [&](qint64 key) {
        const QByteArray bytes = data_.readBlob(field.table, field.name, key);
        // Written aside and renamed over the file: a failed or killed write leaves the old file.
        try {
            writeFileAtomically(QFile::encodeName(path).toStdString(),
                                std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())));
        } catch (const FileWriteError& error) {
            fileFailed(path, QString::fromLocal8Bit(error.reason()));
        }
    });
}

void ConfigurationTransfer::readEeprom(Field& field) {
    // Bytes the adapter fails to deliver keep what the image held at their address.
    state_.image.resize(At24c64Size);
    progress_.start(EepromProgress, false, QStringLiteral("Чтение AT24C64"));
    progress_.setCancellable(false);
    enterStage(Stage::Transferring);
    processWindowMessages();
    {
        const auto closeProgress = qScopeGuard([this] { progress_.close(); });
        const auto adapter = media_.openEeprom();
        At24c64Hooks hooks;
        hooks.progress = [this](int position) { progress_.progressBar().setValue(position); };
        hooks.pump = processWindowMessages;
        readAt24c64(*adapter, state_.image, hooks);
    }
    storeImage(field, readFrom(EepromMedium));
    done("Данные прочитаны");
}

void ConfigurationTransfer::writeEeprom(Field& field) {
    takeFieldImage(field, At24c64Size);
    progress_.start(EepromProgress, true, QStringLiteral("Запись AT24C64"));
    progress_.setCancellable(false);
    enterStage(Stage::Transferring);
    {
        const auto closeProgress = qScopeGuard([this] {
            progress_.timer().stop();
            progress_.close();
        });
        const auto adapter = media_.openEeprom();
        At24c64Hooks hooks;
        hooks.pump = processWindowMessages;
        hooks.sleep =
            media_.eepromSleep ? media_.eepromSleep : [](std::chrono::milliseconds pause) {
                std::this_thread::sleep_for(pause);
            };
        writeAt24c64(*adapter, state_.image, hooks);
    }
    recordWrite(field, writtenTo(EepromMedium));
    done("Данные записаны");
}

void ConfigurationTransfer::waitForDs1996() {
    enterStage(Stage::Waiting);
    // The reader's text changes only through the polling, which runs while messages are
    // processed; the wake-up timer keeps the loop looking even when no other event comes.
    QTimer wakeUp;
    wakeUp.start(WaitWakeUpMs);
    for (;;) {
        if (reader_.deviceOnReader(u"0C"))
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!progress_.isVisible())
            throw WaitCancelled();
    }
}

void ConfigurationTransfer::withDs1996(int progressMaximum, const std::function<void()>& transfer) {
    progress_.start(progress_.progressBar().maximum(), false,
                    QStringLiteral("Приложите DS1996 к считывателю"));
    const auto restore = qScopeGuard([this] {
        reader_.resumePolling();
        progress_.timer().stop();
        progress_.close();
    });
    waitForDs1996();
    enterStage(Stage::Transferring);
    progress_.setCancellable(false);
    progress_.progressBar().setMaximum(progressMaximum);
    progress_.timer().start();
    // No poll may touch the line while the transfer pumps messages.
    reader_.pausePolling();
    transfer();
}

void ConfigurationTransfer::readDs1996(Field& field) {
    QString romId;
    withDs1996(DS1996ReadProgress, [this, &romId] {
        romId = idOnReader();
        progress_.setText(QStringLiteral("Чтение DS1996"));
        ByteImage image;
        const auto network = reader_.currentNetwork();
        tkm::readDs1996(network.get(), DS1996ReadBlock, image, processWindowMessages);
        state_.image = std::move(image);
    });
    storeImage(field, readFrom(Ds1996Medium, romId));
    done("Данные прочитаны");
}

void ConfigurationTransfer::writeDs1996(Field& field) {
    takeFieldImage(field, DS1996ImageSize);
    QString romId;
    withDs1996(DS1996WriteProgress, [this, &romId] {
        romId = idOnReader();
        // The write pumps messages once before each page: the count of pumps is the page.
        constexpr int pages = int(DS1996ImageSize / 32);
        int pumps = 0;
        const auto pumpWithPage = [this, &pumps] {
            progress_.setText(QStringLiteral("Запись DS1996: страница %1 из %2")
                                  .arg(pumps++ % pages + 1)
                                  .arg(pages));
            processWindowMessages();
        };
        const auto network = reader_.currentNetwork();
        tkm::writeDs1996(network.get(), state_.image, pumpWithPage);
    });
    recordWrite(field, writtenTo(Ds1996Medium, romId));
    done("Данные записаны");
}

QString ConfigurationTransfer::idOnReader() const {
    return reader_.keyOnReader() ? reader_.readerText() : QString();
}

QString ConfigurationTransfer::requireDs1977OnReader() {
    // The polling's verdict, made fresh: a 16-digit id, ending with the device's family, and
    // a remark when its CRC or its frame came back wrong (two devices answering at once).
    static const QRegularExpression romId(QStringLiteral("^([0-9A-F]{16})( .+)?$"));
    const QString seen = reader_.lookAtReader();
    const auto match = romId.match(seen);
    if (!match.hasMatch())
        return {}; // nothing there, or no port: the transfer says so itself
    QString id = match.captured(1);
    if (match.hasCaptured(2))
        throw AppError(QStringLiteral("На считывателе несколько устройств или плохой контакт "
                                      "(%1): оставьте на нём одну DS1977")
                           .arg(seen)
                           .toStdString());
    if (id.endsWith(QLatin1String("37")))
        return id;
    throw AppError(QStringLiteral("На считывателе не DS1977, а %1 (%2): приложите DS1977")
                       .arg(deviceFamilyName(id.right(2)), id)
                       .toStdString());
}

void ConfigurationTransfer::readDs1977(Field& field) {
    const AccessPassword password = media_.ds1977Password();
    const QString romId = requireDs1977OnReader();
    enterStage(Stage::Transferring);
    ByteImage image;
    tkm::readDs1977(reader_.currentNetwork().get(), image, password, media_.ds1977Sleep);
    state_.image = std::move(image);
    storeImage(field, readFrom(Ds1977Medium, romId));
    done("Данные прочитаны");
}

void ConfigurationTransfer::writeDs1977(Field& field) {
    takeFieldImage(field, DS1977ImageSize);
    const AccessPassword password = media_.ds1977Password();
    const QString romId = requireDs1977OnReader();
    enterStage(Stage::Transferring);
    tkm::writeDs1977(reader_.currentNetwork().get(), state_.image, password, media_.ds1977Sleep);
    recordWrite(field, writtenTo(Ds1977Medium, romId));
    done("Данные записаны");
}

void ConfigurationTransfer::clear(Field& field) {
    storeIntoRecord(field, [&](qint64 key) {
        storeImageWithHistory(data_, {field.table, field.name, key}, std::nullopt,
                              {QStringLiteral("Очистить"), {}, {}}, field.original);
    });
}

void ConfigurationTransfer::history(Field& field) {
    // A record not yet posted has no history.
    if (field.key == 0)
        return;
    ImageHistoryWindow window(
        data_, dialogs_, {field.table, field.name, field.key},
        [this, &field](qint64 version) {
            // Whatever the record holds by now is kept in the history: a restore loses nothing.
            storeIntoRecord(field, [&](qint64 key) {
                restoreImageVersion(data_, {field.table, field.name, key}, version);
                field.original = data_.readStored(field.table, field.name, key);
            });
        },
        window_);
    window.exec();
}

} // namespace tkm
