#include "data/SiteImages.h"

#include "data/DataErrors.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace tkm {

namespace {

// The SELECT list of a site: the record key, "№", the address columns and the image. Columns
// the table lacks (a user may drop any of them) are read as null.
QString siteSelect(SiteConnection& data) {
    QSet<QString> present;
    for (const auto& column : tableColumns(data.database(), ProductBaseTable))
        present.insert(column.name);
    const auto& dialect = data.dialect();
    auto column = [&](const QString& name) {
        return present.contains(name) ? dialect.quote(name) : QStringLiteral("NULL");
    };
    QStringList list{QStringLiteral("rowid"), column(RecordNoField)};
    for (const auto& name : siteAddressColumns())
        list << column(name);
    list << column(SiteImageField);
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(list.join(QLatin1String(", ")), dialect.quote(ProductBaseTable));
}

SiteImage siteOf(const QSqlQuery& query, int addressColumns) {
    SiteImage site;
    site.recordKey = query.value(0).toLongLong();
    site.number = query.value(1);
    for (int i = 0; i < addressColumns; ++i)
        site.address << query.value(2 + i).toString();
    const QVariant image = query.value(2 + addressColumns);
    site.image =
        image.typeId() == QMetaType::QString ? image.toString().toUtf8() : image.toByteArray();
    return site;
}

std::optional<SiteImage> findSite(SiteConnection& data, const QString& condition, qint64 value) {
    data.requireIdle();
    QSqlQuery query(data.database());
    query.setForwardOnly(true);
    if (!query.prepare(siteSelect(data) + QStringLiteral(" WHERE ") + condition))
        raiseDatabaseError(query);
    query.addBindValue(value);
    if (!query.exec())
        raiseDatabaseError(query);
    if (!query.next())
        return std::nullopt;
    return siteOf(query, int(siteAddressColumns().size()));
}

} // namespace

QStringList siteAddressColumns() {
    return {QStringLiteral("Улица"), QStringLiteral("Дом"), QStringLiteral("Подъезд")};
}

ImageLocation siteImageLocation(qint64 recordKey) {
    return {ProductBaseTable, SiteImageField, recordKey};
}

void forEachSiteImage(SiteConnection& data, const std::function<bool(const SiteImage&)>& visit) {
    data.requireIdle();
    QSqlQuery query(data.database());
    // Forward only: the engine hands out one record at a time and nothing is cached.
    query.setForwardOnly(true);
    if (!query.exec(siteSelect(data) + QStringLiteral(" ORDER BY rowid")))
        raiseDatabaseError(query);
    const int addressColumns = int(siteAddressColumns().size());
    while (query.next())
        if (!visit(siteOf(query, addressColumns)))
            break;
    if (query.lastError().isValid())
        raiseDatabaseError(query);
}

std::optional<SiteImage> findSiteByNumber(SiteConnection& data, qint64 number) {
    const QString field = data.dialect().quote(RecordNoField);
    bool hasNumber = false;
    for (const auto& column : tableColumns(data.database(), ProductBaseTable))
        hasNumber = hasNumber || column.name == RecordNoField;
    if (!hasNumber)
        return std::nullopt;
    return findSite(data, field + QStringLiteral(" = ? ORDER BY rowid LIMIT 1"), number);
}

std::optional<SiteImage> findSiteByKey(SiteConnection& data, qint64 recordKey) {
    return findSite(data, QStringLiteral("rowid = ?"), recordKey);
}

} // namespace tkm
