#include "WorkspaceFixture.h"

#include "data/Schema.h"

namespace tkm::test {

void WorkspaceTest::SetUp() {
    ASSERT_TRUE(folder.isValid());
    files = createWorkspace(folder.path(), false);
}

void WorkspaceTest::openModule() {
    module.open(files.udlPath);
}

void WorkspaceTest::run(const QString& statement, const QVariantList& values) {
    runStatement(module.database(), statement, values);
}

void WorkspaceTest::addSites(int count, int imageSize) {
    const QByteArray image(imageSize, char(0x5A));
    module.database().transaction();
    for (int i = 0; i < count; ++i)
        run(QStringLiteral(
                "INSERT INTO \"База изделий\" (\"КФ\", \"Улица\", \"Дом\") VALUES (?, ?, ?)"),
            {imageSize > 0 ? QVariant(image) : QVariant(), QStringLiteral("Улица %1").arg(i % 97),
             QString::number(i)});
    module.database().commit();
}

} // namespace tkm::test
