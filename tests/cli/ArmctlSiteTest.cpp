// armctl keys find and site report on a workspace made by the product's own schema code. The
// PDF is read back by pdftotext and the CSV by Python's csv module, programs nobody here wrote.

#include "checksums/Checksums.h"
#include "data/Schema.h"
#include "data/SiteDatabase.h"
#include "data/Workspace.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/TestImages.h"
#include "image/TextNumbers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tkm {
namespace {

// Status -1 stands for a timeout, a program that failed to start, or a crash; otherwise it is the
// exit code.
struct Result {
    int status = -1;
    QString out, err;
    // Output that is not a JSON object gives an empty object, so later key checks fail rather than
    // crash.
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// Runs the program in `folder`, so relative paths and the default data-link file resolve there. If
// the program does not finish within 60 s, the default Result with status -1 is returned.
Result runProgram(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    // An abnormal exit reports -1 whatever exit code Qt gives.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A touched key's ROM id with a right CRC: family 01, serial number 0000AB123456.
std::string romId() {
    // The family byte comes first and the serial is stored low byte first.
    const uint8_t rom[7] = {0x01, 0x56, 0x34, 0x12, 0xAB, 0x00, 0x00};
    // The text is the CRC over the seven bytes, then bytes 6 down to 1 (00 00 AB 12 34 56 →
    // "0000AB123456"), then the family "01": 16 hex digits in all.
    std::string text = hexText(oneWireCrc(std::span(rom, 7), 0, Crc8), 2);
    for (int i = 6; i >= 1; --i)
        text += hexText(rom[i], 2);
    return text + "01";
}

// `fresh` with the keys table rows (0-based) holding the given keys, and where given, flats.
QByteArray imageWithKeys(const ByteImage& fresh, const std::map<std::size_t, std::string>& keys,
                         const std::map<std::size_t, int>& flats = {}) {
    // Converted to a QByteArray so it can be bound to the blob column.
    const ByteImage stored = test::withKeys(fresh, keys, flats);
    return QByteArray(reinterpret_cast<const char*>(stored.data()), qsizetype(stored.size()));
}

class ArmctlSites : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Builds a fresh workspace in the temporary folder. The five rows inserted below are
        // expected to be sites № 1 to 5, in insert order.
        files = createWorkspace(folder.path(), false);
        ScopedDatabase database(files.databasePath, false);
        auto add = [&](const QVariant& image, const char* street, const char* house,
                       const char* entrance) {
            // Uses bound parameters, so the Cyrillic text and the blobs reach the table unchanged.
            runStatement(database.db(),
                         "INSERT INTO \"База изделий\" (\"КФ\", \"Улица\", \"Дом\", \"Подъезд\") "
                         "VALUES (?, ?, ?, ?)",
                         {image, street, house, entrance});
        };
        // The keys sit at 0-based rows 2 and 0; armctl reports them as rows 3 and 1.
        add(imageWithKeys(newKbxImage(), {{2, "AB123456"}, {0, "0BADCAFE"}}), "Садовая", "12", "1");
        // The key 123456 is at 0-based rows 14 and 699 (reported as rows 15 and 700), and 654321
        // at row 15 (row 16).
        add(imageWithKeys(newCallPanelImage(2, "HU310"),
                          {{14, "123456"}, {15, "654321"}, {699, "123456"}}),
            "Речная", "21", "1");
        // This 32704-byte blob is not a configuration of the expected length: keys find skips it
        // and site report fails with a length error.
        add(QByteArray(32704, char(0xFF)), "Садовая", "14", "2"); // a DS1977 memory
        // A NULL blob is a site with no configuration; site list shows it with size 0 and no
        // model.
        add(QVariant(), "Новая", "7", "1");                       // no configuration yet
        // The only key is the full ROM id, at row 0, and it is given flat 5.
        add(imageWithKeys(newKs700Image(), {{0, romId()}}, {{0, 5}}), "Заводская", "1", "4");
    }

