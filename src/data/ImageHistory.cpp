/*
 * Keeps every image a record's blob field held in one hidden table. ensureImageHistoryTable
 * creates that table when it is first needed, and addImageVersion appends one row with the image,
 * its size and its SHA-256. The two write paths wrap that append, together with any field write,
 * in a SiteTransaction on the engine for change. The readers require an idle connection and return
 * nothing when the table is absent. They read the entry columns in a fixed order that versionOf
 * decodes by position. restoreImageVersion checks that an entry belongs to the location and then
 * goes back through storeImageWithHistory, so the image it replaces is kept as well.
 */
#include "data/ImageHistory.h"

#include "data/ColumnValue.h"
#include "data/DataErrors.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"
#include "data/SiteTransaction.h"
#include "data/SqlDialect.h"
#include "data/TableDefinition.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace tkm {

namespace {

// The entry's version is the table's autonumber key, stored under the shared record-number column
// name. The engine assigns it on insert, and it is what the write functions return.
const QString VersionField = RecordNoField;
const QString TableField = QStringLiteral("Таблица");
const QString FieldField = QStringLiteral("Поле");
const QString RecordField = QStringLiteral("Запись");
const QString TimeField = QStringLiteral("Время");
const QString WorkstationField = QStringLiteral("Рабочее место");
const QString UserField = QStringLiteral("Пользователь");
const QString ActionField = QStringLiteral("Действие");
const QString MediumField = QStringLiteral("Носитель");
const QString IdentifierField = QStringLiteral("Идентификатор");
const QString SizeField = QStringLiteral("Размер");
const QString HashField = QStringLiteral("SHA256");
const QString ImageField = QStringLiteral("КФ");

// The image comes last: listing the entries reads the columns before it and never has to
// step through an image's overflow pages.
QList<ColumnDefinition> historyColumns() {
    // Only text columns carry a length (255 or 50 here); the integer, date, autonumber and binary
    // kinds take size 0.
    auto text = [](int size) { return ColumnType{ColumnKind::Text, size}; };
    const ColumnType integer{ColumnKind::Integer, 0};
    return {
        {VersionField, {ColumnKind::AutoNumber, 0}, true, true},
        {TableField, text(255), true},
        {FieldField, text(255), true},
        {RecordField, integer, true},
        {TimeField, {ColumnKind::Date, 0}, true},
        {WorkstationField, text(255)},
        {UserField, text(255)},
        {ActionField, text(255), true},
        {MediumField, text(50)},
        {IdentifierField, text(255)},
        {SizeField, integer, true},
        {HashField, text(64), true},
        {ImageField, {ColumnKind::LongBinary, 0}},
    };
}

// Every column but the image, in the order versionOf reads them.
QString entryColumns(const SqlDialect& dialect) {
    // Positions 0 to 11 of this list are the indices versionOf reads, so a column added or moved
    // here must be matched there.
    return dialect.quotedList({VersionField, TableField, FieldField, RecordField, TimeField,
                               WorkstationField, UserField, ActionField, MediumField,
                               IdentifierField, SizeField, HashField});
}

// Times are kept in UTC; an engine that hands back a time without its zone gives UTC.
QDateTime timeOf(const QVariant& value) {
    QDateTime time;
    if (value.typeId() == QMetaType::QDateTime) {
        time = value.toDateTime();
    } else {
        // Some engines hand back the time as text rather than as a QDateTime, so it is parsed as
        // ISO with milliseconds.
        QString text = value.toString();
        time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid())
            time = QDateTime::fromString(text.replace(QLatin1Char(' '), QLatin1Char('T')),
                                         Qt::ISODateWithMs);
    }
    // A time without a zone keeps its clock reading and is only relabelled as UTC. Converting it
    // from local time would shift it by the machine's offset.
    if (time.timeSpec() == Qt::LocalTime)
        return QDateTime(time.date(), time.time(), Qt::UTC);
    // Times that carry UTC or an offset are converted to UTC.
    return time.toUTC();
}

