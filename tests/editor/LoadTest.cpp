// Loading each layout: the panel shown, caption, values, enabled controls, the work tables and
// the key count; the warnings of a doubtful image; images that cannot be edited.

#include "EditorFixture.h"

#include "core/Errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace tkm::test {

namespace {

// The state one layout must show after a load; the image is a function, so each test run builds a
// fresh one.
struct LayoutCase {
    const char* name;
    std::function<ByteImage()> image;
    const char* panel;
    const char* caption;
    int flats; // -1: the flats page is hidden
    int keyRows;
    // keyRows counts the rows of the keys table, keyCount only the rows that hold a key.
    int keyCount;
    int keyColumnsShown;
};

// Call panels get seven key rows per flat: 200 gives 1400, 21 gives 147, 300 gives 2100. In the
// all-zero KBX image every row counts as a key, while the new KBX image counts none.
const LayoutCase layoutCases[] = {
    {"KbxZeros", [] { return ByteImage(8192, 0); }, "PanelKBX",
     "Редактирование параметров БЭКУ\\KBX", -1, 1785, 1785, 1},
    {"KbxNew", [] { return newKbxImage(); }, "PanelKBX", "Редактирование параметров БЭКУ\\KBX", -1,
     1785, 0, 1},
    {"MK510", [] { return callPanelImage(1, "HA510"); }, "PanelMK510",
     "Редактирование параметров MK510 версии HA510", 200, 1400, 0, 3},
    {"MK610", [] { return callPanelImage(2, "HU316"); }, "PanelMK510",
     "Редактирование параметров MK610 версии HU316", 100, 700, 0, 3},
    {"MK620", [] { return callPanelImage(3, "HU40_"); }, "PanelMK510",
     "Редактирование параметров MK620 версии HU40_", 21, 147, 0, 3},
    {"MK513", [] { return callPanelImage(4, "HU333"); }, "PanelMK510",
     "Редактирование параметров MK513 версии HU333", 300, 2100, 0, 3},
    {"KS700", [] { return newKs700Image(); }, "PanelKS700",
     "Редактирование параметров КС700НР70 версии 1", 100, 768, 0, 2},
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutLoadTest : public EditorTest, public testing::WithParamInterface<LayoutCase> {};

} // namespace

TEST_P(LayoutLoadTest, ShowsOnePanelAndFillsTheWorkTables) {
    const LayoutCase& c = GetParam();
    load(c.image());

    // Exactly one of the three panels is visible: the one the layout names.
    for (const char* panel : {"PanelKBX", "PanelMK510", "PanelKS700"})
        EXPECT_EQ(control<QWidget>(panel)->isHidden(), QLatin1String(panel) != c.panel) << panel;
    EXPECT_EQ(form->windowTitle().toStdString(), c.caption);
    QTabWidget& pages = form->pages();
    // The rooms tab shows only for layouts with flats; the addition page stays hidden for every
    // layout here.
    EXPECT_EQ(pages.isTabVisible(DeviceEditor::RoomsPage), c.flats >= 0);
    EXPECT_FALSE(pages.isTabVisible(DeviceEditor::AdditionPage));

    EXPECT_EQ(form->keysTable().rowCount(), c.keyRows);
    EXPECT_EQ(databaseRows(QStringLiteral("__Ключи")), c.keyRows);
    // For a KBX, flats is -1, so the rooms table is empty and its database table is not created at
    // all.
    EXPECT_EQ(form->roomsTable().rowCount(), std::max(c.flats, 0));
    if (c.flats >= 0)
        EXPECT_EQ(databaseRows(QStringLiteral("__Квартиры")), c.flats);
    else
        EXPECT_FALSE(tableExists(QStringLiteral("__Квартиры")));
    EXPECT_EQ(databaseRows(QStringLiteral("__Доп_ключи")), 0);
    EXPECT_EQ(form->keyCount(), c.keyCount);
    EXPECT_EQ(form->statusText(), QStringLiteral("Всего ключей %1").arg(c.keyCount));

    // Counts the key columns the grid leaves visible; the rest of the work table stays hidden.
    int shown = 0;
    for (int column = 0; column < form->keysTable().columnCount(); ++column)
        shown += form->keysGrid().isColumnHidden(column) ? 0 : 1;
    EXPECT_EQ(shown, c.keyColumnsShown);
    // A sound image loads without a single message box.
    EXPECT_TRUE(dialogs.messages().empty());
}

// Names each instance after its case, so a failure shows which layout it was.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutLoadTest, testing::ValuesIn(layoutCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(EditorTest, KbxLoadShowsSettingsAndKeyTexts) {
    ByteImage image = ByteImage(8192, 0);
    load(image);
    EXPECT_EQ(control<QComboBox>("cxComboBoxKBX_Command")->currentText(), "Чтение");
    // An all-zero KBX key reads as the text 00000000 in the first and last row, and no key row has
    // a flat.
    EXPECT_EQ(cell(form->keysTable(), 0, "Ключ").toString(), "00000000");
    EXPECT_EQ(cell(form->keysTable(), 1784, "Ключ").toString(), "00000000");
    EXPECT_TRUE(cell(form->keysTable(), 0, "№").isNull());

