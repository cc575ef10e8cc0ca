/*
 * Builds SQLite product bases in the older product's table layout for tests. writeProductBase
 * first creates Configuration, then one lookup table per code kind holding keys 1 and 2, and then
 * inserts one Configuration row per site inside a single transaction. All rows share fixed values
 * except the image, street, house and model taken from each site. hexImageText supplies a long hex
 * memo for the image column.
 */
#include "ProductBaseFixture.h"

#include "data/Schema.h"
#include "data/SiteDatabase.h"

namespace tkm::test {

void writeProductBase(const QString& path, const std::vector<BaseSite>& sites,
                      const BaseOptions& options) {
    ScopedDatabase base(path, true);
    const auto& db = base.db();
    // SQLite accepts any words as a column type. These keep the older names, while storage follows
    // SQLite's affinity: "CURRENCY REAL" stores reals and "MEMO TEXT" stores text.
    runStatement(db,
                 "CREATE TABLE Configuration (id INTEGER PRIMARY KEY, date DATETIME TEXT, "
                 "confdata MEMO TEXT, street INTEGER, house INTEGER, podezd INTEGER, remarks "
                 "TEXT(255), ordppl INTEGER, org INTEGER, manager INTEGER, dogov TEXT(50), cost "
                 "CURRENCY REAL, montaz INTEGER, done_date DATETIME TEXT, garant INTEGER, "
                 "end_servis_date DATETIME TEXT, model INTEGER, serial_namber TEXT(50), release "
                 "TEXT(50))");
    // Each pair maps a table to its text column. Zakaz's column is Orders, so its lookup texts
    // read "Orders 1" and "Orders 2".
    const std::pair<const char*, const char*> lookups[] = {
        {"Org", "Org"},     {"Street", "Street"},   {"Zakaz", "Orders"},
        {"Model", "Model"}, {"Manager", "Manager"}, {"Montaz", "Montaz"}};
    for (const auto& [table, column] : lookups) {
        const QString name = QString::fromLatin1(table);
        if (name == options.omitTable)
            continue;
        runStatement(db, QStringLiteral("CREATE TABLE %1 (Key INTEGER, %2 TEXT(255))")
                             .arg(name, QString::fromLatin1(column)));
        // Only keys 1 and 2 exist, so a code such as the manager 9 below finds no lookup row.
        for (int key = 1; key <= 2; ++key)
            runStatement(db, QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(name),
                         {key, QStringLiteral("%1 %2").arg(QString::fromLatin1(column)).arg(key)});
    }
    // A single transaction commits all the sites at once rather than once per row.
    runStatement(db, "BEGIN");
    for (const auto& site : sites)
        runStatement(db,
                     "INSERT INTO Configuration (date, confdata, street, house, podezd, remarks, "
                     "ordppl, org, manager, dogov, cost, montaz, done_date, garant, "
                     "end_servis_date, model, serial_namber, release) VALUES ('2004-05-06', ?, ?, "
                     "?, 2, 'remark', 1, 2, 9, 'D-1', 1500.5, 1, '2004-06-01', 24, '2006-06-01', "
                     "?, 'SN-1', '3.1')",
                     {site.image, site.street, site.house, site.model});
    runStatement(db, "COMMIT");
}

QString hexImageText() {
    QString text;
    text.reserve(16384);
    // Byte i is (i * 7) & 0xFF, written as two lower-case digits. For example, i = 37 gives 259 &
    // 255 = 3, which becomes "03".
    for (int i = 0; i < 8192; ++i)
        text += QStringLiteral("%1").arg((i * 7) & 0xFF, 2, 16, QLatin1Char('0'));
    return text;
}

} // namespace tkm::test
