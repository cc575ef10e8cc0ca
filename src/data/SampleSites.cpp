/*
 * Appends a fixed set of demonstration sites to the product base, one bound INSERT per site
 * through the caller's connection and dialect. Most images are byte arrays built by the image
 * factory. One is a raw memory image filled with 0xFF, and the last site gets a null image.
 */
#include "data/SampleSites.h"

#include "data/Schema.h"
#include "data/SqlDialect.h"

#include "image/ImageFactory.h"

#include <QByteArray>
#include <QVariant>

namespace tkm {

namespace {

// The texts are UTF-8 literals converted when inserted. An empty literal is stored as an empty
// string, not as null.
struct SampleSite {
    const char* street;
    const char* house;
    const char* entrance;
    const char* model;
    const char* firmware;
    const char* remark;
    QVariant image; // null: the record holds no configuration yet
};

// Size of the DS1977 sample image in bytes, as the site's remark also states.
constexpr int Ds1977ImageSize = 32704;

// Fills eight columns whose order must match the bound values below. Every sample gets the same
// date, and the record-number column is not given a value.
void insertSite(const QSqlDatabase& db, const SqlDialect& dialect, const SampleSite& site) {
    const QStringList columns{QStringLiteral("Дата"),     QStringLiteral("КФ"),
                              QStringLiteral("Улица"),    QStringLiteral("Дом"),
                              QStringLiteral("Подъезд"),  QStringLiteral("Модель"),
                              QStringLiteral("Прошивка"), QStringLiteral("Примечание")};
    QStringList quoted;
    // The table name and every column name are quoted through the dialect.
    for (const auto& column : columns)
        quoted << dialect.quote(column);
    const QString statement =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(dialect.quote(ProductBaseTable), quoted.join(QLatin1Char(',')));
    runStatement(db, statement,
                 {QStringLiteral("2024-03-01"), site.image, QString::fromUtf8(site.street),
                  QString::fromUtf8(site.house), QString::fromUtf8(site.entrance),
                  QString::fromUtf8(site.model), QString::fromUtf8(site.firmware),
                  QString::fromUtf8(site.remark)});
}

} // namespace

void insertSampleSites(const QSqlDatabase& db, const SqlDialect& dialect) {
    // Copies an image's bytes into a QByteArray inside a QVariant, so that it binds as a blob.
    const auto bytes = [](const ByteImage& image) {
        return QVariant(
            QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())));
    };
    const SampleSite sites[] = {
        {"Садовая", "12", "1", "KBX", "", "Контроллер двери KBX", bytes(newKbxImage())},
        {"Лесная", "3", "2", "MK510", "HA510", "Панель вызова MK510",
         bytes(newCallPanelImage(1, "HA510"))},
        {"Лесная", "5", "1", "MK610", "HU310", "Панель вызова MK610",
         bytes(newCallPanelImage(2, "HU310"))},
        {"Полевая", "8", "3", "MK620", "HU420", "Панель вызова MK620",
         bytes(newCallPanelImage(3, "HU420"))},
        {"Речная", "21", "1", "MK513", "HU333", "Панель вызова MK513, сквозная нумерация",
         bytes(newCallPanelImage(4, "HU333"))},
        {"Заводская", "1", "4", "KS700", "", "Панель KS700 на 100 квартир", bytes(newKs700Image())},
        {"Садовая", "14", "2", "DS1977", "", "Образ памяти DS1977 (32704 байт)",
         QByteArray(Ds1977ImageSize, char(0xFF))},
        {"Новая", "7", "1", "", "", "Новый объект, конфигурация ещё не записана", QVariant()},
    };
    // Sites are inserted in array order, one statement each.
    for (const auto& site : sites)
        insertSite(db, dialect, site);
}

} // namespace tkm
