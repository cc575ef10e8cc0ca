#include "WorkspaceFixture.h"

#include "Schema.h"

namespace tkm::test {

void WorkspaceTest::SetUp() {
    ASSERT_TRUE(folder.isValid());
    files = CreateWorkspace(folder.path(), false);
}

void WorkspaceTest::openModule() {
    module.Open(files.udlPath);
}

void WorkspaceTest::run(const QString& statement, const QVariantList& values) {
    RunStatement(module.MainConnection(), statement, values);
}

void WorkspaceTest::addSites(int count, int imageSize) {
    const QByteArray image(imageSize, char(0x5A));
    module.MainConnection().transaction();
    for (int i = 0; i < count; ++i)
        run(QStringLiteral(
                "INSERT INTO \"База изделий\" (\"КФ\", \"Улица\", \"Дом\") VALUES (?, ?, ?)"),
            {imageSize > 0 ? QVariant(image) : QVariant(), QStringLiteral("Улица %1").arg(i % 97),
             QString::number(i)});
    module.MainConnection().commit();
}

} // namespace tkm::test
