// Editing a loose image file: the editor runs modally on the file and the image goes back
// into the file when it closes.

#include "EditorFixture.h"

#include "editor/EditImageFile.h"

#include <QApplication>
#include <QFile>
#include <QSpinBox>
#include <QTimer>

namespace tkm::test {

namespace {

// If opening fails, ASSERT stops the test because this function returns void.
void writeFile(const QString& path, const ByteImage& image) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
}

ByteImage readFile(const QString& path) {
    QFile file(path);
    // EXPECT is used instead of ASSERT because gtest's ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    return ByteImage(bytes.begin(), bytes.end());
}

// Once the editor is up, sets the lock time and closes it.
void editWhenShown(int lockTime) {
    // A zero-delay single shot runs once the modal editor's event loop is spinning. At that point
    // the editor is the active modal widget.
    QTimer::singleShot(0, [lockTime] {
        auto* editor = qobject_cast<DeviceEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->findChild<QSpinBox*>(QStringLiteral("cxSpinEditTime"))->setValue(lockTime);
        editor->close();
    });
}

} // namespace

TEST_F(EditorTest, EditedFileIsWrittenBackWhenSavedOnClosing) {
    const QString path = folder.filePath(QStringLiteral("door.bin"));
    writeFile(path, newKbxImage());

    dialogs.answer(ButtonYes);
    editWhenShown(9);
    // 0 means the file was opened and edited. The queued Yes answers the close question and writes
    // the image back.
    EXPECT_EQ(editImageFile(path, files.udlPath, dialogs), 0);
    const ByteImage saved = readFile(path);
    ASSERT_EQ(saved.size(), 8192u);
    // The file keeps its 8192-byte size, and offset 23 now holds the lock time set in the editor.
    EXPECT_EQ(saved[23], 9);

    dialogs.answer(ButtonNo);
    editWhenShown(4);
    EXPECT_EQ(editImageFile(path, files.udlPath, dialogs), 0);
    // No on closing leaves the file byte for byte as the earlier save wrote it.
    EXPECT_EQ(readFile(path), saved);
    EXPECT_TRUE(reported.empty());
}

TEST_F(EditorTest, FileThatCannotBeEditedIsReportedAndLeftAlone) {
    const QString path = folder.filePath(QStringLiteral("erased.bin"));
    const ByteImage erased(8192, 0xFF);
    writeFile(path, erased);
    // An all-0xFF file is not a format the editor knows. It returns 1, reports the error and does
    // not rewrite the file.
    EXPECT_EQ(editImageFile(path, files.udlPath, dialogs), 1);
    EXPECT_EQ(reported, std::vector<std::string>{"Неизвестный формат"});
    EXPECT_EQ(readFile(path), erased);

    EXPECT_EQ(editImageFile(folder.filePath(QStringLiteral("missing.bin")), files.udlPath, dialogs),
              1);
    // A missing file also returns 1 and adds a second report.
    EXPECT_EQ(reported.size(), 2u);
}

} // namespace tkm::test
