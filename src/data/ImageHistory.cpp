#include "data/ImageHistory.h"

#include "data/DataErrors.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SqlDialect.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace tkm {

namespace {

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
    return dialect.quotedList({VersionField, TableField, FieldField, RecordField, TimeField,
                               WorkstationField, UserField, ActionField, MediumField,
                               IdentifierField, SizeField, HashField});
}

QDateTime timeOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toUTC();
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toUTC();
}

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

QString systemUser() {
#ifdef Q_OS_UNIX
    if (const passwd* account = getpwuid(geteuid()); account && account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
#endif
    for (const char* variable : {"USER", "USERNAME"})
        if (const QString name = qEnvironmentVariable(variable); !name.isEmpty())
            return name;
    return {};
}

QSqlQuery prepared(const QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        raiseDatabaseError(query);
    return query;
}

void execute(QSqlQuery& query) {
    if (!query.exec())
        raiseDatabaseError(query);
}

} // namespace

ChangeStamp ChangeStamp::now() {
    return {QDateTime::currentDateTimeUtc(), QSysInfo::machineHostName(), systemUser()};
}

QString describeChange(const ImageChange& change) {
    QStringList details;
    for (const auto& detail : {change.medium, change.identifier})
        if (!detail.isEmpty())
            details << detail;
    if (details.isEmpty())
        return change.action;
    return change.action + QStringLiteral(": ") + details.join(QLatin1Char(' '));
}

void ensureImageHistoryTable(const QSqlDatabase& db, const SqlDialect& dialect) {
    if (tableNames(db).contains(ImageHistoryTable))
        return;
    runStatement(db, dialect.createTable(ImageHistoryTable, historyColumns()));
    // The entries of one record are looked up by its key.
    runStatement(db, dialect.createIndex(ImageHistoryTable + QLatin1Char('_') + RecordField,
                                         ImageHistoryTable, RecordField));
}

qint64 addImageVersion(const QSqlDatabase& db, const SqlDialect& dialect,
                       const ImageLocation& location, const QByteArray& image,
                       const ImageChange& change, const ChangeStamp& stamp) {
    const QStringList columns{TableField,       FieldField, RecordField, TimeField,
                              WorkstationField, UserField,  ActionField, MediumField,
                              IdentifierField,  SizeField,  HashField,   ImageField};
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert =
        prepared(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(dialect.quote(ImageHistoryTable), dialect.quotedList(columns),
                              marks.join(QLatin1Char(','))));
    const QVariantList values{
        location.table,
        location.field,
        location.recordKey,
        stamp.time.toUTC(),
        stamp.workstation,
        stamp.user,
        change.action,
        change.medium,
        change.identifier,
        qint64(image.size()),
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()),
        image.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(image),
    };
    for (const auto& value : values)
        insert.addBindValue(value);
    execute(insert);
    const QVariant id = insert.lastInsertId();
    if (id.isValid())
        return id.toLongLong();
    // An engine that does not report the key: the newest entry of this record is this one,
    // as the transaction holds the record.
    QSqlQuery newest =
        prepared(db, QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 = ?")
                         .arg(dialect.quote(VersionField), dialect.quote(ImageHistoryTable),
                              dialect.quote(RecordField)));
    newest.addBindValue(location.recordKey);
    execute(newest);
    return newest.next() ? newest.value(0).toLongLong() : 0;
}

qint64 storeImageWithHistory(SiteConnection& data, const ImageLocation& location,
                             const QByteArray& image, const ImageChange& change,
                             const ChangeStamp& stamp) {
    data.requireIdle();
    ensureImageHistoryTable(data.database(), data.dialect());
    qint64 version = 0;
    runInTransaction(data.database(), [&] {
        const QByteArray previous =
            data.readBlob(location.table, location.field, location.recordKey);
        version =
            addImageVersion(data.database(), data.dialect(), location, previous, change, stamp);
        if (image.isNull())
            data.clearBlob(location.table, location.field, location.recordKey);
        else
            data.writeBlob(location.table, location.field, location.recordKey, image);
    });
    return version;
}

qint64 recordImageWrite(SiteConnection& data, const ImageLocation& location,
                        const QByteArray& image, const ImageChange& change,
                        const ChangeStamp& stamp) {
    data.requireIdle();
    ensureImageHistoryTable(data.database(), data.dialect());
    qint64 version = 0;
    runInTransaction(data.database(), [&] {
        version = addImageVersion(data.database(), data.dialect(), location, image, change, stamp);
    });
    return version;
}

QList<ImageVersion> imageHistory(SiteConnection& data, const ImageLocation& location) {
    data.requireIdle();
    const auto& dialect = data.dialect();
    if (!tableNames(data.database()).contains(ImageHistoryTable))
        return {};
    QSqlQuery query =
        prepared(data.database(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ? AND "
                                                 "%5 = ? ORDER BY %6")
                                      .arg(entryColumns(dialect), dialect.quote(ImageHistoryTable),
                                           dialect.quote(RecordField), dialect.quote(TableField),
                                           dialect.quote(FieldField), dialect.quote(VersionField)));
    query.addBindValue(location.recordKey);
    query.addBindValue(location.table);
    query.addBindValue(location.field);
    execute(query);
    QList<ImageVersion> entries;
    while (query.next())
        entries << versionOf(query);
    return entries;
}

std::optional<ImageVersion> findImageVersion(SiteConnection& data, qint64 version) {
    data.requireIdle();
    const auto& dialect = data.dialect();
    if (!tableNames(data.database()).contains(ImageHistoryTable))
        return std::nullopt;
    QSqlQuery query =
        prepared(data.database(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                      .arg(entryColumns(dialect), dialect.quote(ImageHistoryTable),
                                           dialect.quote(VersionField)));
    query.addBindValue(version);
    execute(query);
    if (!query.next())
        return std::nullopt;
    return versionOf(query);
}

QByteArray imageOfVersion(SiteConnection& data, qint64 version) {
    data.requireIdle();
    const auto& dialect = data.dialect();
    if (tableNames(data.database()).contains(ImageHistoryTable)) {
        QSqlQuery query = prepared(data.database(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                                        .arg(dialect.quote(ImageField),
                                                             dialect.quote(ImageHistoryTable),
                                                             dialect.quote(VersionField)));
        query.addBindValue(version);
        execute(query);
        if (query.next())
            return query.value(0).toByteArray();
    }
    raiseAppError(QStringLiteral("Версия %1 не найдена").arg(version));
}

qint64 restoreImageVersion(SiteConnection& data, const ImageLocation& location, qint64 version,
                           const ChangeStamp& stamp) {
    const auto entry = findImageVersion(data, version);
    if (!entry || entry->location != location)
        raiseAppError(QStringLiteral("Версия %1 не найдена").arg(version));
    const QByteArray image = imageOfVersion(data, version);
    const ImageChange change{
        QStringLiteral("Восстановить"), {}, QStringLiteral("версия %1").arg(version)};
    // An entry of a field that held nothing restores nothing: the field is cleared.
    return storeImageWithHistory(data, location, image.isEmpty() ? QByteArray() : image, change,
                                 stamp);
}

} // namespace tkm