    load(newKbxImage());
    EXPECT_EQ(control<QSpinBox>("cxSpinEditTime")->value(), 5);
    EXPECT_EQ(control<QLineEdit>("cxMaskEditPass")->text(), "00000000");
    // In the new image the same row holds an empty text: no key.
    EXPECT_EQ(cell(form->keysTable(), 0, "Ключ").toString(), "");
}

TEST_F(EditorTest, CallPanelLoadShowsSettingsFlatsAndKeys) {
    // Key bytes are stored low byte first: 0x56, 0x34 and 0x12 at offsets 101 to 103 read as
    // 123456.
    load(callPanelImage(3, "HU40_", [](ByteImage& p) {
        p[96 + 5] = 0x56, p[96 + 6] = 0x34, p[96 + 7] = 0x12; // flat 1, slot 1
    }));
    EXPECT_EQ(control<QLineEdit>("RegNumber")->text(), "301000000");
    EXPECT_TRUE(control<QLineEdit>("RegNumber")->isReadOnly());
    EXPECT_EQ(control<QLineEdit>("ProgramCode")->text(), "HU40_");
    EXPECT_EQ(control<QComboBox>("LockTime")->currentText(), "3 секунды");
    EXPECT_EQ(control<QComboBox>("ComboDallas")->currentText(), "Разрешение");
    EXPECT_EQ(control<QSpinBox>("FirstFlat")->value(), 1);
    EXPECT_EQ(control<QSpinBox>("Loudness")->value(), 16);
    EXPECT_EQ(control<QLabel>("cxLabel8")->text(), "Первая квартира");

    WorkTable& rooms = form->roomsTable();
    EXPECT_EQ(cell(rooms, 0, "PF010").toString(), "00000");
    // Row 20 is flat 21: with first flat 1, the call code is the row number plus one; the switch
    // output shows -1 there.
    EXPECT_EQ(cell(rooms, 20, "Код вызова квартиры").toInt(), 21);
    EXPECT_EQ(cell(rooms, 20, "Выход коммутатора").toInt(), -1);
    for (const char* readOnly :
         {"№", "Код вызова квартиры", "Номер коммутатора", "Выход коммутатора"})
        EXPECT_TRUE(rooms.isColumnReadOnly(rooms.columnOf(QString::fromUtf8(readOnly))))
            << readOnly;
    EXPECT_FALSE(rooms.isColumnReadOnly(rooms.columnOf(QStringLiteral("PF010"))));

    WorkTable& keys = form->keysTable();
    EXPECT_EQ(cell(keys, 0, "Ключ").toString(), "123456");
    EXPECT_EQ(cell(keys, 1, "Ключ").toString(), "");
    EXPECT_EQ(cell(keys, 146, "№").toInt(), 21);
    // Row 146 is the last of 147 key rows, seven per flat, so it belongs to flat 21; column 2
    // repeats that flat's call code.
    EXPECT_EQ(keys.value(146, 2).toInt(), 21); // the flat's call code
    // On a call panel the flat column of the keys table is read-only; on a KS700 it can be edited.
    EXPECT_TRUE(keys.isColumnReadOnly(1));
    EXPECT_EQ(form->statusText(), "Всего ключей 1");
}

TEST_F(EditorTest, Ks700LoadShowsSettingsAndFreeKeysWithoutFlat) {
    ByteImage image = newKs700Image();
    image[258] = 0x42, image[259] = 0x00; // flat 1: code 0042
    image[260] = 0xA4, image[261] = 0x12; // flat 2: 12A4 is no decimal code
    load(image);
    EXPECT_EQ(control<QLineEdit>("cxMaskEditSerialNumber")->text(), "12345");
    EXPECT_TRUE(control<QLineEdit>("cxMaskEditSerialNumber")->isReadOnly());
    EXPECT_EQ(control<QLineEdit>("cxMaskEditPassCRC")->text(), "123");
    EXPECT_EQ(control<QComboBox>("cxComboBoxIndividualOpenMode")->currentText(), "Разрешить");
    EXPECT_EQ(control<QSpinBox>("cxSpinEditDoorTime")->value(), 3);
    EXPECT_EQ(cell(form->roomsTable(), 0, "Код").toString(), "0042");
    EXPECT_EQ(cell(form->roomsTable(), 1, "Код").toString(), "");
    EXPECT_TRUE(cell(form->keysTable(), 0, "№").isNull());
    EXPECT_FALSE(form->keysTable().isColumnReadOnly(1));
}

