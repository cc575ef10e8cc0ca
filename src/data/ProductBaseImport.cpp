#include "data/ProductBaseImport.h"

#include "data/ColumnValue.h"
#include "data/DataErrors.h"
#include "data/HexImage.h"
#include "data/ImageHistory.h"
#include "data/ProductBaseSource.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"

#include <QHash>
#include <QSqlQuery>

#include <span>

namespace tkm {

namespace {

constexpr int RowsBetweenIdleCalls = 64;
const QString SitesTable = QStringLiteral("Configuration");
const QString KeyColumn = QStringLiteral("Key");

// One column of the imported record. A lookup column takes `column` of the lookup table
// `lookup` whose Key matches the site's `code`.
struct ImportedColumn {
    const char* alias = nullptr;
    const char* column = nullptr;
    const char* lookup = nullptr;
    const char* code = nullptr;
    bool asText = false;
};

const ImportedColumn ImportedColumns[] = {
    {"Дата", "date"},
    {"КФ", "confdata"},
    {"Улица", "Street", "Street", "street", true},
    {"Дом", "house", nullptr, nullptr, true},
    {"Подъезд", "podezd", nullptr, nullptr, true},
    {"Примечание", "remarks"},
    {"Заказчик", "Orders", "Zakaz", "ordppl", true},
    {"Организация", "Org", "Org", "org", true},
    {"Менеджер", "Manager", "Manager", "manager", true},
    {"Договор", "dogov"},
    {"Стоимость", "cost"},
    {"Монтажник", "Montaz", "Montaz", "montaz", true},
    {"Дата сдачи объекта", "done_date"},
    {"Гарантия(месяцы)", "garant"},
    {"Дата окончания обслуживания", "end_servis_date"},
    {"Модель", "Model", "Model", "model", true},
    {"Серийный номер", "serial_namber"},
    {"Прошивка", "release"},
};
// The lookup tables in the order the sites are joined with them.
const char* const LookupTables[] = {"Org", "Street", "Zakaz", "Model", "Manager", "Montaz"};
const QString ImageAlias = QStringLiteral("КФ");

QString name(const char* text) {
    return QString::fromUtf8(text);
}

// A value as text, as the old base compared codes and keys and filled text columns.
QVariant asText(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

int requireColumn(const SourceTable& table, const QString& tableName, const QString& column) {
    const int index = table.columnIndex(column);
    if (index < 0)
        raiseAppError(
            QStringLiteral("В таблице %1 базы изделий нет колонки %2").arg(tableName, column));
    return index;
}

struct Lookup {
    int codeColumn = -1; // in the sites table
    QHash<QString, QVariant> texts;
};

// Reads a lookup table whole: Key as text -> the value column. The first row of a key counts.
Lookup readLookup(SourceDatabase& base, const QString& table, const QString& valueColumn) {
    auto source = base.table(table);
    const int key = requireColumn(*source, table, KeyColumn);
    const int value = requireColumn(*source, table, valueColumn);
    Lookup lookup;
    QVariantList row;
    while (source->next(row)) {
        const QVariant keyText = asText(row[key]);
        if (!keyText.isNull() && !lookup.texts.contains(keyText.toString()))
            lookup.texts.insert(keyText.toString(), row[value]);
    }
    return lookup;
}

// Adds the imported columns "База изделий" lacks; a column the database refuses is skipped.
void addMissingColumns(SiteEngine& engine, const QList<ColumnType>& types) {
    const auto existing = engine.columns(ProductBaseTable);
    auto has = [&](const QString& column) {
        for (const auto& info : existing)
            if (info.name.compare(column, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    qsizetype i = 0;
    for (const auto& column : ImportedColumns) {
        const ColumnType type = types[i++];
        if (has(name(column.alias)))
            continue;
        // A refused column is left to the append, which then names the column it misses.
        engine.attempt([&] {
            engine.addColumn(ProductBaseTable, {name(column.alias), importedColumnType(type)});
        });
    }
}

// The value "КФ" gets for the base's image memo: a hexadecimal image becomes its 8192 bytes at
// once (so the site database never holds, and then frees, the 32768 bytes of its text); any
// other text is kept as the memo's own storage. Counts the images turned into binary ones.
QVariant importedImage(const QVariant& memo, qint64& converted) {
    if (memo.isNull())
        return memo;
    const QByteArray stored = memo.typeId() == QMetaType::QString
                                  ? memoStorageBytes(memo.toString())
                                  : memo.toByteArray();
    const auto image =
        decodeHexImage(std::span(reinterpret_cast<const uint8_t*>(stored.constData()),
                                 static_cast<std::size_t>(stored.size())));
    if (!image)
        return memo.typeId() == QMetaType::QString ? QVariant(stored) : memo;
    ++converted;
    return QByteArray(reinterpret_cast<const char*>(image->data()),
                      static_cast<qsizetype>(image->size()));
}

// Each appended record whose image the import turned from text into bytes gets its first
// history entry: it held no image before, and now holds the one from `basePath`.
void recordImportedImages(SiteEngine& engine, const QString& recordKey, qint64 keysBefore,
                          const QList<qint64>& convertedRows, const QString& basePath) {
    if (convertedRows.isEmpty() || recordKey.isEmpty())
        return;
    const auto& dialect = engine.dialect();
    QList<qint64> keys;
    auto query = engine.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 > ? ORDER BY %1")
                                  .arg(recordKey, dialect.quote(ProductBaseTable)),
                              {keysBefore});
    while (query.next())
        keys << query.value(0).toLongLong();
    ensureImageHistoryTable(engine);
    const ChangeStamp stamp = ChangeStamp::now();
    const ImageChange change{QStringLiteral("Импорт"), {}, basePath};
    for (const qint64 row : convertedRows)
        if (row < keys.size())
            addImageVersion(engine, {ProductBaseTable, ImageAlias, keys[row]}, {}, change, stamp);
}

} // namespace

ColumnType importedColumnType(ColumnType sourceType) {
    switch (sourceType.kind) {
    case ColumnKind::Memo:
        return {ColumnKind::LongBinary, 0};
    case ColumnKind::AutoNumber:
        return {ColumnKind::Integer, 0};
    default:
        return sourceType;
    }
}

QByteArray memoStorageBytes(const QString& text) {
    if (text.isEmpty())
        return QByteArray("", 0); // empty, not null
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        bytes[2 * i] = static_cast<char>(unit & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(unit >> 8);
    }
    return bytes;
}

ImportResult importProductBase(SiteEngine& engine, const QString& basePath,
                               const std::function<void()>& idle) {
    auto base = openSourceDatabase(basePath, idle);

    // Everything the import reads is checked before the site database changes.
    auto sites = base->table(SitesTable);
    QHash<QString, Lookup> lookups;
    for (const char* table : LookupTables) {
        for (const auto& column : ImportedColumns) {
            if (column.lookup && qstrcmp(column.lookup, table) == 0) {
                Lookup lookup = readLookup(*base, name(table), name(column.column));
                lookup.codeColumn = requireColumn(*sites, SitesTable, name(column.code));
                lookups.insert(name(table), lookup);
            }
        }
    }
    QList<int> sourceColumns;
    QList<ColumnType> types;
    for (const auto& column : ImportedColumns) {
        if (column.lookup) {
            sourceColumns << -1;
            types << ColumnType{ColumnKind::Text, 255};
            continue;
        }
        const int index = requireColumn(*sites, SitesTable, name(column.column));
        sourceColumns << index;
        types << (column.asText ? ColumnType{ColumnKind::Text, 255} : sites->columns()[index].type);
    }

    ImportResult result;
    const auto& dialect = engine.dialect();
    const QString recordKey = engine.recordKey(ProductBaseTable);
    engine.inOwnTransaction(true, [&] {
        addMissingColumns(engine, types);
        // Records the import appends get keys after this one, in the order they are appended.
        const qint64 keysBefore =
            recordKey.isEmpty()
                ? 0
                : engine
                      .queryValue(QStringLiteral("SELECT MAX(%1) FROM %2")
                                      .arg(recordKey, dialect.quote(ProductBaseTable)))
                      .toLongLong();
        QList<qint64> convertedRows; // positions among the appended records

        QStringList names, marks;
        for (const auto& column : ImportedColumns) {
            names << dialect.quote(name(column.alias));
            marks << QStringLiteral("?");
        }
        QSqlQuery insert(engine.database());
        if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(dialect.quote(ProductBaseTable), names.join(QLatin1Char(',')),
                                     marks.join(QLatin1Char(',')))))
            raiseDatabaseError(insert);

        QVariantList row;
        while (sites->next(row)) {
            int i = 0;
            for (const auto& column : ImportedColumns) {
                QVariant value;
                if (column.lookup) {
                    const Lookup& lookup = lookups[name(column.lookup)];
                    const QVariant code = asText(row[lookup.codeColumn]);
                    if (!code.isNull())
                        value = lookup.texts.value(code.toString());
                    if (!value.isNull())
                        value = asText(value);
                } else {
                    value = row[sourceColumns[i]];
                    if (column.asText)
                        value = asText(value);
                    else if (name(column.alias) == ImageAlias) {
                        const qint64 before = result.converted;
                        value = importedImage(value, result.converted);
                        if (result.converted != before)
                            convertedRows << result.appended;
                    }
                }
                // An empty image stays empty, not null.
                if (!value.isNull() && value.typeId() == QMetaType::QByteArray &&
                    value.toByteArray().isNull())
                    value = QByteArray("", 0);
                insert.bindValue(i++, value);
            }
            if (!insert.exec())
                raiseDatabaseError(insert);
            if (++result.appended % RowsBetweenIdleCalls == 0 && idle)
                idle();
        }
        insert.finish();
        recordImportedImages(engine, recordKey, keysBefore, convertedRows, basePath);
        // Images copied earlier as text, if any, are turned into binary images as well.
        result.converted += convertHexImages(engine, ProductBaseTable, idle, basePath);
    });
    return result;
}

ImportResult importProductBase(SiteConnection& data, const QString& basePath,
                               const std::function<void()>& idle) {
    return importProductBase(data.engineForChange(), basePath, idle);
}

qint64 convertHexImages(SiteEngine& engine, const QString& table, const std::function<void()>& idle,
                        const QString& source) {
    const auto& dialect = engine.dialect();
    QString field;
    for (const auto& info : engine.columns(table))
        if (info.type.kind == ColumnKind::LongBinary)
            field = info.name;
    if (field.isEmpty())
        return 0;
    const QString quotedField = dialect.quote(field);
    const QString quotedTable = dialect.quote(table);

    const QString key = engine.recordKey(table);
    if (key.isEmpty())
        return 0;

    // Only the lengths are read to pick the candidates; the engine need not load the images.
    QList<qint64> candidates;
    {
        auto query = engine.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                      .arg(key, quotedTable, dialect.storedByteLength(quotedField))
                                      .arg(HexImageBytes));
        while (query.next())
            candidates << query.value(0).toLongLong();
    }

