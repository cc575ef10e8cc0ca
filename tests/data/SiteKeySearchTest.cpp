// Walking the sites and searching their images for a key, on a workspace made by the
// product's own schema code.

#include "data/SiteKeySearch.h"
#include "WorkspaceFixture.h"
#include "data/Schema.h"
#include "data/SiteImages.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/TestImages.h"

#include <gtest/gtest.h>

namespace tkm::test {
namespace {

QByteArray bytesOf(const ByteImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

// `fresh` with the keys table rows (0-based) holding the given keys.
QByteArray imageWithKeys(const ByteImage& fresh, const std::map<std::size_t, std::string>& keys) {
    return bytesOf(withKeys(fresh, keys));
}

class SiteKeySearchTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        openModule();
    }
    void addSite(const QVariant& image, const QString& street, const QString& house,
                 const QString& entrance) {
        run("INSERT INTO \"База изделий\" (\"КФ\", \"Улица\", \"Дом\", \"Подъезд\") VALUES (?, ?, "
            "?, ?)",
            {image, street, house, entrance});
    }
};

TEST_F(SiteKeySearchTest, WalksEverySiteInKeyOrderAndCanStop) {
    addSite(QByteArray("abc"), "Садовая", "12", "1");
    addSite(QVariant(), "Лесная", QString(), "2");
    addSite(QByteArray(8192, 0), "Речная", "21", QString());
    run("DELETE FROM \"База изделий\" WHERE \"№\" = 2");
    addSite(QByteArray("d"), "Новая", "7", "1");

    std::vector<SiteImage> seen;
    forEachSiteImage(module, [&](const SiteImage& site) {
        seen.push_back(site);
        return true;
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].number.toInt(), 1);
    EXPECT_EQ(seen[0].address, (QStringList{"Садовая", "12", "1"}));
    EXPECT_EQ(seen[0].image, QByteArray("abc"));
    EXPECT_EQ(seen[1].address, (QStringList{"Речная", "21", ""}));
    EXPECT_EQ(seen[1].image.size(), 8192);
    EXPECT_EQ(seen[2].recordKey, 4);
    EXPECT_EQ(seen[2].number.toInt(), 4);

    int visited = 0;
    forEachSiteImage(module, [&](const SiteImage&) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);

    ASSERT_TRUE(findSiteByNumber(module, 3));
    EXPECT_EQ(findSiteByNumber(module, 3)->address[0], "Речная");
    EXPECT_EQ(findSiteByKey(module, 4)->image, QByteArray("d"));
    EXPECT_FALSE(findSiteByNumber(module, 2));
    EXPECT_FALSE(findSiteByKey(module, 99));
}

TEST_F(SiteKeySearchTest, ColumnsAUserDroppedReadAsNull) {
    addSite(QByteArray("abc"), "Садовая", "12", "1");
    run("ALTER TABLE \"База изделий\" DROP COLUMN \"Подъезд\"");
    run("ALTER TABLE \"База изделий\" RENAME COLUMN \"№\" TO \"Номер\"");
    std::vector<SiteImage> seen;
    forEachSiteImage(module, [&](const SiteImage& site) {
        seen.push_back(site);
        return true;
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].number.isNull());
    EXPECT_EQ(seen[0].address, (QStringList{"Садовая", "12", ""}));
    EXPECT_FALSE(findSiteByNumber(module, 1));
    EXPECT_TRUE(findSiteByKey(module, 1));
}

TEST_F(SiteKeySearchTest, FindsTheKeyInEveryLayoutAndCountsWhatCannotBeLoaded) {
    const char* id = "3D0000A112345601";
    addSite(imageWithKeys(newKs700Image(), {}), "Заводская", "1", "4");
    addSite(imageWithKeys(newKbxImage(), {{4, "A1123456"}}), "Садовая", "12", "1");
    addSite(QByteArray(32704, char(0xFF)), "Садовая", "14", "2"); // a DS1977 memory
    addSite(imageWithKeys(newCallPanelImage(4, "HU333"), {{20, "123456"}, {2, "123456"}}), "Речная",
            "21", "1");
    addSite(QVariant(), "Новая", "7", "1"); // no configuration yet
    addSite(bytesOf(newCallPanelImage(2, "HU999")), "Лесная", "5", "1");

    const auto result = findKeyInSites(module, QString::fromLatin1(id).toLower());
    EXPECT_EQ(result.searched, 3);
    EXPECT_EQ(result.skipped, 2);
    ASSERT_EQ(result.matches.size(), 3u);
    const auto& kbx = result.matches[0];
    EXPECT_EQ(kbx.recordKey, 2);
    EXPECT_EQ(kbx.number.toInt(), 2);
    EXPECT_EQ(kbx.address, (QStringList{"Садовая", "12", "1"}));
    EXPECT_EQ(kbx.format, ImageFormat::Kbx);
    EXPECT_EQ(kbx.model, "");
    EXPECT_EQ(kbx.row, 5);
    EXPECT_FALSE(kbx.flat);
    // Rows of one site in table order, whatever order they were written in.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(result.matches[i].recordKey, 4);
        EXPECT_EQ(result.matches[i].format, ImageFormat::CallPanel);
        EXPECT_EQ(result.matches[i].model, "MK513");
    }
    EXPECT_EQ(result.matches[1].row, 3);
    EXPECT_EQ(result.matches[1].flat, 1);
    EXPECT_EQ(result.matches[2].row, 21);
    EXPECT_EQ(result.matches[2].flat, 3);

    const auto none = findKeyInSites(module, "0000000000000000");
    EXPECT_TRUE(none.matches.empty());
    EXPECT_EQ(none.skipped, 2);
}

} // namespace
} // namespace tkm::test
