// Which workspace the window opens at start, with the user's data folder in a temporary
// XDG_DATA_HOME and the engineer's answers scripted.

#include "app/WorkspaceLocation.h"

#include "app/MainWindow.h"
#include "data/SiteConnection.h"
#include "data/Workspace.h"
#include "dialogs/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tkm;

namespace {

using Kind = ScriptedDialogs::Asked::Kind;

class WorkspaceLocationTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The old value is kept for TearDown; while a test runs, the application data folder lies
        // under the temporary home.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        // "start" stays empty unless a test creates a workspace in it.
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("start")));
        settings = std::make_unique<QSettings>(home.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
    }
    void TearDown() override {
        // qgetenv gives a null array when the variable was not set, so a null value unsets it
        // again instead of setting it to empty.
        if (savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);
    }

    // One start of the program in the folder "start", which holds no workspace.
    std::optional<QString> locate() {
        return locateWorkspace(*settings, dialogs, home.filePath(QStringLiteral("start")));
    }
    // A start after this one: new dialogs, the same settings.
    std::optional<QString> locateAtNextStart(ScriptedDialogs& next) {
        // Only the dialogs are new; the settings are the same object, so anything the first start
        // remembered carries over.
        return locateWorkspace(*settings, next, home.filePath(QStringLiteral("start")));
    }
    QString remembered() const { return settings->value(WorkspaceSetting).toString(); }
    std::vector<Kind> askedKinds() const {
        std::vector<Kind> kinds;
        for (const auto& entry : dialogs.asked)
            kinds.push_back(entry.kind);
        return kinds;
    }
    int errorBoxes() const {
        int count = 0;
        for (const auto& message : dialogs.messages())
            count += message.icon == DialogIcon::Error;
        return count;
    }

    QTemporaryDir home;
    QByteArray savedDataHome;
    std::unique_ptr<QSettings> settings;
    ScriptedDialogs dialogs;
};

TEST_F(WorkspaceLocationTest, WorkingFolderWorkspaceComesFirstAndIsNotRemembered) {
    const auto here = createWorkspace(home.filePath(QStringLiteral("start")), false);
    // A workspace in the working folder is opened without asking anything, and it is not written
    // to the settings.
    EXPECT_EQ(locate(), here.udlPath);
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_FALSE(settings->contains(WorkspaceSetting));

    // Also ahead of a workspace chosen earlier.
    const auto other = createWorkspace(home.filePath(QStringLiteral("other")), false);
    settings->setValue(WorkspaceSetting, other.udlPath);
    EXPECT_EQ(locate(), here.udlPath);
    // The workspace remembered earlier stays in the settings even though it was not used.
    EXPECT_EQ(remembered(), other.udlPath);
}

TEST_F(WorkspaceLocationTest, CreateMakesAWorkspaceInTheDataFolderThatTheWindowOpens) {
    // Yes to the question means a new workspace is created in the data folder.
    dialogs.answer(ButtonYes);
    const auto udl = locate();
    ASSERT_TRUE(udl);
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The check proves the data folder follows the XDG_DATA_HOME set in SetUp, so nothing is
    // written outside the temporary home.
    ASSERT_TRUE(dataFolder.startsWith(home.filePath(QStringLiteral("data"))))
        << dataFolder.toStdString();
    EXPECT_EQ(*udl, QDir(dataFolder).filePath(QStringLiteral("ZemkoARM.udl")));
    EXPECT_TRUE(QFileInfo::exists(QDir(dataFolder).filePath(DefaultDatabaseFileName)));
    EXPECT_EQ(remembered(), *udl);

    // One question, with its three ways out named.
    const auto messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, DialogIcon::Question);
    EXPECT_EQ(messages[0].buttons, ButtonYes | ButtonNo | ButtonCancel);
    EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(dataFolder)));
    EXPECT_EQ(messages[0].buttonTexts.size(), 3u);

    // The window opens the new database without an error box.
    SiteConnection database;
    MainWindow window(database, *settings, dialogs, *udl);
    // Terminate is made a no-op so that terminated() can show whether the window tried to end.
    window.setTerminate([] {});
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(window.terminated());
    EXPECT_EQ(errorBoxes(), 0);
    EXPECT_GE(window.workSelector().findText(QStringLiteral("База изделий")), 0);

    // The next start goes straight there.
    ScriptedDialogs next;
    EXPECT_EQ(locateAtNextStart(next), udl);
    EXPECT_TRUE(next.asked.empty());
}

