// The editor on a site database on a PostgreSQL server: the same edits, fills and carried keys
// give the same images as on a SQLite file.

#include "EditorFixture.h"

#include "dialogs/AppException.h"
#include "support/RequirePostgres.h"

#include <QAction>
#include <QTabWidget>

namespace tkm::test {

namespace {

// Edits a call panel, fills a flags column, copies its keys and pastes them into a fresh
// panel: the two images stored.
std::pair<ByteImage, ByteImage> editFillAndCarry(SiteConnection& data) {
    ScriptedDialogs dialogs;
    ConfigurationState state;
    // Each run builds its own dialogs, state and form on the connection it is given, so the file
    // run and the server run share only the sequence of edits.
    DeviceEditor form(data, dialogs, state);
    // run finds a toolbar action among the form's children by its object name and triggers it, as
    // a click would.
    const auto run = [&](const char* command) {
        form.findChild<QAction*>(QString::fromLatin1(command))->trigger();
    };
    state.image = callPanelImage(4, "HU333");
    form.load();
    WorkTable& keys = form.keysTable();
    WorkTable& rooms = form.roomsTable();
    keys.setData(keys.index(0, 0), QStringLiteral("123456"), Qt::EditRole);
    keys.setData(keys.index(8, 0), QStringLiteral("004200"), Qt::EditRole);
    rooms.setData(rooms.index(0, rooms.columnOf("PF010")), QStringLiteral("0815"), Qt::EditRole);
    rooms.setData(rooms.index(1, rooms.columnOf("PF020")), Qt::Checked, Qt::CheckStateRole);
    // Fill works on the current cell of the rooms grid, so the rooms page and row 2's PF030 cell
    // are made current first, and the text answer to Fill's prompt is scripted before the command
    // runs.
    form.pages().setCurrentIndex(DeviceEditor::RoomsPage);
    form.roomsGrid().setCurrentIndex(rooms.index(2, rooms.columnOf("PF030")));
    dialogs.answerText(QStringLiteral("True"));
    run("dxBarButtonFill");
    form.store();
    const ByteImage edited = state.image;

    // Copy runs on the stored panel; Paste runs after a fresh image is loaded, so the second image
    // gets its keys only from what was pasted.
    run("dxBarButtonCopy");
    state.image = callPanelImage(4, "HU333");
    form.load();
    run("dxBarButtonPaste");
    form.store();
    return {edited, state.image};
}

} // namespace

TEST(EditorOnAServer, SameEditsGiveTheSameImagesAsOnAFile) {
    TKM_REQUIRE_POSTGRES_SERVER();
    std::vector<std::string> reported;
    // Anything that reaches the application's exception handler is collected so that a failed
    // command fails the test; the handler is cleared before reported goes out of scope.
    setAppExceptionHandler(
        [&](QObject*, const std::exception& error) { reported.push_back(error.what()); });
    QTemporaryDir folder;
    SiteConnection onFile;
    onFile.setWorkstationFolder(folder.filePath("file workstation"));
    onFile.open(createWorkspace(folder.filePath("file"), false).udlPath);
    auto& server = PostgresServer::shared();
    const QString udl = folder.filePath("server.udl");
    server.writeDataLink(udl, server.createDatabase());
    SiteConnection onServer;
    onServer.setWorkstationFolder(folder.filePath("server workstation"));
    onServer.open(udl);

    const auto onFileImages = editFillAndCarry(onFile);
    const auto onServerImages = editFillAndCarry(onServer);
    setAppExceptionHandler({});
    // The message after << is built only when the expectation fails, and then reported holds at
    // least one text, so front() has an element to return.
    EXPECT_TRUE(reported.empty()) << reported.front();
    // Both images must differ from a fresh panel, so that equal results cannot come from edits
    // that did nothing.
    EXPECT_NE(onFileImages.first, callPanelImage(4, "HU333"));
    EXPECT_NE(onFileImages.second, callPanelImage(4, "HU333"));
    EXPECT_EQ(onServerImages.first, onFileImages.first);
    EXPECT_EQ(onServerImages.second, onFileImages.second);
}

} // namespace tkm::test
