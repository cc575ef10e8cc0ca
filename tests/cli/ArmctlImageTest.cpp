/*
 * Runs the built armctl program through the shell as a child process, each test in its own
 * temporary folder, and checks its exit status, its standard output (JSON or text), its standard
 * error and which output files it left. Across these tests, status 0 is success, 1 is an image or
 * data the command refuses, and 2 is a usage error or an argument it cannot read. Input images
 * come from the library's own factories, and expected results are computed in this process with
 * the same loadImage, storeImage and buildFirmwareImage, so the command must match the library
 * byte for byte. The tests cover image info, store and diff, firmware image, and a site database
 * that may not be read.
 */
#include "checksums/Checksums.h"
#include "image/Firmware.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/TestImages.h"
#include "image/TextNumbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace tkm {
namespace {

namespace fs = std::filesystem;

// status holds the exit code, or -1 when the command did not exit normally; json gives an empty
// object when stdout is not a JSON object.
struct Result {
    int status;
    std::string out, err;
    QJsonObject json() const {
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }
};

class Armctl : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name go into the folder name, so concurrent runs and
        // different tests never share files; TearDown removes the whole folder.
        dir = fs::temp_directory_path() /
              ("armctl-image-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Returns the full path, ready to be joined into a command line.
    std::string write(const std::string& name, const ByteImage& bytes) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    std::string writeText(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
        return path(name);
    }
    static ByteImage read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file; a file that is missing reads as empty.
        return ByteImage(std::istreambuf_iterator<char>(in), {});
    }
    static std::string slurp(const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    Result run(const std::string& arguments) const {
        const std::string out = path("stdout"), err = path("stderr");
        // stdout and stderr go to fixed files in dir, so each run overwrites what the previous run
        // left there.
        const std::string command =
            std::string(ARMCTL_PATH) + " " + arguments + " >" + out + " 2>" + err;
        const int raw = std::system(command.c_str());
        // A child killed by a signal maps to -1, which matches none of the expected statuses.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    }

    fs::path dir;
};

TEST_F(Armctl, InfoOfTheBundledSample) {
    const Result r = run(std::string("image info ") + SAMPLES_DIR + "/mk513-hu333.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject info = r.json();
    EXPECT_EQ(info["format"].toString(), "call-panel");
    EXPECT_EQ(info["caption"].toString(), "Редактирование параметров MK513 версии HU333");
    EXPECT_EQ(info["ProductCode"].toString(), "MK513");
    EXPECT_EQ(info["ProgramCode"].toString(), "HU333");
    EXPECT_EQ(info["programVersion"].toInt(), 819);
    EXPECT_TRUE(info["readOnly"].toObject()["RegNumber"].toBool());
    EXPECT_FALSE(info["enabled"].toObject()["PanelSoundEnabled"].toBool());
    EXPECT_EQ(info["firstFlatLabel"].toString(), "Начальный сквозной код вызова");
    EXPECT_EQ(info["flats"].toArray().size(), 300);
    EXPECT_EQ(info["flats"].toArray()[0].toObject()["Код вызова квартиры"].toInt(), 101);
    const QJsonArray keys = info["keys"].toArray();
    // keys lists all 2100 rows, empty ones included, while keyCount counts only the 12 rows that
    // hold a key.
    ASSERT_EQ(keys.size(), 2100);
    EXPECT_EQ(keys[0].toObject()["Ключ"].toString(), "1A2B00");
    EXPECT_EQ(keys[0].toObject()["№"].toInt(), 1);
    EXPECT_EQ(info["keyCount"].toInt(), 12);
    EXPECT_TRUE(info["warnings"].toArray().isEmpty());
}

TEST_F(Armctl, InfoOfOtherLayoutsAndItsErrors) {
    ByteImage ks700 = newKs700Image();
    // With byte 24 changed, info still succeeds but reports a format warning, and fields that are
    // not in this layout come out null or absent.
    ks700[24] = 3;
    Result r = run("image info " + write("ks700.bin", ks700));
    ASSERT_EQ(r.status, 0) << r.err;
    QJsonObject info = r.json();
    EXPECT_EQ(info["format"].toString(), "ks700");
    EXPECT_TRUE(info["cxComboBoxIndividualOpenMode"].isNull());
    EXPECT_EQ(info["warnings"].toArray()[0].toObject()["title"].toString(), "Ошибка формата");
    EXPECT_TRUE(info["keys"].toArray()[0].toObject()["№"].isNull());
    EXPECT_FALSE(info["keys"].toArray()[0].toObject().contains("Код вызова квартиры"));

    // An 8192-byte image of zeros is still read, as another format, with a key count of its own.
    r = run("image info " + write("kbx.bin", ByteImage(8192, 0)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.json()["format"].toString(), "kbx");
    EXPECT_EQ(r.json()["keyCount"].toInt(), 1785);
    EXPECT_EQ(r.json()["cxComboBoxKBX_Command"].toInt(), 0);

    // A length the codec does not accept gives status 1, one line on stderr and nothing on stdout;
    // a missing file or a missing argument gives status 2.
    r = run("image info " + write("long.bin", ByteImage(32704, 0)));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Некорректная длина данных КФ = 32704\n");
    EXPECT_EQ(run("image info " + path("missing.bin")).status, 2);
    EXPECT_EQ(run("image info").status, 2);
}

TEST_F(Armctl, StoreAppliesEditsByTheStoresRules) {
    const ByteImage image = newCallPanelImage(1, "HU40_");
    const std::string file = write("panel.bin", image);
    // The keys array must hold every row; an empty object leaves its row as it was, so only row 0
    // changes.
    std::string keys = R"({"Ключ": "ABCDEF"})"; // first of the 1400 key rows
    for (int i = 1; i < 1400; ++i)
        keys += ",{}";
    const std::string edits =
        writeText("edits.json",
                  R"({"LockTime": 7, "CommonOpenCode": "0815", "caption": "ignored", "keys": [)" +
                      keys + "]}");
    Result r = run("image store " + file + " " + edits + " -o " + path("out.bin"));
    ASSERT_EQ(r.status, 0) << r.err;

    // The expected image has the same edits applied in this process; "caption" is left out of it,
    // since info-only fields are not stored.
    auto expected = loadImage(image, 0);
    auto& edit = std::get<CallPanelEdit>(expected.edit);
    edit.settings.lockTime = 7;
    edit.settings.commonOpenCode = "0815";
    edit.keys[0].key = "ABCDEF";
    EXPECT_EQ(read(path("out.bin")), storeImage(image, expected));

    // A refused store says why and where, and writes nothing.
    const std::string bad = writeText("bad.json", R"({"ConciergeNumber": 70000})");
    r = run("image store " + file + " " + bad + " -o " + path("never.bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Range check error (at control ConciergeNumber)\n");
    EXPECT_FALSE(fs::exists(path("never.bin")));

    ByteImage badGroup = image;
    // Byte 31 is recomputed with recordChecksum, so the record's checksum is still right and only
    // the changed byte 3 makes store refuse the image.
    badGroup[3] = 0x13;
    badGroup[31] = recordChecksum(badGroup.data());
    r = run("image store " + write("group.bin", badGroup) + " " + writeText("none.json", "{}") +
            " -o " + path("never.bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Введите корректный серийный номер\n");
    EXPECT_FALSE(fs::exists(path("never.bin")));

    // Each of these is a usage error: a JSON array instead of an object, text where a number is
    // wanted, a missing edits file, --force given to store, no -o, and an unknown subcommand. Each
    // must give status 2 and exactly one line of error.
    for (const std::string& arguments :
         {"image store " + file + " " + writeText("x.json", "[1]") + " -o " + path("never.bin"),
          "image store " + file + " " + writeText("y.json", "{\"Loudness\": \"loud\"}") + " -o " +
              path("never.bin"),
          "image store " + file + " " + path("absent.json") + " -o " + path("never.bin"),
          "image store " + file + " " + edits + " -o " + path("never.bin") + " --force",
          "image store " + file + " " + edits, std::string("image frobnicate")}) {
        r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(fs::exists(path("never.bin")));
}

// A whole table of `rows` rows as JSON, `row` (from 0) holding `cell`, the others empty.
std::string tableJson(std::size_t rows, std::size_t row, const std::string& cell) {
    std::string json = "[";
    for (std::size_t i = 0; i < rows; ++i)
        json += std::string(i ? "," : "") + (i == row ? "{" + cell + "}" : "{}");
    return json + "]";
}

TEST_F(Armctl, StoreRefusesEveryValueTheImageWouldHoldOtherwise) {
    const ByteImage mk510 = newCallPanelImage(1, "HU40_");
    const ByteImage mk610 = newCallPanelImage(2, "HU40_");
    // No registration group yet: the number may be typed in.
    ByteImage unregistered = mk510;
    // Byte 3 is cleared and the record's checksum is rewritten, so the image stays valid and
    // RegNumber may be edited.
    unregistered[3] = 0x00;
    unregistered[31] = recordChecksum(unregistered.data());
    const ByteImage kbx = newKbxImage();
    const ByteImage ks700 = newKs700Image();
    const std::size_t mk510Flats = 200, mk510Keys = 1400, mk610Flats = 100;
    const struct {
        const char* name;
        const ByteImage& image;
        std::string edits;
        // A non-empty where must end the error line as "(at where)", and in that case nothing is
        // written.
        const char* where; // empty: stored as given
    } cases[] = {
        {"concierge beyond two bytes", mk510, R"({"ConciergeNumber": 65536})",
         "control ConciergeNumber"},
        {"dispatcher beyond two bytes", mk510, R"({"DispatcherNumber": 65536})",
         "control DispatcherNumber"},
        {"first flat at the end of int", mk510, R"({"FirstFlat": 2147483647})",
         "control FirstFlat"},
        {"five digits of a four-digit code", mk510, R"({"CommonOpenCode": "12345"})",
         "control CommonOpenCode"},
        {"a registration number too long", unregistered, R"({"RegNumber": "1011234567"})",
         "control RegNumber"},
        {"another model's registration number", unregistered, R"({"RegNumber": "201123456"})",
         "control RegNumber"},
        {"a registration number", unregistered, R"({"RegNumber": "107abcdef"})", ""},
        {"a lock time the panel keeps as it was", mk510, R"({"LockTime": 12})", "control LockTime"},
        {"five digits of PF010 on an MK510", mk510,
         R"({"flats": )" + tableJson(mk510Flats, 3, R"("PF010": "99999")") + "}", "flats[3].PF010"},
        {"a key that reads back as a free slot", mk510,
         R"({"keys": )" + tableJson(mk510Keys, 0, R"("Ключ": "FFFFFFFFFFFFFFFF")") + "}",
         "keys[0].Ключ"},
        {"a KBX key that reads back as a free slot", kbx,
         R"({"keys": )" + tableJson(1785, 5, R"("Ключ": "FFFFFFFF")") + "}", "keys[5].Ключ"},
        {"a KBX lock time beyond a byte", kbx, R"({"cxSpinEditTime": 256})",
         "control cxSpinEditTime"},
        {"five digits of a four-digit password", ks700, R"({"cxMaskEditPassword0": "12345"})",
         "control cxMaskEditPassword0"},
        {"a password that is no number", ks700, R"({"cxMaskEditPassword1": "12a4"})",
         "control cxMaskEditPassword1"},
        // Only the case of letters and leading zeros may differ.
        {"leading zeros dropped", mk510, R"({"CommonOpenCode": "42", "ConciergeNumber": 65535})",
         ""},
        {"five digits of PF010 on an MK610", mk610,
         R"({"flats": )" + tableJson(mk610Flats, 0, R"("PF010": "abcde")") + "}", ""},
        {"a key in lower case", mk510,
         R"({"keys": )" + tableJson(mk510Keys, 0, R"("Ключ": "0a1b2c")") + "}", ""},
        {"a KBX password of fewer digits", kbx, R"({"cxMaskEditPass": "abc"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is removed before each case, so a file left over from an earlier case cannot
        // pass the exists check.
        fs::remove(path("out.bin"));
        const Result r = run("image store " + write("in.bin", c.image) + " " +
                             writeText("edits.json", c.edits) + " -o " + path("out.bin"));
        if (std::string(c.where).empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(fs::exists(path("out.bin")));
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.ends_with(std::string("(at ") + c.where + ")\n")) << r.err;
        EXPECT_FALSE(fs::exists(path("out.bin")));
    }
}

TEST_F(Armctl, ASiteDatabaseThatMayNotBeReadSaysSo) {
    ASSERT_EQ(run("db init " + path("ws")).status, 0);
    // With no permissions on the database file, import must fail when it opens the database and
    // name that file.
    fs::permissions(path("ws/ZemkoARM.sqlite"), fs::perms::none);
    // The superuser reads everything: the command runs as an ordinary user then.
    std::string as;
    // The superuser can read the file anyway, so the command runs as nobody through runuser; the
    // test is skipped when that user cannot be used.
    if (::geteuid() == 0) {
        if (std::system("command -v runuser >/dev/null") != 0)
            GTEST_SKIP() << "no runuser to drop the superuser's rights";
        as = "runuser -u nobody -- ";
        // A build in a folder only the superuser may enter cannot be run as anyone else.
        if (std::system(
                (as + "test -x " + ARMCTL_PATH + " -a -r " + path("ws/ZemkoARM.udl")).c_str()) != 0)
            GTEST_SKIP() << "armctl or the workspace cannot be reached as an ordinary user";
    }
    // The command runs inside ws, so import works on the workspace created there by db init.
    const std::string command = "cd " + path("ws") + " && " + as + ARMCTL_PATH +
                                " import base.ptr >" + path("stdout") + " 2>" + path("stderr");
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_TRUE(slurp(path("stderr"))
                    .starts_with("armctl: Нет доступа к файлу базы данных \"" +
                                 path("ws/ZemkoARM.sqlite") + "\""))
        << slurp(path("stderr"));
}

TEST_F(Armctl, FirmwareImageForASite) {
    const ByteImage site = newCallPanelImage(4, "HU333");
    const std::string siteFile = write("site.bin", site);
    const std::string firmware = write("fw.bin", test::makeFirmwareFile("HU33", "HU331"));
    Result r = run("firmware image " + firmware + " --site " + siteFile + " -o " + path("ds.bin") +
                   " --site-out " + path("new-site.bin"));
    ASSERT_EQ(r.status, 0) << r.err;

    // The expected firmware image is computed in this process: the file is read, unscrambled and
    // combined with the site image.
    FirmwareFile unscrambled = readFirmwareFile(read(firmware));
    unscrambleFirmware(unscrambled);
    EXPECT_EQ(read(path("ds.bin")), buildFirmwareImage(unscrambled, site));
    r = run("image info " + path("new-site.bin"));
    // The new site image takes its program code from the firmware file.
    EXPECT_EQ(r.json()["ProgramCode"].toString(), "HU331");

    r = run("firmware image " + firmware + " --site " + siteFile + " -o " + path("ds2.bin") +
            " --site-out " + path("unchanged.bin") + " --no-config-change");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(path("ds2.bin")));
    EXPECT_FALSE(fs::exists(path("unchanged.bin")));

    const std::string other = write("fw40.bin", test::makeFirmwareFile("HU40", "HU40_"));
    // A firmware file for another kind of device is refused with status 1; a file one byte short
    // gives a read error; neither leaves an output file.
    r = run("firmware image " + other + " --site " + siteFile + " -o " + path("no.bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Прошивка не подходит к этому типу устройств\n");
    ByteImage shortFile = read(firmware);
    shortFile.pop_back();
    r = run("firmware image " + write("short.bin", shortFile) + " --site " + siteFile + " -o " +
            path("no.bin"));
    EXPECT_EQ(r.err, "Ошибка чтения файла\n");
    EXPECT_FALSE(fs::exists(path("no.bin")));

    // A program code the editor does not know: the site's image would no longer open in it.
    const std::string unknown = write("fw3ff.bin", test::makeFirmwareFile("HU33", "HU3FF"));
    // An unknown program code is refused unless --no-config-change keeps the site as it was or
    // --force writes it anyway. A site forced this way cannot be read by image info afterwards.
    r = run("firmware image " + unknown + " --site " + siteFile + " -o " + path("no.bin") +
            " --site-out " + path("no-site.bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Код программы новой прошивки HU3FF неизвестен редактору"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(path("no.bin")));
    EXPECT_FALSE(fs::exists(path("no-site.bin")));
    // Without the configuration change the site keeps a code the editor knows.
    EXPECT_EQ(run("firmware image " + unknown + " --site " + siteFile + " -o " + path("kept.bin") +
                  " --no-config-change")
                  .status,
              0);
    r = run("firmware image " + unknown + " --site " + siteFile + " -o " + path("forced.bin") +
            " --site-out " + path("forced-site.bin") + " --force");
    EXPECT_EQ(r.status, 0) << r.err;
    r = run("image info " + path("forced-site.bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Неизвестный идентификатор кода программы HU3FF\n");

    // A missing --site, a firmware file that does not exist and an unknown option all give status
    // 2.
    EXPECT_EQ(run("firmware image " + firmware + " -o " + path("no.bin")).status, 2);
    EXPECT_EQ(run("firmware image " + path("absent.bin") + " --site " + siteFile + " -o " +
                  path("no.bin"))
                  .status,
              2);
    EXPECT_EQ(run("firmware image " + firmware + " --site " + siteFile + " -o x --turbo").status,
              2);
}

// Every value of image diff's JSON is the value image info shows for that control or cell.
TEST_F(Armctl, DiffListsChangesWithTheValuesImageInfoShows) {
    // changes is how many entries the diff must list for this pair.
    struct Pair {
        const char* name;
        ByteImage before;
        std::function<void(EditorContents&)> change;
        std::size_t changes;
    };
    const Pair pairs[] = {
        {"mk513", newCallPanelImage(4, "HU333"),
         [](EditorContents& c) {
             auto& edit = std::get<CallPanelEdit>(c.edit);
             edit.settings.lockTime = 7;
             edit.settings.panelSoundEnabled = !edit.settings.panelSoundEnabled;
             edit.flats[11].PF010 = "0815";
             edit.flats[11].PF020 = !edit.flats[11].PF020;
             edit.keys[84].key = "0A1B2C";
         },
         5},
        {"ks700", newKs700Image(),
         [](EditorContents& c) {
             auto& edit = std::get<Ks700Edit>(c.edit);
             edit.settings.commonOpenCode = "4711";
             edit.flats[6].code = "1234";
             // A key with a right CRC, family 01, on flat 5: the key and its [№] change.
             const uint8_t rom[7] = {0x01, 0x56, 0x34, 0x12, 0xAB, 0x00, 0x00};
             // The key text is the CRC byte first, then ROM bytes 6 down to 1, then the family 01,
             // each as two hex digits: 16 digits in all.
             std::string key = hexText(oneWireCrc(std::span(rom, 7), 0, Crc8), 2);
             for (int i = 6; i >= 1; --i)
                 key += hexText(rom[i], 2);
             // The key goes on flat 5, so the four changes are the open code, flat 6's code, the
             // key and its [№].
             edit.keys[0] = {key + "01", 5, {}};
         },
         4},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.name);
        EditorContents contents = loadImage(pair.before, 0);
        pair.change(contents);
        const std::string before = write(std::string(pair.name) + "-old.bin", pair.before);
        const std::string after =
            write(std::string(pair.name) + "-new.bin", storeImage(pair.before, contents));
        const Result r = run("image diff " + before + " " + after + " --json");
        ASSERT_EQ(r.status, 0) << r.err;
        const QJsonObject out = r.json();
        // QJsonObject keeps its keys sorted, so the expected lists are in alphabetical order.
        EXPECT_EQ(out.keys(), (QStringList{"changes", "format"}));
        EXPECT_EQ(out["format"].toString(),
                  pair.name == std::string("mk513") ? "call-panel" : "ks700");
        const QJsonObject oldInfo = run("image info " + before).json();
        const QJsonObject newInfo = run("image info " + after).json();
        const QJsonArray changes = out["changes"].toArray();
        EXPECT_EQ(std::size_t(changes.size()), pair.changes);
        for (const auto& item : changes) {
            const QJsonObject change = item.toObject();
            const QString page = change["page"].toString();
            SCOPED_TRACE(QJsonDocument(change).toJson().toStdString());
            if (page == "settings") {
                EXPECT_EQ(change.keys(), (QStringList{"control", "new", "old", "page"}));
                const QString control = change["control"].toString();
                EXPECT_EQ(change["old"], oldInfo[control]);
                EXPECT_EQ(change["new"], newInfo[control]);
            } else {
                EXPECT_EQ(change.keys(), (QStringList{"column", "new", "old", "page", "row"}));
                ASSERT_TRUE(page == "flats" || page == "keys");
                // Rows in the diff count from 1, so they are turned into array indexes for the
                // info tables.
                const int row = change["row"].toInt() - 1;
                const QString column = change["column"].toString();
                EXPECT_EQ(change["old"], oldInfo[page].toArray()[row].toObject()[column]);
                EXPECT_EQ(change["new"], newInfo[page].toArray()[row].toObject()[column]);
                // Every listed cell must really have changed; cells that stayed the same are never
                // listed.
                EXPECT_NE(change["old"], change["new"]);
            }
        }
    }
}

TEST_F(Armctl, DiffTextAndItsExitStatuses) {
    const ByteImage panel = newCallPanelImage(4, "HU333");
    EditorContents contents = loadImage(panel, 0);
    auto& edit = std::get<CallPanelEdit>(contents.edit);
    // The flag is stored as false in the old image and true in the new one, so the diff shows the
    // change whatever value the factory used.
    edit.flats[11].PF020 = false;
    const std::string before = write("old.bin", storeImage(panel, contents));
    edit.flats[11].PF020 = true;
    edit.keys[84].key = "0A1B2C";
    const std::string after = write("new.bin", storeImage(panel, contents));

    Result r = run("image diff " + before + " " + after);
    ASSERT_EQ(r.status, 0) << r.err;
    // The text rows count from 1: flats[11] is flat 12 and keys[84] is row 85.
    EXPECT_EQ(r.out, "Квартира 12: PF020 нет → да\nКлючи, строка 85: добавлен 0A1B2C\n");
    // The same image on both sides still gives status 0, with a single no-change line in text or
    // an empty changes array in JSON.
    r = run("image diff " + before + " " + before);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Изменений нет\n");
    r = run("image diff --json " + before + " " + before);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.json()["changes"].toArray().size(), 0);

    // Images it cannot compare: another layout, another model, no image at all.
    r = run("image diff " + before + " " + write("kbx.bin", newKbxImage()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Образы разных форматов: MK513 и KBX\n");
    r = run("image diff " + write("mk510.bin", newCallPanelImage(1, "HA510")) + " " + after);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Образы разных моделей: MK510 и MK513\n");
    EXPECT_EQ(run("image diff " + write("long.bin", ByteImage(32704, 0)) + " " + after).status, 1);

    // Only one path, an unknown --yaml option, or a missing file each give status 2 and print
    // nothing on stdout.
    for (const std::string& usage :
         {"image diff " + before, "image diff " + before + " " + after + " --yaml",
          "image diff " + before + " " + path("missing.bin")}) {
        r = run(usage);
        EXPECT_EQ(r.status, 2) << usage;
        EXPECT_EQ(r.out, "") << usage;
    }
}

} // namespace
} // namespace tkm
