// Carrying keys between sites: what a copy keeps, where a paste puts each key in each layout,
// the question for keys without a flat, and the transfer table going after every paste.

#include "EditorFixture.h"

#include "core/Errors.h"
#include "data/SiteEngine.h"
#include "editor/KeyTransfer.h"

#include <QAction>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>

namespace tkm::test {

namespace {

constexpr int KeysPerFlat = 7;

class KeyTransferTest : public EditorTest {
  protected:
    void setFirstFlat(int value) { control<QSpinBox>("FirstFlat")->setValue(value); }
    void setKey(int row, const QString& key) { edit(form->keysTable(), row, "Ключ", key); }
    QString key(int row) { return cell(form->keysTable(), row, "Ключ").toString(); }
    int usedKeyRows() {
        int used = 0;
        for (int row = 0; row < form->keysTable().rowCount(); ++row)
            used += key(row).isEmpty() ? 0 : 1;
        return used;
    }
    // The transfer table's rows as "key/flat", in table order.
    std::vector<std::string> transferRows() {
        std::vector<std::string> rows;
        QSqlQuery query(data.workstationStore().database());
        EXPECT_TRUE(
            query.exec(QStringLiteral("SELECT * FROM ") + data.dialect().quote(ImportKeysTable)));
        while (query.next())
            rows.push_back(
                (query.value(0).toString() + QLatin1Char('/') + query.value(1).toString())
                    .toStdString());
        return rows;
    }
    // The workstation's transfer table, where a copy keeps the keys until the next paste.
    bool transferTableExists() {
        QSqlQuery query(data.workstationStore().database());
        return query.exec(QStringLiteral("SELECT * FROM ") + data.dialect().quote(ImportKeysTable));
    }
    void copy() {
        dialogs.clear();
        trigger("dxBarButtonCopy");
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Ключи запомнены"});
        EXPECT_EQ(messageCaptions(), std::vector<std::string>{"Готово"});
        dialogs.clear();
    }
};

const std::string allImported = "Все ключи имортированы";

} // namespace

TEST_F(KeyTransferTest, CopyKeepsExactlyTheKeysAndTheirFlatsInTheBuilding) {
    load(callPanelImage(1, "HA510"));
    setFirstFlat(101);
    setKey(0, QStringLiteral("123456"));                   // flat 1
    setKey(KeysPerFlat * 2 + 3, QStringLiteral("ABCDEF")); // flat 3
    // A free slot may hold nothing at all instead of an empty text: it is no key either.
    data.executeSql(QStringLiteral("UPDATE \"__Ключи\" SET \"Ключ\" = NULL WHERE rowid = 5"));
    copy();
    EXPECT_EQ(transferRows(), (std::vector<std::string>{"123456/101", "ABCDEF/103"}));

    // A new copy replaces the old one.
    setKey(1, QStringLiteral("777777"));
    copy();
    EXPECT_EQ(transferRows().size(), 3u);
}

TEST_F(KeyTransferTest, PasteIntoTheSameFlatNumbersOfAnotherSite) {
    load(callPanelImage(1, "HA510"));
    setFirstFlat(101);
    setKey(0, QStringLiteral("123456"));
    setKey(KeysPerFlat + 1, QStringLiteral("ABCDEF"));
    copy();

    load(callPanelImage(1, "HA510"));    // first flat 1: flats 101 and 102 are rows 100 and 101
    setKey(3, QStringLiteral("ABCDEF")); // already here, in flat 1: moves to its flat
    trigger("dxBarButtonPaste");

    EXPECT_EQ(key(100 * KeysPerFlat).toStdString(), "123456");
    EXPECT_EQ(key(101 * KeysPerFlat).toStdString(), "ABCDEF");
    EXPECT_EQ(key(3), "");
    EXPECT_EQ(usedKeyRows(), 2);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{allImported});
    EXPECT_EQ(form->pages().currentIndex(), DeviceEditor::KeysPage);
    EXPECT_FALSE(transferTableExists());
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(form->keysTable().isColumnReadOnly(1));

    // A copy is pasted once.
    trigger("dxBarButtonPaste");
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(usedKeyRows(), 2);
}

TEST_F(KeyTransferTest, KeysWithoutTheirFlatWaitForTheQuestion) {
    for (const DialogButton answer : {ButtonYes, ButtonNo}) {
        SCOPED_TRACE(answer);
        load(callPanelImage(1, "HA510"));
        setFirstFlat(101);
        setKey(0, QStringLiteral("123456"));
        setKey(1, QStringLiteral("654321"));
        copy();

        load(callPanelImage(3, "HU40_")); // 21 flats: no flat 101
        dialogs.answer(answer);
        trigger("dxBarButtonPaste");

        const auto messages = dialogs.messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].text.toStdString(),
                  "Не распределено ключей: 2. Продолжать без привязки к квартирам?");
        EXPECT_EQ(messages[0].buttons, ButtonYes | ButtonNo);
        if (answer == ButtonYes) {
            EXPECT_EQ(messages[1].text.toStdString(), allImported);
            EXPECT_EQ(key(0).toStdString(), "123456");
            EXPECT_EQ(key(1).toStdString(), "654321");
        } else {
            EXPECT_EQ(messages[1].text.toStdString(), "Не удалось импортировать ключей: 2");
            EXPECT_EQ(usedKeyRows(), 0);
        }
        EXPECT_FALSE(transferTableExists());
    }
}

