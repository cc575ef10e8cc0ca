/*
 * Reads the sites stored in ProductBaseTable as SiteImage values: record key, number, address
 * parts and image bytes. siteFields finds which of the expected fields the table has now, and
 * siteOf maps row values back through positionOf so an absent field reads as null.
 * forEachSiteImage reads every row through forEachRow and stops visiting once the visitor returns
 * false; findSiteByNumber and findSiteByKey share findSite, which selects one matching row. Each
 * of these checks that the connection is idle before it reads.
 */
#include "data/SiteImages.h"

#include "data/ColumnValue.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"

#include <QSet>
#include <QSqlQuery>

namespace tkm {

namespace {

// The fields of a site that the table has, in the order "№", the address columns, "КФ"; a
// user may drop any of them, and a missing one reads as null.
struct SiteFields {
    QStringList names;     // every field of a site, present or not
    QStringList present;   // those the table has
    QList<int> positionOf; // for each name, its position among `present`, or -1
};

// With "Дом" dropped, present is [№, Улица, Подъезд, КФ] and positionOf is [0, 1, -1, 2, 3]; names
// must match exactly in case.
SiteFields siteFields(SiteEngine& engine) {
    QSet<QString> columns;
    for (const auto& column : engine.columns(ProductBaseTable))
        columns.insert(column.name);
    SiteFields fields;
    fields.names << RecordNoField << siteAddressColumns() << SiteImageField;
    for (const auto& name : fields.names) {
        fields.positionOf << (columns.contains(name) ? int(fields.present.size()) : -1);
        if (columns.contains(name))
            fields.present << name;
    }
    return fields;
}

SiteImage siteOf(qint64 key, const SiteFields& fields, const QVariantList& values) {
    // Index 0 is the number, 1 to n the address columns and n + 1 the image; a missing address
    // part becomes an empty string.
    auto value = [&](int index) {
        const int position = fields.positionOf[index];
        return position < 0 ? QVariant() : values[position];
    };
    SiteImage site;
    site.recordKey = key;
    site.number = value(0);
    const int addressColumns = int(siteAddressColumns().size());
    for (int i = 0; i < addressColumns; ++i)
        site.address << value(1 + i).toString();
    site.image = storedBytes(value(1 + addressColumns));
    return site;
}

std::optional<SiteImage> findSite(SiteConnection& data, const QString& keyCondition,
                                  const QString& condition, qint64 value) {
    data.requireIdle();
    SiteEngine& engine = data.engine();
    const SiteFields fields = siteFields(engine);
    const QString key = engine.recordKey(ProductBaseTable);
    if (key.isEmpty())
        return std::nullopt;
    // For the key search the expression is key + " = ?"; a number search passes its condition
    // whole and keyCondition is unused. Either way the one value is bound.
    const QString where = condition.isEmpty() ? key + keyCondition : condition;
    QStringList select{key};
    for (const auto& name : fields.present)
        select << data.dialect().quote(name);
    // The record key is the first column, so the present fields start at column 1; with equal
    // numbers, ORDER BY key LIMIT 1 picks the lowest record key.
    QSqlQuery query = engine.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                                       .arg(select.join(QLatin1String(", ")),
                                            data.dialect().quote(ProductBaseTable), where, key),
                                   {value});
    if (!query.next())
        return std::nullopt;
    QVariantList values;
    for (int i = 0; i < fields.present.size(); ++i)
        values << query.value(1 + i);
    return siteOf(query.value(0).toLongLong(), fields, values);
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
    SiteEngine& engine = data.engine();
    const SiteFields fields = siteFields(engine);
    // forEachRow cannot be stopped from here: after a false answer the remaining rows are still
    // read but no longer visited.
    bool going = true;
    engine.forEachRow(ProductBaseTable, fields.present,
                      [&](qint64 key, const QVariantList& values) {
                          if (going)
                              going = visit(siteOf(key, fields, values));
                      });
}

std::optional<SiteImage> findSiteByNumber(SiteConnection& data, qint64 number) {
    bool hasNumber = false;
    // The number column is checked first because the condition names it; without it the search
    // gives no site.
    for (const auto& column : data.engine().columns(ProductBaseTable))
        hasNumber = hasNumber || column.name == RecordNoField;
    if (!hasNumber)
        return std::nullopt;
    return findSite(data, {}, data.dialect().quote(RecordNoField) + QStringLiteral(" = ?"), number);
}

std::optional<SiteImage> findSiteByKey(SiteConnection& data, qint64 recordKey) {
    return findSite(data, QStringLiteral(" = ?"), {}, recordKey);
}

} // namespace tkm