// Expects a query whose columns come in the order of entryColumns; the image column is never read
// here.
ImageVersion versionOf(const QSqlQuery& query) {
    ImageVersion entry;
    entry.version = query.value(0).toLongLong();
    entry.location = {query.value(1).toString(), query.value(2).toString(),
                      query.value(3).toLongLong()};
    entry.stamp = {timeOf(query.value(4)), query.value(5).toString(), query.value(6).toString()};
    entry.change = {query.value(7).toString(), query.value(8).toString(),
                    query.value(9).toString()};
    entry.size = query.value(10).toLongLong();
    entry.sha256 = query.value(11).toString();
    return entry;
}


// Takes the account name of the effective user id on Unix. Otherwise it falls back to USER, then
// USERNAME, and gives an empty name when neither is set.
QString systemUser() {
#ifdef Q_OS_UNIX
    if (const passwd* account = getpwuid(geteuid()); account && account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
#endif
    for (const char* variable : {"USER", "USERNAME"})
        if (QString name = qEnvironmentVariable(variable); !name.isEmpty())
            return name;
    return {};
}

} // namespace

ChangeStamp ChangeStamp::now() {
    return {QDateTime::currentDateTimeUtc(), QSysInfo::machineHostName(), systemUser()};
}

// Medium and identifier are joined by a blank, and either is dropped when empty. For example,
// action "Восстановить" with an empty medium and identifier "версия 12" gives "Восстановить:
// версия 12", and a change with neither detail gives the bare action.
QString describeChange(const ImageChange& change) {
    QStringList details;
    for (const auto& detail : {change.medium, change.identifier})
        if (!detail.isEmpty())
            details << detail;
    if (details.isEmpty())
        return change.action;
    return change.action + QStringLiteral(": ") + details.join(QLatin1Char(' '));
}

void ensureImageHistoryTable(SiteEngine& engine) {
    // An existing table is left untouched, so every write can call this first.
    if (engine.hasTable(ImageHistoryTable))
        return;
    // The record index is added to the definition before createTable and completeTable are given
    // it.
    TableDefinition table = declaredTable(ImageHistoryTable, historyColumns());
    // The entries of one record are looked up by its key.
    table.indexes << TableIndex{
        ImageHistoryTable + QLatin1Char('_') + RecordField, {RecordField}, false};
    engine.createTable(table);
    engine.completeTable(table);
}

qint64 addImageVersion(SiteEngine& engine, const ImageLocation& location, const QByteArray& image,
                       const ImageChange& change, const ChangeStamp& stamp) {
    // The version column is left out so that the engine numbers the entry. The hash covers exactly
    // the stored bytes, and an empty image is stored as a typed null rather than a zero-length
    // blob, with size 0.
    return engine.insertRecord(
        ImageHistoryTable,
        {TableField, FieldField, RecordField, TimeField, WorkstationField, UserField, ActionField,
         MediumField, IdentifierField, SizeField, HashField, ImageField},
        {location.table, location.field, location.recordKey, stamp.time.toUTC(), stamp.workstation,
         stamp.user, change.action, change.medium, change.identifier, qint64(image.size()),
         QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()),
         image.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(image)});
}

qint64 storeImageWithHistory(SiteConnection& data, const ImageLocation& location,
                             const std::optional<QByteArray>& image, const ImageChange& change,
                             const std::optional<QVariant>& expected, const ChangeStamp& stamp) {
    // The table is ensured before the transaction starts, so its creation is not part of the
    // change.
    SiteEngine& engine = data.engineForChange();
    ensureImageHistoryTable(engine);
    SiteTransaction transaction(data);
    // The field's current value is read inside the transaction and before the write; that value is
    // what the entry keeps.
    const QVariant previous = data.readStored(location.table, location.field, location.recordKey);
    if (image)
        data.writeBlob(location.table, location.field, location.recordKey, *image, expected);
    else
        data.clearBlob(location.table, location.field, location.recordKey, expected);
    // An exception from the write or the insert comes before commit, so neither the new image nor
    // the entry is committed.
    const qint64 version = addImageVersion(engine, location, storedBytes(previous), change, stamp);
    transaction.commit();
    return version;
}

