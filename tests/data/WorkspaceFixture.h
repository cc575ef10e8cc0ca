#pragma once
// A fresh workspace (database + udl) in a temporary folder, made by the product's own code.

#include "data/SiteConnection.h"
#include "data/Workspace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tkm::test {

class WorkspaceTest : public testing::Test {
  protected:
    void SetUp() override;
    // Opens the data module on the workspace.
    void openModule();
    // Runs statements directly on the open module's connection.
    void run(const QString& statement, const QVariantList& values = {});
    // Appends `count` site records, each with an image of `imageSize` bytes.
    void addSites(int count, int imageSize);

    QTemporaryDir folder;
    WorkspaceFiles files;
    SiteConnection module;
};

} // namespace tkm::test