TEST_F(WorkspaceLocationTest, ChosenWorkspaceIsRememberedForTheNextStart) {
    const auto existing = createWorkspace(home.filePath(QStringLiteral("site")), false);
    // No means "choose an existing one"; the text answer is then the path the file dialog returns.
    dialogs.answer(ButtonNo);
    dialogs.answerText(existing.udlPath);
    EXPECT_EQ(locate(), existing.udlPath);
    EXPECT_EQ(askedKinds(), (std::vector<Kind>{Kind::Message, Kind::File}));
    EXPECT_EQ(remembered(), existing.udlPath);
    // Choosing an existing workspace must not create the default data folder.
    EXPECT_FALSE(QFileInfo::exists(defaultWorkspaceFolder()));

    ScriptedDialogs next;
    EXPECT_EQ(locateAtNextStart(next), existing.udlPath);
    EXPECT_TRUE(next.asked.empty());
}

TEST_F(WorkspaceLocationTest, CancelEndsQuietlyAndLeavesNothingBehind) {
    dialogs.answer(ButtonCancel);
    EXPECT_FALSE(locate());
    EXPECT_EQ(askedKinds(), std::vector<Kind>{Kind::Message});
    EXPECT_FALSE(settings->contains(WorkspaceSetting));
    EXPECT_FALSE(QFileInfo::exists(defaultWorkspaceFolder()));
}

TEST_F(WorkspaceLocationTest, CancelledOrWrongChoicesLeadBackToTheQuestion) {
    QFile notADataLink(home.filePath(QStringLiteral("notes.udl")));
    ASSERT_TRUE(notADataLink.open(QIODevice::WriteOnly));
    notADataLink.write("just some notes\n");
    notADataLink.close();
    // A data folder that cannot be made: a file stands in its parent's place.
    QFile blocker(home.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The answers are used in order: cancel the file dialog, pick a file that names no database,
    // acknowledge that error, try to create, acknowledge the second error, then cancel. That gives
    // eight questions, two of them error boxes.
    dialogs.answer(ButtonNo); // choose, then cancel the file dialog
    dialogs.answerText(std::nullopt);
    dialogs.answer(ButtonNo); // choose a file that names no database
    dialogs.answerText(notADataLink.fileName());
    dialogs.answer(ButtonOk);
    dialogs.answer(ButtonYes); // create where no folder can be made
    dialogs.answer(ButtonOk);
    dialogs.answer(ButtonCancel);
    EXPECT_FALSE(locate());
    EXPECT_EQ(askedKinds(),
              (std::vector<Kind>{Kind::Message, Kind::File, Kind::Message, Kind::File,
                                 Kind::Message, Kind::Message, Kind::Message, Kind::Message}));
    EXPECT_EQ(errorBoxes(), 2);
    // unanswered stays 0, so every question found an answer in the script.
    EXPECT_EQ(dialogs.unanswered, 0);
    EXPECT_FALSE(settings->contains(WorkspaceSetting));
}

TEST_F(WorkspaceLocationTest, MissingRememberedWorkspaceIsNamedInTheQuestion) {
    const QString gone = home.filePath(QStringLiteral("usb-stick/ZemkoARM.udl"));
    settings->setValue(WorkspaceSetting, gone);
    dialogs.answer(ButtonCancel);
    EXPECT_FALSE(locate());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(gone));
    // Cancelling keeps the remembered path, even though the workspace it names is gone.
    EXPECT_EQ(remembered(), gone);
}

TEST_F(WorkspaceLocationTest, WorkspaceInTheDataFolderIsFoundAfterTheSettingsWereReset) {
    // This workspace is made directly in the default folder, with no setting pointing at it;
    // locate finds it without a question and then remembers it.
    const auto own = createWorkspace(defaultWorkspaceFolder(), false);
    EXPECT_EQ(locate(), own.udlPath);
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(remembered(), own.udlPath);
}

} // namespace