TEST_F(KeyTransferTest, EachLayoutKeepsItsPartOfTheCarriedKeys) {
    // 16-digit keys into a call panel: characters 9 to 14, in the key's flat.
    load(newKs700Image());
    setKey(0, QStringLiteral("E1A5B4C3D2123401"));
    edit(form->keysTable(), 0, "№", 5);
    copy();
    load(callPanelImage(1, "HA510"));
    trigger("dxBarButtonPaste");
    EXPECT_EQ(key(4 * KeysPerFlat).toStdString(), "D21234");
    EXPECT_EQ(usedKeyRows(), 1);

    // 6-digit keys into a KS700: no free row of a KS700 has a flat, so they wait for the
    // question; after Yes they are used up without taking a row.
    setKey(1, QStringLiteral("654321"));
    copy();
    load(newKs700Image());
    dialogs.answer(ButtonYes);
    trigger("dxBarButtonPaste");
    EXPECT_EQ(usedKeyRows(), 0);
    EXPECT_EQ(messageTexts().back(), allImported);
    EXPECT_FALSE(transferTableExists());
}

TEST_F(KeyTransferTest, Ks700KeysFillFreeRowsOnlyAfterYes) {
    load(newKs700Image());
    setKey(0, QStringLiteral("E1A5B4C3D2123401"));
    edit(form->keysTable(), 0, "№", 5);
    setKey(1, QStringLiteral("E1A5B4C3D2123402"));
    copy();

    load(newKs700Image());
    dialogs.answer(ButtonYes);
    trigger("dxBarButtonPaste");
    EXPECT_EQ(messageTexts().front(),
              "Не распределено ключей: 1. Продолжать без привязки к квартирам?");
    // The key without a flat found a free row without a flat in the first pass.
    EXPECT_EQ(key(0).toStdString(), "E1A5B4C3D2123402");
    EXPECT_EQ(key(1).toStdString(), "E1A5B4C3D2123401");
    EXPECT_TRUE(cell(form->keysTable(), 1, "№").isNull());
}

TEST_F(KeyTransferTest, KbxKeysArePlacedWithoutAQuestion) {
    load(newKbxImage());
    setKey(0, QStringLiteral("11223344"));
    setKey(10, QStringLiteral("55667788"));
    copy();

    load(newKbxImage());
    setKey(0, QStringLiteral("99999999"));
    trigger("dxBarButtonPaste");
    EXPECT_EQ(messageTexts(), std::vector<std::string>{allImported});
    EXPECT_EQ(key(0).toStdString(), "99999999");
    EXPECT_EQ(key(1).toStdString(), "11223344");
    EXPECT_EQ(key(2).toStdString(), "55667788");
    // The re-read keys table looks as the load left it.
    EXPECT_TRUE(form->keysGrid().isColumnHidden(1));
}

TEST_F(KeyTransferTest, RefusedCopiesAndPastes) {
    trigger("dxBarButtonCopy");
    EXPECT_EQ(reported, std::vector<std::string>{"Экспорт не поддерживается"});

    // A paste without a copy says that nothing was copied and changes nothing.
    load(callPanelImage(1, "HA510"));
    trigger("dxBarButtonPaste");
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], "Ключи не скопированы: сначала выполните «Копировать» на объекте, с "
                           "которого их нужно перенести");
    EXPECT_EQ(usedKeyRows(), 0);
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(KeyTransferTest, MenuCommandsReportTheirErrorsToTheErrorBox) {
    load(callPanelImage(1, "HA510"));
    // A copy is pasted once: a second paste finds nothing copied, in the user's words.
    trigger("dxBarButtonCopy");
    trigger("dxBarButtonPaste");
    reported.clear();
    control<QAction>("dxBarButtonPaste")->trigger();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].rfind("Ключи не скопированы", 0), 0u) << reported[0];
    EXPECT_EQ(reported[0].find(ImportKeysTable.toStdString()), std::string::npos);
}

} // namespace tkm::test

namespace tkm::test {

// A copy is kept at the workstation: the editor of a later session pastes it, an editor at
// another workstation on the same site database does not see it.
TEST_F(KeyTransferTest, ACopyWaitsAtItsWorkstationAcrossARestart) {
    load(newKbxImage());
    setKey(0, QStringLiteral("11223344"));
    copy();
    form.reset();
    data.close();

    SiteConnection elsewhere;
    elsewhere.setWorkstationFolder(folder.filePath("another workstation"));
    elsewhere.open(files.udlPath);
    EXPECT_THROW(readTransferRows(elsewhere), AppError);

    SiteConnection later;
    later.setWorkstationFolder(folder.filePath("workstation"));
    later.open(files.udlPath);
    const auto rows = readTransferRows(later);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key.toStdString(), "11223344");
}

} // namespace tkm::test
