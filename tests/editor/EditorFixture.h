#pragma once
// The editor on a fresh workspace made by the product's own schema code, with scripted dialogs
// and the application's error hand-off recorded.

#include "data/SiteConnection.h"
#include "data/Workspace.h"
#include "dialogs/ScriptedDialogs.h"
#include "editor/DeviceEditor.h"
#include "editor/EditorGrid.h"
#include "editor/WorkTable.h"
#include "image/ImageFactory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tkm::test {

// A call-panel image of `productCode` running `programCode`, with `change` applied to its payload.
ByteImage callPanelImage(int productCode, std::string_view programCode,
                         const std::function<void(ByteImage& payload)>& change = {});

// Offsets at which two images of the same length differ.
std::vector<std::size_t> differingOffsets(const ByteImage& a, const ByteImage& b);

class EditorTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Puts `image` into the configuration image and loads it (without the modal loop).
    void load(const ByteImage& image);
    // Shows the loaded editor without a modal loop, so that focus can move.
    void showEditor();

    template <class W> W* control(const char* name) {
        auto* widget = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Edits a cell as the grid does, by the column's name.
    void edit(WorkTable& table, int row, const char* column, const QVariant& value);
    QVariant cell(WorkTable& table, int row, const char* column);
    // Rows of a work table counted by the database itself.
    int databaseRows(const QString& table);
    bool tableExists(const QString& table);

    // Runs a command as the engineer does: the action or button of that object name.
    void trigger(const char* objectName);

    std::vector<std::string> messageTexts() const;
    std::vector<std::string> messageCaptions() const;

    QTemporaryDir folder;
    WorkspaceFiles files;
    SiteConnection data;
    ScriptedDialogs dialogs;
    ConfigurationState state;
    std::unique_ptr<DeviceEditor> form;
    // Errors handed to the application's error box: the text and the error class of each.
    std::vector<std::string> reported;
    std::vector<std::string> reportedClasses;
};

} // namespace tkm::test