    // Appends --udl with the workspace's data-link file unless `withUdl` is false. Pass false to
    // test the default lookup or commands that take no database.
    Result armctl(QStringList arguments, bool withUdl = true) const {
        if (withUdl)
            arguments << "--udl" << files.udlPath;
        return runProgram(ARMCTL_PATH, arguments, folder.path());
    }
    // path("") is used as the working directory for outside programs.
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    WorkspaceFiles files;
};

TEST_F(ArmctlSites, KeysFindListsEveryLayoutsRowsAsImageInfoDoes) {
    // The typed key is the full lowercase ROM id. Each expected match is a stored key contained in
    // it, which the check on `row` below confirms.
    const QString typed = QString::fromStdString(romId()).toLower();
    const Result r = armctl({"keys", "find", typed, "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject out = r.json();
    EXPECT_EQ(out.keys(), (QStringList{"key", "matches", "skipped"}));
    EXPECT_EQ(out["key"].toString(), typed);
    // One image could not be read: the 32704-byte one. Site 4 has no image and is not counted.
    EXPECT_EQ(out["skipped"].toInt(), 1);

    const QJsonValue null(QJsonValue::Null);
    const struct {
        int record;
        const char* layout;
        QJsonValue model;
        int row;
        QJsonValue flat;
    } expected[] = {
        {1, "kbx", null, 3, null},
        {2, "call-panel", "MK610", 15, 3},
        {2, "call-panel", "MK610", 700, 100},
        {5, "ks700", null, 1, 5},
    };
    const QJsonArray matches = out["matches"].toArray();
    ASSERT_EQ(matches.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const QJsonObject m = matches[i].toObject();
        const auto& e = expected[i];
        SCOPED_TRACE(i);
        // QJsonObject keys come out sorted, so "№" comes after the ASCII names.
        EXPECT_EQ(m.keys(), (QStringList{"flat", "layout", "model", "record", "row", "№"}));
        EXPECT_EQ(m["record"].toInt(), e.record);
        EXPECT_EQ(m["№"].toInt(), e.record);
        EXPECT_EQ(m["layout"].toString(), e.layout);
        // The kbx and ks700 layouts report no model, so their model is JSON null.
        EXPECT_EQ(m["model"], e.model);
        EXPECT_EQ(m["row"].toInt(), e.row);
        EXPECT_EQ(m["flat"], e.flat);

        // The same row of the keys table as armctl image info lists it.
        const QString imageFile = path(QString("site%1.bin").arg(e.record));
        {
            // The scope closes the connection before armctl opens the database.
            ScopedDatabase database(files.databasePath, false);
            QSqlQuery query(database.db());
            query.exec(
                QString("SELECT \"КФ\" FROM \"База изделий\" WHERE rowid = %1").arg(e.record));
            ASSERT_TRUE(query.next());
            QFile file(imageFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(query.value(0).toByteArray());
        }
        const QJsonObject info = armctl({"image", "info", imageFile}, false).json();
        // Rows are 1-based in armctl output and 0-based in the array, so row 700 is at index 699.
        const QJsonObject row = info["keys"].toArray()[e.row - 1].toObject();
        // Uses containment, because a stored key may be only part of the typed ROM id.
        EXPECT_TRUE(QString::fromStdString(romId()).contains(row["Ключ"].toString()));
        // The flat from image info must match the one keys find reported, including null where the
        // layout has none.
        EXPECT_EQ(row["№"], e.flat);
    }
}

TEST_F(ArmctlSites, KeysFindTextUsageAndFailures) {
    // The data-link file of the working folder by default.
    Result r = armctl({"keys", "find", "654321"}, false);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The text form gives one line per match (0-based row 15 shown as "строка 16") and then a
    // summary line.
    EXPECT_EQ(r.out, "№ 2\tРечная, 21, 1\tMK610\tстрока 16\tквартира 3\n"
                     "Ключ 654321: совпадений 1, объектов просмотрено 3, образов не прочитано 1\n");

    // Having no match is still a success.
    r = armctl({"keys", "find", "777777", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.json()["matches"].toArray().isEmpty());

    // Usage errors exit with 2: missing key, an extra argument, an unknown option, and --udl with
    // no value.
    EXPECT_EQ(armctl({"keys", "find"}).status, 2);
    EXPECT_EQ(armctl({"keys", "find", "1", "2"}).status, 2);
    EXPECT_EQ(armctl({"keys", "find", "1", "--xml"}).status, 2);
    EXPECT_EQ(armctl({"keys", "find", "1", "--udl"}, false).status, 2);
    // A missing data-link file is a runtime failure: exit 1 with a message on stderr.
    r = armctl({"keys", "find", "1", "--udl", path("missing.udl")}, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.isEmpty());
}

TEST_F(ArmctlSites, SiteReportPdfHoldsTheFlatsAndKeysOnNumberedPages) {
    const Result r = armctl({"site", "report", "2", "-o", path("card.pdf")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // "-layout" keeps each table row on one line for the regexes below; "-" sends the text to
    // stdout.
    const Result text = runProgram("pdftotext", {"-layout", path("card.pdf"), "-"}, path(""));
    ASSERT_EQ(text.status, 0) << "pdftotext: " << text.err.toStdString();
    for (const char* expected :
         {"Карточка объекта № 2", "Улица:", "Речная", "Подъезд:", "MK610", "HU310",
          "Регистрационный номер", "Квартиры и ключи", "Код вызова квартиры"})
        EXPECT_TRUE(text.out.contains(expected)) << expected;
    // Flat 3 holds two keys, flat 100 one, flats without keys are listed too.
    const QStringList lines = text.out.split('\n');
    auto line = [&](const QString& pattern) {
        return lines.filter(QRegularExpression(pattern)).size();
    };
    // The columns are flat, call code, key. Flat 3 has two keys and so two lines.
    EXPECT_EQ(line(R"(^\s*3\s+3\s+123456\s*$)"), 1);
    EXPECT_EQ(line(R"(^\s*3\s+3\s+654321\s*$)"), 1);
    EXPECT_EQ(line(R"(^\s*100\s+100\s+123456\s*$)"), 1);
    // Flat 4 has no key but is still listed.
    EXPECT_EQ(line(R"(^\s*4\s+4\s*$)"), 1);
    // A hundred flats take more than one page; each page repeats the table's header.
    const auto pages = text.out.count('\f');
    EXPECT_GE(pages, 2);
    EXPECT_EQ(text.out.count("Код вызова квартиры"), pages);
}

TEST_F(ArmctlSites, SiteReportCsvReadByAPlainReader) {
    const Result r = armctl({"site", "report", "2", "--csv", "-o", path("flats.csv")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile file(path("flats.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file starts with a UTF-8 byte order mark.
    EXPECT_TRUE(file.read(3) == "\xEF\xBB\xBF");

    // utf-8-sig strips the mark and newline='' leaves line endings to the csv module. The rows are
    // printed back as JSON.
    const Result read =
        runProgram("python3",
                   {"-c",
                    "import csv, json, sys\n"
                    "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                    "    print(json.dumps(list(csv.reader(f, delimiter=';'))))",
                    path("flats.csv")},
                   path(""));
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(read.out.toUtf8()).array();
    // One header row, one row for each of the 100 flats, and one more because flat 3 has two keys.
    ASSERT_EQ(rows.size(), 1 + 100 + 1);
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"№", "Код вызова квартиры", "Ключ"}));
    // Flat 1 has no key, so its third field is empty.
    EXPECT_EQ(rows[1].toArray(), (QJsonArray{"1", "1", ""}));
    EXPECT_EQ(rows[3].toArray(), (QJsonArray{"3", "3", "123456"}));
    EXPECT_EQ(rows[4].toArray(), (QJsonArray{"3", "3", "654321"}));
    // Row 101 holds flat 100, because flat 3 took two rows.
    EXPECT_EQ(rows[101].toArray(), (QJsonArray{"100", "100", "123456"}));
}

TEST_F(ArmctlSites, SiteReportOfEachLayoutAndItsFailures) {
    Result r = armctl({"site", "report", "1", "-o", path("kbx.pdf")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString kbx = runProgram("pdftotext", {"-layout", path("kbx.pdf"), "-"}, path("")).out;
    EXPECT_TRUE(kbx.contains("Садовая"));
    // The kbx report lists row and key only: 0-based rows 0 and 2 appear as 1 and 3.
    EXPECT_EQ(kbx.split('\n').filter(QRegularExpression(R"(^\s*1\s+0BADCAFE\s*$)")).size(), 1);
    EXPECT_EQ(kbx.split('\n').filter(QRegularExpression(R"(^\s*3\s+AB123456\s*$)")).size(), 1);

    r = armctl({"site", "report", "5", "--csv", "-o", path("ks700.csv")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile ks700(path("ks700.csv"));
    ASSERT_TRUE(ks700.open(QIODevice::ReadOnly));
    // CSV lines end in CRLF. Flat 5 (set at setup) comes first, then the full ROM id.
    EXPECT_TRUE(ks700.readAll().contains(("\r\n5;" + romId() + "\r\n").c_str()));

    const struct {
        QStringList arguments;
        int status;
        const char* message;
    } failures[] = {
        {{"site", "report", "9", "-o", path("x.pdf")}, 1, "no site with № 9"},
        {{"site", "report", "3", "-o", path("x.pdf")}, 1, "Некорректная длина данных КФ = 32704"},
        {{"site", "report", "4", "-o", path("x.pdf")}, 1, "Нет данных о конфигурации"},
        {{"site", "report", "2", "-o", path("no/such/folder/x.pdf")}, 1, "no/such/folder"},
        {{"site", "report", "two", "-o", path("x.pdf")}, 2, "not a site number"},
        {{"site", "report", "2"}, 2, "usage"},
        {{"site", "erase"}, 2, "unknown subcommand"},
    };
    // Each failure must give its exit code and put its message on stderr.
    for (const auto& f : failures) {
        r = armctl(f.arguments);
        EXPECT_EQ(r.status, f.status) << f.message;
        EXPECT_TRUE(r.err.contains(f.message)) << r.err.toStdString();
    }
    // Nothing written, not even a part of a file.
    EXPECT_TRUE(QDir(folder.path()).entryList({"x.pdf*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ArmctlSites, SiteListNamesEachSitesModelAndImageSize) {
    Result r = armctl({"site", "list", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray sites = QJsonDocument::fromJson(r.out.toUtf8()).array();
    const QJsonValue null(QJsonValue::Null);
    const struct {
        const char* street;
        QJsonValue model;
        int size;
    } expected[] = {
        {"Садовая", "KBX", 8192}, {"Речная", "MK610", 8192},    {"Садовая", null, 32704},
        {"Новая", null, 0},       {"Заводская", "KS700", 8192},
    };
    ASSERT_EQ(sites.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < sites.size(); ++i) {
        const QJsonObject site = sites[i].toObject();
        SCOPED_TRACE(i);
        EXPECT_EQ(site.keys(), (QStringList{"model", "size", "Дом", "Подъезд", "Улица", "№"}));
        EXPECT_EQ(site["№"].toInt(), i + 1);
        EXPECT_EQ(site["Улица"].toString(), expected[i].street);
        EXPECT_EQ(site["model"], expected[i].model);
        EXPECT_EQ(site["size"].toInt(), expected[i].size);
    }
    r = armctl({"site", "list"});
    ASSERT_EQ(r.status, 0);
    // The text form shows "-" where a site has no model.
    EXPECT_TRUE(r.out.startsWith("№ 1\tСадовая, 12, 1\tKBX\t8192 байт\n№ 2\tРечная, 21, 1\tMK610"));
    EXPECT_TRUE(r.out.contains("№ 4\tНовая, 7, 1\t-\t0 байт\n"));
}

// get, put, history and restore: what a script backing up and repairing a site does.
TEST_F(ArmctlSites, SiteImagesGoOutAndBackWithTheirHistory) {
    Result r = armctl({"site", "get", "2", path("site2.bin")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile got(path("site2.bin"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    const QByteArray original = got.readAll();
    EXPECT_EQ(original.size(), 8192);

    // Adds a key at 0-based row 20, which image diff reports as row 21.
    const ByteImage before(original.begin(), original.end());
    const QByteArray changed = imageWithKeys(before, {{20, "0A1B2C"}});
    {
        QFile file(path("changed.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(changed);
    }
    // The relative path is resolved against the working folder set by runProgram.
    r = armctl({"site", "put", "2", "changed.bin"}); // relative to the working folder
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = armctl({"site", "get", "2", path("now.bin")});
    ASSERT_EQ(r.status, 0);
    r = armctl({"image", "diff", path("site2.bin"), path("now.bin")}, false);
    EXPECT_EQ(r.out, "Ключи, строка 21: добавлен 0A1B2C\n");

    auto history = [&](const char* site) {
        const Result h = armctl({"site", "history", site, "--json"});
        EXPECT_EQ(h.status, 0) << h.err.toStdString();
        return QJsonDocument::fromJson(h.out.toUtf8()).array();
    };
    QJsonArray versions = history("2");
    ASSERT_EQ(versions.size(), 1);
    // One put makes one history entry.
    const QJsonObject put = versions[0].toObject();
    EXPECT_EQ(put.keys(),
              (QStringList{"action", "sha256", "size", "time", "user", "version", "workstation"}));
    EXPECT_EQ(put["action"].toString(), "Прочитать: Файл " + path("changed.bin"));
    EXPECT_EQ(put["size"].toInt(), 8192);
    // The entry's hash is of `original`, the image the put replaced, not the one it wrote.
    EXPECT_EQ(put["sha256"].toString(),
              QCryptographicHash::hash(original, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(put["workstation"].toString(), QSysInfo::machineHostName());
    EXPECT_FALSE(put["user"].toString().isEmpty());
    // The time must be ISO 8601 with milliseconds, in UTC, and within 10 minutes of now.
    const QDateTime time = QDateTime::fromString(put["time"].toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(time.isValid());
    EXPECT_EQ(time.timeSpec(), Qt::UTC);
    EXPECT_LE(qAbs(time.secsTo(QDateTime::currentDateTimeUtc())), 600);

    // Restoring this version must bring back `original`, the image this entry saved.
    const QString version = QString::number(put["version"].toInteger());
    r = armctl({"site", "restore", "2", version});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = armctl({"site", "get", "2", path("restored.bin")});
    QFile restored(path("restored.bin"));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), original);
    versions = history("2");
    ASSERT_EQ(versions.size(), 2);
    // The restore adds its own entry, which saves `changed`, the image it replaced.
    EXPECT_EQ(versions[1].toObject()["action"].toString(), "Восстановить: версия " + version);
    EXPECT_EQ(versions[1].toObject()["sha256"].toString(),
              QCryptographicHash::hash(changed, QCryptographicHash::Sha256).toHex());
    EXPECT_GT(versions[1].toObject()["version"].toInteger(), put["version"].toInteger());
    r = armctl({"site", "history", "2"});
    // The text form has one line per entry, oldest first.
    EXPECT_EQ(r.out.count('\n'), 2);
    EXPECT_TRUE(r.out.startsWith(version + "\t")) << r.out.toStdString();

    // A site that held no image: its history keeps that it held none.
    r = armctl({"site", "put", "4", path("changed.bin")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    versions = history("4");
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions[0].toObject()["size"].toInt(), 0);
    EXPECT_EQ(versions[0].toObject()["sha256"].toString(),
              QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex());
    // Site 1 was never written, so it has no history.
    EXPECT_TRUE(history("1").isEmpty());

    const struct {
        QStringList arguments;
        int status;
        const char* message;
    } failures[] = {
        {{"site", "get", "9", path("x.bin")}, 1, "no site with № 9"},
        {{"site", "put", "9", path("changed.bin")}, 1, "no site with № 9"},
        {{"site", "history", "9"}, 1, "no site with № 9"},
        {{"site", "restore", "9", version}, 1, "no site with № 9"},
        {{"site", "restore", "1", version}, 1, "не найдена"},
        {{"site", "get", "3", path("x.bin"), "--json"}, 2, "unknown option"},
        {{"site", "get", "2"}, 2, "usage"},
        {{"site", "put", "2", path("missing.bin")}, 2, "cannot read"},
        {{"site", "history", "two"}, 2, "usage"},
        {{"site", "restore", "2", "latest"}, 2, "usage"},
        {{"site", "list", "--csv"}, 2, "unknown option"},
    };
    for (const auto& f : failures) {
        r = armctl(f.arguments);
        EXPECT_EQ(r.status, f.status) << f.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(f.message)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("x.bin")));
    // None of the failed commands added a history entry.
    EXPECT_EQ(history("2").size(), 2) << "failures leave no entries";

    // The sqlite3 shell sees the same entries.
    const Result shell = runProgram(
        "sqlite3",
        {files.databasePath, "SELECT count(*), sum(\"Запись\" = 2) FROM \"__История_КФ\""},
        path(""));
    ASSERT_EQ(shell.status, 0) << "sqlite3: " << shell.err.toStdString();
    // The sqlite3 shell separates columns with '|' by default.
    EXPECT_EQ(shell.out.trimmed(), "3|2");
}

} // namespace
} // namespace tkm