    if (!candidates.isEmpty())
        ensureImageHistoryTable(engine);
    const ChangeStamp stamp = ChangeStamp::now();
    const ImageChange change{QStringLiteral("Импорт"), {}, source};
    QSqlQuery read(engine.database());
    if (!read.prepare(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(quotedField, quotedTable, key)))
        raiseDatabaseError(read);
    const QString write =
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(quotedTable, quotedField, key);
    qint64 converted = 0;
    for (const qint64 rowid : candidates) {
        read.bindValue(0, rowid);
        if (!read.exec())
            raiseDatabaseError(read);
        if (!read.next())
            continue;
        const QByteArray stored = storedBytes(read.value(0));
        read.finish();
        const auto image =
            decodeHexImage(std::span(reinterpret_cast<const uint8_t*>(stored.constData()),
                                     static_cast<std::size_t>(stored.size())));
        if (!image)
            continue;
        // The hexadecimal text the record held is kept in its history.
        addImageVersion(engine, {table, field, rowid}, stored, change, stamp);
        engine.execute(write, {QByteArray(reinterpret_cast<const char*>(image->data()),
                                          static_cast<qsizetype>(image->size())),
                               rowid});
        if (++converted % RowsBetweenIdleCalls == 0 && idle)
            idle();
    }
    return converted;
}

} // namespace tkm