qint64 recordImageWrite(SiteConnection& data, const ImageLocation& location,
                        const QByteArray& image, const ImageChange& change,
                        const ChangeStamp& stamp) {
    SiteEngine& engine = data.engineForChange();
    ensureImageHistoryTable(engine);
    SiteTransaction transaction(data);
    // Unlike storeImageWithHistory, the field is neither read nor written: the entry keeps the
    // caller's bytes.
    const qint64 version = addImageVersion(engine, location, image, change, stamp);
    transaction.commit();
    return version;
}

QList<ImageVersion> imageHistory(SiteConnection& data, const ImageLocation& location) {
    data.requireIdle();
    SiteEngine& engine = data.engine();
    // A database that never stored an image has no table and so no entries; the table is not
    // created here.
    if (!engine.hasTable(ImageHistoryTable))
        return {};
    const auto& dialect = engine.dialect();
    // The placeholders are bound as record key, table and field, matching the order of the WHERE
    // terms. Ordering by the growing autonumber puts the oldest entry first.
    QSqlQuery query = engine.query(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ? AND %5 = ? ORDER BY %6")
            .arg(entryColumns(dialect), dialect.quote(ImageHistoryTable),
                 dialect.quote(RecordField), dialect.quote(TableField), dialect.quote(FieldField),
                 dialect.quote(VersionField)),
        {location.recordKey, location.table, location.field});
    QList<ImageVersion> entries;
    while (query.next())
        entries << versionOf(query);
    return entries;
}

std::optional<ImageVersion> findImageVersion(SiteConnection& data, qint64 version) {
    data.requireIdle();
    SiteEngine& engine = data.engine();
    if (!engine.hasTable(ImageHistoryTable))
        return std::nullopt;
    const auto& dialect = engine.dialect();
    // Looks the entry up by version alone; matching the location is left to the caller.
    QSqlQuery query = engine.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                       .arg(entryColumns(dialect), dialect.quote(ImageHistoryTable),
                                            dialect.quote(VersionField)),
                                   {version});
    if (!query.next())
        return std::nullopt;
    return versionOf(query);
}

QByteArray imageOfVersion(SiteConnection& data, qint64 version) {
    data.requireIdle();
    SiteEngine& engine = data.engine();
    if (engine.hasTable(ImageHistoryTable)) {
        const auto& dialect = engine.dialect();
        // Only the image column is read, not the entry's other fields.
        QSqlQuery query =
            engine.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                             .arg(dialect.quote(ImageField), dialect.quote(ImageHistoryTable),
                                  dialect.quote(VersionField)),
                         {version});
        if (query.next())
            return query.value(0).toByteArray();
    }
    // A missing table and a missing row both end here with the same error.
    raiseAppError(QStringLiteral("Версия %1 не найдена").arg(version));
}

qint64 restoreImageVersion(SiteConnection& data, const ImageLocation& location, qint64 version,
                           const ChangeStamp& stamp) {
    // An unknown version and a version that belongs to another field or record raise the same
    // error.
    const auto entry = findImageVersion(data, version);
    if (!entry || entry->location != location)
        raiseAppError(QStringLiteral("Версия %1 не найдена").arg(version));
    const QByteArray image = imageOfVersion(data, version);
    // The identifier "версия N" makes describeChange give "Восстановить: версия N". No expected
    // value is passed, so the field is overwritten whatever it holds.
    const ImageChange change{
        QStringLiteral("Восстановить"), {}, QStringLiteral("версия %1").arg(version)};
    // An entry of a field that held nothing restores nothing: the field is cleared.
    return storeImageWithHistory(data, location,
                                 image.isEmpty() ? std::nullopt : std::optional<QByteArray>(image),
                                 change, std::nullopt, stamp);
}

} // namespace tkm
