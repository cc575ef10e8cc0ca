#include "SampleSites.h"

#include "Schema.h"
#include "SqlDialect.h"

#include <QByteArray>
#include <QVariant>

namespace tkm {

namespace {

struct SampleSite {
    const char* street;
    const char* house;
    const char* entrance;
    const char* model;
    const char* firmware;
    const char* remark;
    QVariant image; // null: the record holds no configuration yet
};

constexpr int Ds1977ImageSize = 32704;

void insertSite(const QSqlDatabase& db, const SqlDialect& dialect, const SampleSite& site) {
    const QStringList columns{QStringLiteral("Дата"),     QStringLiteral("КФ"),
                              QStringLiteral("Улица"),    QStringLiteral("Дом"),
                              QStringLiteral("Подъезд"),  QStringLiteral("Модель"),
                              QStringLiteral("Прошивка"), QStringLiteral("Примечание")};
    QStringList quoted;
    for (const auto& column : columns)
        quoted << dialect.quote(column);
    const QString statement =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(dialect.quote(ProductBaseTable), quoted.join(QLatin1Char(',')));
    RunStatement(db, statement,
                 {QStringLiteral("2024-03-01"), site.image, QString::fromUtf8(site.street),
                  QString::fromUtf8(site.house), QString::fromUtf8(site.entrance),
                  QString::fromUtf8(site.model), QString::fromUtf8(site.firmware),
                  QString::fromUtf8(site.remark)});
}

} // namespace

void InsertSampleSites(const QSqlDatabase& db, const SqlDialect& dialect) {
    const SampleSite sites[] = {
        {"Садовая", "12", "1", "DS1977", "", "Образ памяти DS1977 (32704 байт)",
         QByteArray(Ds1977ImageSize, char(0xFF))},
        {"Лесная", "3", "2", "", "", "Новый объект, конфигурация ещё не записана", QVariant()},
    };
    for (const auto& site : sites)
        insertSite(db, dialect, site);
}

} // namespace tkm
