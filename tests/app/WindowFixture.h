/*
 * Test fixture that drives a MainWindow against a workspace made in a temporary folder, with
 * settings in an INI file in that folder and dialogs answered from a script. SetUp builds the
 * workspace files and the settings. Tests call prepare while no window is open to write rows
 * straight into the database, then call start, which builds the SiteConnection first and then the
 * window from it, the settings and the dialogs. Because the window is built from those objects,
 * TearDown and restart always drop the window before the connection. The window's terminate
 * requests are only counted in terminations.
 */
#pragma once
// A main window on a workspace made by the product's own schema code, with settings in a
// temporary INI file and scripted dialogs.

#include "app/MainWindow.h"
#include "app/TableBrowser.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteDatabase.h"
#include "data/Workspace.h"
#include "dialogs/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tkm::test {

class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // files keeps the database and data-link paths that prepare and start use later; they lie
        // inside folder, so they go away with the fixture.
        files = createWorkspace(folder.path(), false);
        settings =
            std::make_unique<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat);
    }
    void TearDown() override {
        // The window was made from *module, so it is destroyed first.
        form.reset();
        module.reset();
    }

    // Runs statements on the database before the window opens it.
    void prepare(std::initializer_list<QString> statements, const QVariantList& values = {}) {
        // The database is a local of this block and closes before the function returns, ahead of
        // any later start; every statement is given the same bound values.
        ScopedDatabase database(files.databasePath, false);
        for (const auto& statement : statements)
            runStatement(database.db(), statement, values);
    }

    void start(const QString& udl = {}) {
        module = std::make_unique<SiteConnection>();
        module->setWorkstationFolder(folder.filePath("workstation"));
        form = std::make_unique<MainWindow>(*module, *settings, dialogs,
                                            udl.isEmpty() ? files.udlPath : udl);
        // Terminate requests only raise the counter, so a test can check how often the window
        // asked to end.
        form->setTerminate([this] { ++terminations; });
        form->show();
        // Lets the show and the events it queued run before the test acts on the window.
        QApplication::processEvents();
    }

    // Closes the window (answering "Выйти?" with Yes) and starts it again.
    void restart() {
        // This queued Yes is taken by the exit question that close raises; without it close would
        // not return true.
        dialogs.answer(ButtonYes);
        ASSERT_TRUE(form->close());
        form.reset();
        module.reset();
        dialogs.clear();
        start();
    }

    TableBrowser& grid() { return form->browser(); }
    BrowseDataSet& data() { return grid().dataSet(); }
    QAction* command(const char* name) { return form->command(QString::fromLatin1(name)); }
    int field(const char* name) { return data().fieldIndex(QString::fromUtf8(name)); }
    // The texts of the error boxes shown so far.
    std::vector<std::string> errorTexts() const {
        std::vector<std::string> texts;
        for (const auto& message : dialogs.messages())
            if (message.icon == DialogIcon::Error)
                texts.push_back(message.text.toStdString());
        return texts;
    }
    void choose(const QString& table) {
        // findText gives -1 for a name that is not in the selector, and the assertion then prints
        // that name.
        const int index = form->workSelector().findText(table);
        ASSERT_GE(index, 0) << table.toStdString();
        form->workSelector().setCurrentIndex(index);
        QApplication::processEvents();
    }

    QTemporaryDir folder;
    WorkspaceFiles files;
    std::unique_ptr<QSettings> settings;
    ScriptedDialogs dialogs;
    std::unique_ptr<SiteConnection> module;
    std::unique_ptr<MainWindow> form;
    int terminations = 0;
};

} // namespace tkm::test
