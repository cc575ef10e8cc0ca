#pragma once
// The configuration transfer dispatcher ("Редактор КФ" and the grid's blob buttons): finds the
// blob field of the focused record (through a RecordCursor), asks in TransferActionDialog what to
// do, and edits the image in the configuration editor, reads it from a medium into the field,
// writes the field to a medium, clears the field, or shows the field's history. Media: a file, a
// DS1996 or DS1977 iButton on the reader, an AT24C64.
//
// The blob is read and written by the record's key through the data module, never through the
// grid's cells. Every change of the field puts the record in edit state, changes the field
// (cancelling the edit when that fails) and posts the record. A change is written only while
// the field still holds what it held when the action began: an image saved meanwhile at
// another workstation is never overwritten (the data module raises RecordConflict). Each change
// keeps the image it replaces in the image history, in the same transaction as the change;
// each write to a device keeps the image that went out. A record without an image may be
// given a fresh one to edit (setNewImageSource).

#include "core/Errors.h"
#include "data/ImageHistory.h"
#include "editor/EditorState.h"
#include "eeprom/At24c64Adapter.h"
#include "links/Ds1977Transfer.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tkm {

class Dialogs;
class ProgressDialog;
class ReaderPortControl;
class RecordCursor;
class SiteConnection;
class TransferActionDialog;

struct TransferMedia {
    // Opens the AT24C64 adapter for one transfer.
    std::function<std::unique_ptr<At24c64Adapter>()> openEeprom;
    // The DS1977 access password.
    std::function<AccessPassword()> ds1977Password;
    // Pauses of the transfers; empty means a real sleep.
    SleepFor ds1977Sleep;
    std::function<void(std::chrono::milliseconds)> eepromSleep;
};

// The wait for an iButton was given up (the progress form closed, or the window with it).
class WaitCancelled : public AppError {
  public:
    WaitCancelled() : AppError("Действие отменено") {}
};

class ConfigurationTransfer {
  public:
    // What the dispatcher is doing with a device, for whoever must not pull the rug from
    // under it (the window's close).
    enum class Stage { Waiting, Transferring };
    // A fresh image for a record that has none, or nothing when the engineer declines.
    using NewImage = std::function<std::optional<ByteImage>()>;

    // `window` is the parent of the dispatcher's messages; `editImage` loads the configuration
    // image into the editor and shows it until it closes.
    ConfigurationTransfer(RecordCursor& cursor, QWidget* window, SiteConnection& data,
                          Dialogs& dialogs, ConfigurationState& state,
                          TransferActionDialog& actionDialog, ProgressDialog& progress,
                          ReaderPortControl& reader, std::function<void()> editImage,
                          TransferMedia media);

    // Asks what to do with the focused record's image and does it.
    void transferConfiguration();
    // The history of the focused record's image ("История" of the grid's menu).
    void showHistory();

    void setStageObserver(std::function<void(Stage)> observer) { stage_ = std::move(observer); }
    // How "Редактировать" gets an image for a record without one (by default it fails).
    void setNewImageSource(NewImage source) { newImage_ = std::move(source); }

  private:
    struct Field {
        QString table;
        QString name;
        qint64 key = 0; // 0: the record being inserted, not yet stored
        // What the field held when the action began (a record not yet stored: nothing known).
        std::optional<QVariant> original;
    };

    std::optional<Field> chooseField() const;
    // The field's bytes as the action found them.
    QByteArray readField(const Field& field) const;
    // Fills the configuration image with the first `size` bytes of the field.
    void takeFieldImage(const Field& field, std::size_t size);
    void storeIntoRecord(Field& field, const std::function<void(qint64 key)>& change);
    // Stores the configuration image into the field, keeping the one it replaces.
    void storeImage(Field& field, const ImageChange& change);
    // Keeps the configuration image, just written to a device, in the field's history.
    void recordWrite(const Field& field, const ImageChange& change);

    void edit(Field& field);
    void readFile(Field& field, const QString& path);
    void writeFile(Field& field, const QString& path);
    void readEeprom(Field& field);
    void writeEeprom(Field& field);
    void readDs1996(Field& field);
    void writeDs1996(Field& field);
    void readDs1977(Field& field);
    void writeDs1977(Field& field);
    void clear(Field& field);
    void history(Field& field);

    // Runs a DS1996 transfer: waits for the iButton, then runs `transfer` with the polling
    // stopped; the polling is back on and the progress form closed however it ends.
    void withDs1996(int progressMaximum, const std::function<void()>& transfer);
    void waitForDs1996();
    // The DS1977 transfers address whatever lies on the reader: refuses another device, with
    // its name, before anything is sent to it (AppError). The id of the DS1977 there, empty
    // when the reader shows none.
    QString requireDs1977OnReader();
    // The id of the iButton the polling last saw on the reader, empty when none.
    QString idOnReader() const;
    void enterStage(Stage stage);
    void done(const char* text);

    RecordCursor& cursor_;
    QWidget* window_;
    SiteConnection& data_;
    Dialogs& dialogs_;
    ConfigurationState& state_;
    TransferActionDialog& actionDialog_;
    ProgressDialog& progress_;
    ReaderPortControl& reader_;
    std::function<void()> editImage_;
    TransferMedia media_;
    std::function<void(Stage)> stage_;
    NewImage newImage_;
};

// Processes the pending window messages once, user input included (the progress form's close
// button must work during a transfer).
void processWindowMessages();

} // namespace tkm
