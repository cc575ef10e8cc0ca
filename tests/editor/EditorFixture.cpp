/*
 * Sets up and drives each editor test. SetUp makes a workspace in a temporary folder, opens the
 * site connection on it, builds the editor over the scripted dialogs and the configuration state,
 * and routes the application's error hand-off into `reported` and `reportedClasses`. The helpers
 * then work the editor the way a user does, through actions, buttons and `setData` on the work
 * tables. They check results by querying the database directly rather than trusting the grid.
 * `load` must come before any edit, because it copies `image` into `state.image`, and the editor
 * reads that.
 */
#include "EditorFixture.h"

#include "data/Schema.h"
#include "dialogs/AppException.h"
#include "image/Pages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QSqlQuery>

namespace tkm::test {

// Without `change`, the image is returned exactly as the factory built it. With `change`, the
// image is first put into payload form, `change` edits it there, and then it is converted back
// into pages.
ByteImage callPanelImage(int productCode, std::string_view programCode,
                         const std::function<void(ByteImage& payload)>& change) {
    ByteImage image = newCallPanelImage(productCode, programCode);
    if (change) {
        payloadFromPages(image);
        change(image);
        pagesFromPayload(image);
    }
    return image;
}

// Compares only the common length, so bytes past the end of the shorter image are never reported.
std::vector<std::size_t> differingOffsets(const ByteImage& a, const ByteImage& b) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            offsets.push_back(i);
    return offsets;
}

void EditorTest::SetUp() {
    ASSERT_TRUE(folder.isValid());
    files = createWorkspace(folder.path(), false);
    data.setWorkstationFolder(folder.filePath("workstation"));
    data.open(files.udlPath);
    form = std::make_unique<DeviceEditor>(data, dialogs, state);
    // Keeps the text and the class name of each error that reaches the application's handler, so
    // tests can tell an internal assertion from an ordinary failure.
    setAppExceptionHandler([this](QObject*, const std::exception& error) {
        reported.push_back(error.what());
        reportedClasses.push_back(errorClassName(error).toStdString());
    });
}

void EditorTest::TearDown() {
    // The handler is cleared before the form is destroyed, so the lambda that captures `this` does
    // not stay installed after the fixture is gone.
    setAppExceptionHandler({});
    form.reset();
}

void EditorTest::trigger(const char* objectName) {
    const QString name = QString::fromLatin1(objectName);
    // An action of that name is tried first and a button second; if neither exists, the test fails
    // rather than silently doing nothing.
    if (auto* action = form->findChild<QAction*>(name))
        action->trigger();
    else if (auto* button = form->findChild<QAbstractButton*>(name))
        button->click();
    else
        ADD_FAILURE() << "no command " << objectName;
}

void EditorTest::load(const ByteImage& image) {
    // `form->load()` reads `state.image`, so the image has to be stored there first.
    state.image = image;
    form->load();
}

void EditorTest::showEditor() {
    form->show();
    form->activateWindow();
    // Processes pending events so that showing and activating the window take effect before the
    // test moves focus or opens cell editors.
    QApplication::processEvents();
}

void EditorTest::edit(WorkTable& table, int row, const char* column, const QVariant& value) {
    // A negative column index means the name is unknown, so the test stops here instead of writing
    // to an invalid index.
    const int c = table.columnOf(QString::fromUtf8(column));
    ASSERT_GE(c, 0) << column;
    // Goes through `setData` with `EditRole`, the same path the grid takes, so the table's own
    // validation runs and can refuse the value.
    ASSERT_TRUE(table.setData(table.index(row, c), value, Qt::EditRole)) << column;
}

QVariant EditorTest::cell(WorkTable& table, int row, const char* column) {
    // The column is not checked here, so a misspelt name yields whatever `value` returns for a
    // negative column.
    return table.value(row, table.columnOf(QString::fromUtf8(column)));
}

int EditorTest::databaseRows(const QString& table) {
    QSqlQuery query(data.database());
    // Returns -1 when the query fails or gives no row, which keeps a dropped table apart from an
    // empty one.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + data.dialect().quote(table)) ||
        !query.next())
        return -1;
    return query.value(0).toInt();
}

bool EditorTest::tableExists(const QString& table) {
    QSqlQuery query(data.database());
    // A table counts as existing exactly when a SELECT on it succeeds.
    return query.exec(QStringLiteral("SELECT * FROM ") + data.dialect().quote(table));
}

std::vector<std::string> EditorTest::messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& message : dialogs.messages())
        texts.push_back(message.text.toStdString());
    return texts;
}

std::vector<std::string> EditorTest::messageCaptions() const {
    std::vector<std::string> captions;
    for (const auto& message : dialogs.messages())
        captions.push_back(message.caption.toStdString());
    return captions;
}

} // namespace tkm::test
