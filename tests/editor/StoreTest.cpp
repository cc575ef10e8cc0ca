// Storing: an edit changes exactly its bytes, a refused value takes the user to its page or
// control and leaves the image alone, and storing again changes nothing more.

#include "EditorFixture.h"

#include "image/StoreError.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace tkm::test {

// The password text is written as four bytes, low pair first: 1234ABCD gives CD AB 34 12 at
// offsets 2..5. Offsets 31 and 63 also change, and only their positions are checked.
TEST_F(EditorTest, KbxEditsChangeExactlyTheirBytes) {
    const ByteImage before = newKbxImage();
    load(before);
    control<QLineEdit>("cxMaskEditPass")->setText(QStringLiteral("1234ABCD"));
    // A whole ROM code keeps the low four bytes of its serial number.
    edit(form->keysTable(), 0, "Ключ", QStringLiteral("AB00001122334401"));
    form->store();

    const ByteImage& after = state.image;
    EXPECT_EQ(differingOffsets(before, after),
              (std::vector<std::size_t>{2, 3, 4, 5, 31, 32, 34, 35, 36, 37, 63}));
    EXPECT_EQ((std::vector<uint8_t>(after.begin() + 2, after.begin() + 6)),
              (std::vector<uint8_t>{0xCD, 0xAB, 0x34, 0x12}));
    EXPECT_EQ((std::vector<uint8_t>(after.begin() + 34, after.begin() + 38)),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(after[32], 0x7E); // slot 1 no longer empty

    // Reloading shows the key as the eight hex digits of the four stored bytes, 44 33 22 11 read
    // back as 11223344.
    load(after);
    EXPECT_EQ(cell(form->keysTable(), 0, "Ключ").toString(), "11223344");
}

TEST_F(EditorTest, CallPanelKeyEditChangesItsSlotAndPageCheckOnly) {
    const ByteImage before = callPanelImage(4, "HU333");
    load(before);
    edit(form->keysTable(), 0, "Ключ", QStringLiteral("123456"));
    // Save asks for confirmation first; the scripted OK lets it store, and it also sets
    // callPanelCopy to the stored image.
    dialogs.answer(ButtonOk);
    trigger("dxBarButtonSave");

    // Payload 101..103 (flat 1, slot 1) lie in page 3 at bytes 8..10.
    EXPECT_EQ(differingOffsets(before, state.image),
              (std::vector<std::size_t>{104, 105, 106, 127}));
    // 123456 is written low pair first: 0x56 at 104, 0x34 at 105, 0x12 at 106. In this page an
    // image offset is the payload offset plus 3, so payload 101 is image 104.
    EXPECT_EQ(state.image[104], 0x56);
    EXPECT_EQ(state.image[106], 0x12);
    EXPECT_EQ(state.callPanelCopy, state.image);
}

TEST_F(EditorTest, TickedFlagCellStoresItsBit) {
    const ByteImage before = callPanelImage(1, "HA510");
    load(before);
    WorkTable& rooms = form->roomsTable();
    const QModelIndex pf020 = rooms.index(0, rooms.columnOf(QStringLiteral("PF020")));
    ASSERT_TRUE(rooms.flags(pf020) & Qt::ItemIsUserCheckable);
    ASSERT_TRUE(rooms.setData(pf020, Qt::Checked, Qt::CheckStateRole));
    // The tick sets bit 0x80 of the flat's record byte 2, the same bit that loads as PF020.
    form->store();
    // Flat 1's record byte 2 is payload 98: page 3, byte 5.
    EXPECT_EQ(differingOffsets(before, state.image), (std::vector<std::size_t>{101, 127}));
    EXPECT_EQ(state.image[101], 0x80);
}

// Number cells take digits with the spaces trimmed, so " 5 " becomes 5, and empty text clears the
// cell to null; any other text is refused and setData returns false.
TEST_F(EditorTest, GridRefusesTextInNumberColumnsAndReadOnlyCells) {
    load(newKs700Image());
    WorkTable& keys = form->keysTable();
    EXPECT_FALSE(keys.setData(keys.index(0, 1), QStringLiteral("пять"), Qt::EditRole));
    EXPECT_TRUE(keys.setData(keys.index(0, 1), QStringLiteral(" 5 "), Qt::EditRole));
    EXPECT_EQ(cell(keys, 0, "№").toInt(), 5);
    EXPECT_TRUE(keys.setData(keys.index(0, 1), QString(), Qt::EditRole));
    EXPECT_TRUE(cell(keys, 0, "№").isNull());
    WorkTable& rooms = form->roomsTable();
    // Rooms column 0 carries no editable flag, and setData on it is refused as well.
    EXPECT_FALSE(rooms.flags(rooms.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(rooms.setData(rooms.index(0, 0), 7, Qt::EditRole));
    // The keys work table in the database holds 768 rows for a KS700 image.
    EXPECT_EQ(databaseRows(QStringLiteral("__Ключи")), 768);
}

TEST_F(EditorTest, Ks700FlatCodeEditChangesItsFieldOnly) {
    const ByteImage before = newKs700Image();
    load(before);
    // Flat 1's code 0042 lands at offsets 258 and 259, low pair first, so 258 holds 0x42 and 259
    // holds 0x00.
    edit(form->roomsTable(), 0, "Код", QStringLiteral("0042"));
    form->store();
    EXPECT_EQ(differingOffsets(before, state.image), (std::vector<std::size_t>{258, 259}));
    EXPECT_EQ(state.image[258], 0x42);
    EXPECT_EQ(state.image[259], 0x00);
}

TEST_F(EditorTest, StoringTwiceGivesTheImageOfOneStore) {
    // Each format has its own spin box for the value 7. EXPECT_NE shows that the first store
    // changed the image, and the second store of the same form must reproduce it byte for byte.
    for (const ByteImage& image : {newKbxImage(), callPanelImage(2, "HU316"), newKs700Image()}) {
        load(image);
        control<QSpinBox>(form->loadedFormat() == ImageFormat::CallPanel ? "FirstFlat"
                          : form->loadedFormat() == ImageFormat::Kbx     ? "cxSpinEditTime"
                                                                         : "cxSpinEditDoorTime")
            ->setValue(7);
        form->store();
        const ByteImage once = state.image;
        EXPECT_NE(once, image);
        form->store();
        EXPECT_EQ(state.image, once);
    }
}

namespace {

// A refusal case gives the image to load, the change that makes store refuse, the expected
// message, the page that must be current afterwards and, where set, the control that must hold the
// focus.
struct RefusalCase {
    const char* name;
    std::function<ByteImage()> image;
    std::function<void(EditorTest&, DeviceEditor&)> change;
    std::string message;
    int page;            // the page shown afterwards
    const char* focused; // the control given the focus, or nullptr
};

// gtest prints each case by its name field.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// The using declarations make the fixture's control and edit helpers public in the parameterised
// suite.
class RefusalTest : public EditorTest, public testing::WithParamInterface<RefusalCase> {
  public:
    using EditorTest::control;
    using EditorTest::edit;
};

// The cases are a five-digit KBX key at row 8, an all-zero call-panel key, registration group 13,
// a KS700 flat code containing the letter A, and a two-character password entered while the keys
// page is shown. That last case makes store turn back to the properties page and focus the field.
const RefusalCase refusalCases[] = {
    {"KbxKeyLength", [] { return newKbxImage(); },
     [](EditorTest&, DeviceEditor& f) {
         f.keysTable().setData(f.keysTable().index(8, 0), QStringLiteral("12345"), Qt::EditRole);
     },
     "Плохая длина ключа", DeviceEditor::KeysPage, nullptr},
    {"CallPanelZeroKey", [] { return callPanelImage(1, "HA510"); },
     [](EditorTest&, DeviceEditor& f) {
         f.keysTable().setData(f.keysTable().index(20, 0), QStringLiteral("000000"), Qt::EditRole);
     },
     "Такой ключ не запишется в домофон", DeviceEditor::KeysPage, nullptr},
    {"CallPanelRegistrationGroup", [] { return callPanelImage(1, "HA510"); },
     [](EditorTest&, DeviceEditor& f) {
         f.findChild<QLineEdit*>(QStringLiteral("RegNumber"))->setText(QStringLiteral("113000000"));
     },
     "Введите корректный серийный номер", DeviceEditor::PropertiesPage, nullptr},
    {"Ks700FlatCode", [] { return newKs700Image(); },
     [](EditorTest&, DeviceEditor& f) {
         f.roomsTable().setData(f.roomsTable().index(4, 2), QStringLiteral("12A4"), Qt::EditRole);
     },
     "Некорректный индивидуальный код открывания", DeviceEditor::RoomsPage, nullptr},
    {"Ks700ShortCode", [] { return newKs700Image(); },
     [](EditorTest&, DeviceEditor& f) {
         f.findChild<QLineEdit*>(QStringLiteral("cxMaskEditPassCRC"))
             ->setText(QStringLiteral("12"));
         f.pages().setCurrentIndex(DeviceEditor::KeysPage);
     },
     "Короткий пароль", DeviceEditor::PropertiesPage, "cxMaskEditPassCRC"},
};

} // namespace

TEST_P(RefusalTest, TurnsToTheFaultAndLeavesTheImageUnchanged) {
    const RefusalCase& c = GetParam();
    load(c.image());
    // The editor is shown so that focus can land on a control when store turns to the fault.
    showEditor();
    c.change(*this, *form);
    // before is taken after the change, so the check shows that a refused store writes nothing at
    // all.
    const ByteImage before = state.image;
    try {
        form->store();
        ADD_FAILURE() << "stored";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(state.image, before);
    EXPECT_EQ(form->pages().currentIndex(), c.page);
    if (c.focused) {
        EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(c.focused));
    }
}

// Each instance is named after its case, so a failure names the refusal.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, testing::ValuesIn(refusalCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace tkm::test

namespace tkm::test {

// Two editors open at once, at two workstations on one site database: each keeps its own
// work tables, and each save stores its own flats and keys.
TEST_F(EditorTest, TwoEditorsOnOneDatabaseStoreTheirOwnEdits) {
    // A second connection with its own workstation folder, its own dialogs and its own state opens
    // the same site database through the same UDL file.
    SiteConnection elsewhere;
    elsewhere.setWorkstationFolder(folder.filePath("elsewhere"));
    elsewhere.open(files.udlPath);
    ScriptedDialogs theirDialogs;
    ConfigurationState theirState;
    DeviceEditor theirs(elsewhere, theirDialogs, theirState);

    const ByteImage before = callPanelImage(4, "HU333");
    load(before);
    // They load a 200-flat HA510 image while this editor has the 300-flat HU333, so the row counts
    // show whose work tables each form reads.
    theirState.image = callPanelImage(1, "HA510");
    theirs.load();
    edit(form->keysTable(), 0, "Ключ", QStringLiteral("111111"));
    ASSERT_TRUE(theirs.keysTable().setData(theirs.keysTable().index(0, 0), QStringLiteral("222222"),
                                           Qt::EditRole));
    form->store();
    theirs.store();

    EXPECT_EQ(differingOffsets(before, state.image),
              (std::vector<std::size_t>{104, 105, 106, 127}));
    // Each image carries only its own key in slot 1 of flat 1: 0x11 here and 0x22 in theirs.
    EXPECT_EQ(state.image[104], 0x11);
    EXPECT_EQ(theirState.image[104], 0x22);
    EXPECT_EQ(form->roomsTable().rowCount(), 300);
    EXPECT_EQ(theirs.roomsTable().rowCount(), 200);
}

} // namespace tkm::test
