#pragma once
// Every image a record's blob field ever held. Whatever replaces or clears the image (a read
// from a medium, the editor, "Очистить", the import, a restore) stores the new image and keeps
// the one it replaces as a history entry, in one transaction; a write of the image to a device
// keeps the image that went out. Entries name their table, field and record by plain values,
// so a record that is deleted keeps its history.
//
// The history lives in the site database, on either engine, in a shared table hidden from the
// table list like the editor's tables; it is created when the first entry is written. All its
// SQL is here.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tkm {

class SiteConnection;
class SiteEngine;

inline const QString ImageHistoryTable = QStringLiteral("__История_КФ");

// A blob field of one record: where an image lives.
struct ImageLocation {
    QString table;
    QString field;
    qint64 recordKey = 0;
    bool operator==(const ImageLocation&) const = default;
};

// What changed an image, and through what.
struct ImageChange {
    QString action; // "Прочитать", "Записать", "Редактировать", "Очистить", ...
    QString medium;     // "Файл", "DS1996", "DS1977", "AT24C64"; empty for none
    QString identifier; // the iButton's ROM id, the file's path, the version restored, ...
    bool operator==(const ImageChange&) const = default;
};

// When and by whom: the time in UTC, the workstation's host name and the system user.
struct ChangeStamp {
    QDateTime time;
    QString workstation;
    QString user;
    // Now, on this machine, as the user the program runs as.
    static ChangeStamp now();
};

// The entry's action with its medium and identifier, as one text:
// "Прочитать: DS1996 B20000001996010C", "Очистить", "Восстановить: версия 12".
QString describeChange(const ImageChange& change);

// One entry, without its image.
struct ImageVersion {
    qint64 version = 0; // names the entry; grows with every entry of the database
    ImageLocation location;
    ChangeStamp stamp;
    ImageChange change;
    qint64 size = 0; // bytes of the image the entry keeps; 0 when the field held none
    QString sha256;  // of those bytes, 64 lower-case hexadecimal digits
};

// Creates the history table where it is missing, with the engine's types for its kinds.
void ensureImageHistoryTable(SiteEngine& engine);

// Adds one entry that keeps `image` (empty: the field held none), to a history table that
// exists. Runs in the caller's transaction. Returns the entry's version.
qint64 addImageVersion(SiteEngine& engine, const ImageLocation& location, const QByteArray& image,
                       const ImageChange& change, const ChangeStamp& stamp);

// Stores `image` into the field (nothing: clears it, sets it to null) and keeps the image it
// held as an entry, both in one transaction: either both happen or neither. With `expected`
// (what the field held when the action began), nothing happens when the field holds anything
// else by now: RecordConflict says why. Raises AppError "Запись не найдена" for a record that
// is gone, DatabaseError for what the engine refuses, AppError while the connection is busy.
// Returns the entry's version.
qint64 storeImageWithHistory(SiteConnection& data, const ImageLocation& location,
                             const std::optional<QByteArray>& image, const ImageChange& change,
                             const std::optional<QVariant>& expected = std::nullopt,
                             const ChangeStamp& stamp = ChangeStamp::now());

// Keeps `image`, which went from the field to a device, as an entry; the field is unchanged.
qint64 recordImageWrite(SiteConnection& data, const ImageLocation& location,
                        const QByteArray& image, const ImageChange& change,
                        const ChangeStamp& stamp = ChangeStamp::now());

// The entries of a field, oldest first.
QList<ImageVersion> imageHistory(SiteConnection& data, const ImageLocation& location);
// One entry, or nothing when there is none of that version.
std::optional<ImageVersion> findImageVersion(SiteConnection& data, qint64 version);
// The image an entry keeps (empty when the field held none). Raises AppError for an unknown
// version.
QByteArray imageOfVersion(SiteConnection& data, qint64 version);

// Stores the image of `version` into the field again, through storeImageWithHistory (so the
// image it replaces is kept too). Raises AppError "Версия N не найдена" when `version` is no
// entry of this field.
qint64 restoreImageVersion(SiteConnection& data, const ImageLocation& location, qint64 version,
                           const ChangeStamp& stamp = ChangeStamp::now());

} // namespace tkm