TEST_F(EditorTest, DoubtfulCallPanelValuesWarnInOrderAndLoadGoesOn) {
    // Seven values are made doubtful, yet only five warnings follow, each Ok-only, with the
    // doubtful value as its caption.
    load(callPanelImage(1, "HA510", [](ByteImage& p) {
        p[3] = 0x13;  // registration group 13
        p[10] = 0x10; // lock time 0
        p[11] = 0xFF; // filter code above 26
        p[12] = 0;    // first flat 0
        p[14] = 1, p[15] = 2, p[16] = 10, p[17] = 4;
        p[18] = 0xF4, p[19] = 0x01; // concierge 500
        p[94] = 40;                 // loudness
    }));
    EXPECT_EQ(messageCaptions(), (std::vector<std::string>{"Ошибка", "0", "(#2)=10", "0", "500"}));
    EXPECT_EQ(messageTexts(),
              (std::vector<std::string>{"Некорректный серийный номер",
                                        "Некорректное время открывания замка",
                                        "Некорректный общий код открывания двери",
                                        "Некорректный номер первой квартиры в подъезде",
                                        "Некорректный номер консьержа"}));
    for (const auto& message : dialogs.messages())
        EXPECT_EQ(message.buttons, ButtonOk);

    // After a serial-number warning the registration number stays editable, unlike a sound load.
    EXPECT_FALSE(control<QLineEdit>("RegNumber")->isReadOnly());
    EXPECT_EQ(control<QLineEdit>("RegNumber")->text(), "113000000");
    EXPECT_EQ(control<QComboBox>("LockTime")->currentIndex(), 0);
    EXPECT_EQ(control<QLineEdit>("CommonOpenCode")->text(), "0421");
    EXPECT_EQ(control<QSpinBox>("FirstFlat")->value(), 0);
    // Loudness 40 is shown as 32 without a warning of its own.
    EXPECT_EQ(control<QSpinBox>("Loudness")->value(), 32);
    EXPECT_EQ(control<QComboBox>("ComboMetacom")->currentText(), "Запрет");
    EXPECT_EQ(control<QComboBox>("ComboTM08")->currentText(), "Запрет");
    EXPECT_EQ(control<QComboBox>("ComboDallas")->currentText(), "Разрешение");
    EXPECT_EQ(form->keysTable().rowCount(), 1400);
}

TEST_F(EditorTest, Ks700InvalidModeWarnsAndKeepsTheList) {
    ByteImage image = newKs700Image();
    load(image);
    // A choice made before the reload; the invalid mode byte must not reset it.
    control<QComboBox>("cxComboBoxIndividualOpenMode")->setCurrentIndex(1);
    image[24] = 3;
    load(image);
    // The warning has a caption and an empty text, and the load goes on.
    EXPECT_EQ(messageCaptions(), std::vector<std::string>{"Ошибка формата"});
    EXPECT_EQ(messageTexts(), std::vector<std::string>{""});
    EXPECT_EQ(control<QComboBox>("cxComboBoxIndividualOpenMode")->currentIndex(), 1);
}

TEST_F(EditorTest, ImagesThatCannotBeEditedAreRefusedAndLeaveTheEditorAsItWas) {
    load(callPanelImage(4, "HU333"));
    const struct {
        ByteImage image;
        std::string message;
    } refused[] = {
        {ByteImage(32704, 0), "Некорректная длина данных КФ = 32704"},
        {ByteImage(8192, 0xFF), "Неизвестный формат"},
        {callPanelImage(1, "HU2FF"), "Неизвестный идентификатор кода программы HU2FF"},
        {callPanelImage(1, "HU41_"), "Неизвестный идентификатор кода программы HU41_"},
    };
    for (const auto& r : refused) {
        // The image is set directly and form->load is called here, so each refusal's AppError can
        // be caught and its text compared.
        state.image = r.image;
        try {
            form->load();
            // Reaching this line means the image loaded, which this test counts as a failure.
            ADD_FAILURE() << "loaded: " << r.message;
        } catch (const AppError& error) {
            EXPECT_EQ(error.what(), r.message);
        }
        // After each refusal the editor still holds the MK513 load: its format and its 2100 key
        // rows.
        EXPECT_EQ(form->loadedFormat(), ImageFormat::CallPanel);
        EXPECT_EQ(form->keysTable().rowCount(), 2100);
    }
    // The form stays hidden through all the refusals.
    EXPECT_FALSE(form->isVisible());
}

} // namespace tkm::test
