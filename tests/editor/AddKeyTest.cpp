#include "EditorFixture.h"
#include "core/Errors.h"

#include <QPushButton>
#include <QTabWidget>

using namespace tkm;
using tkm::test::callPanelImage;
using tkm::test::EditorTest;

namespace {

// A ROM id whose three least significant serial bytes are 12 34 56.
const QString TouchedId = QStringLiteral("8F0000AB12345601");

class AddKeyTest : public EditorTest {
  protected:
    void openKeysPage(const ByteImage& image) {
        load(image);
        form->pages().setCurrentIndex(DeviceEditor::KeysPage);
    }
    int rowsHolding(const QString& key) {
        int count = 0;
        for (int row = 0; row < form->keysTable().rowCount(); ++row)
            count += cell(form->keysTable(), row, "Ключ").toString() == key ? 1 : 0;
        return count;
    }
    std::string addKeyError(const QString& id) {
        try {
            form->addKey(id);
        } catch (const AppError& error) {
            return error.what();
        }
        return {};
    }
};

} // namespace

TEST_F(AddKeyTest, FillsTheFreeRowFromTheSelectedOneAndRefusesItTwice) {
    openKeysPage(callPanelImage(1, "HA510"));
    WorkTable& keys = form->keysTable();
    edit(keys, 3, "Ключ", "ABCDEF");
    form->keysGrid().selectRow(2);

    form->addKey(TouchedId);
    // Row 2 is free: the key goes there, stays selected and beeps.
    EXPECT_EQ(cell(keys, 2, "Ключ").toString(), "123456");
    EXPECT_EQ(form->keysGrid().currentRow(), 2);
    EXPECT_EQ(dialogs.beeps, 1);

    // The next key skips the taken row 3.
    form->addKey(QStringLiteral("2A0000AB65432101"));
    EXPECT_EQ(cell(keys, 4, "Ключ").toString(), "654321");

    // Compared as a prefix and without regard to case.
    edit(keys, 9, "Ключ", "abcdef");
    EXPECT_EQ(addKeyError(TouchedId), "Ключ уже записан");
    EXPECT_EQ(addKeyError(QStringLiteral("770000FFABCDEF01")), "Ключ уже записан");
    EXPECT_EQ(rowsHolding("123456"), 1);
    EXPECT_EQ(dialogs.beeps, 2);
}

TEST_F(AddKeyTest, EachLayoutStoresItsPartOfTheId) {
    const struct {
        const char* name;
        ByteImage image;
        const char* key;
    } cases[] = {
        {"KBX", newKbxImage(), "AB123456"},
        {"KS700", newKs700Image(), "8F0000AB12345601"},
    };
    for (const auto& c : cases) {
        openKeysPage(c.image);
        form->keysGrid().selectRow(0);
        // The fresh KBX image holds zero keys; free a row to receive the touch.
        edit(form->keysTable(), 0, "Ключ", "");
        form->addKey(TouchedId);
        EXPECT_EQ(rowsHolding(c.key), 1) << c.name;
    }
}

TEST_F(AddKeyTest, NoFreeRowAfterTheSelectedOne) {
    openKeysPage(callPanelImage(1, "HA510"));
    WorkTable& keys = form->keysTable();
    const int last = keys.rowCount() - 1;
    edit(keys, last, "Ключ", "111111");
    form->keysGrid().selectRow(last);
    // Earlier rows are free, but the search only goes forward.
    EXPECT_EQ(addKeyError(TouchedId), "Нет свободного места");
    EXPECT_EQ(rowsHolding("123456"), 0);
    EXPECT_EQ(dialogs.beeps, 0);
}

TEST_F(AddKeyTest, OtherPagesAndTheFirmwareWaitAddNothing) {
    openKeysPage(callPanelImage(1, "HA510"));
    form->pages().setCurrentIndex(DeviceEditor::PropertiesPage);
    form->addKey(TouchedId);
    EXPECT_EQ(rowsHolding("123456"), 0);

    // A waiting firmware replacement takes the touch as its signal.
    form->pages().setCurrentIndex(DeviceEditor::KeysPage);
    auto* newCode = control<QPushButton>("cxButtonNewCode");
    newCode->setEnabled(false);
    form->addKey(TouchedId);
    EXPECT_TRUE(newCode->isEnabled());
    EXPECT_EQ(rowsHolding("123456"), 0);
    form->addKey(TouchedId);
    EXPECT_EQ(rowsHolding("123456"), 1);
}
