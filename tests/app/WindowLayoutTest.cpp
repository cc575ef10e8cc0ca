// The windows at the smallest screen they are made for (800 x 600): every label shows its whole
// text, the lists fit their items, and the sizes chosen by the engineer come back.

#include "StationFixture.h"
#include "app/DeviceSettingsDialog.h"
#include "app/ImageHistoryWindow.h"
#include "app/KeySearchWindow.h"
#include "app/NewImageDialog.h"
#include "data/ImageHistory.h"
#include "data/SiteImages.h"
#include "dialogs/QtDialogs.h"
#include "dialogs/QtTranslations.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabWidget>
#include <QTranslator>

using namespace tkm;
using namespace tkm::test;

namespace {

// Labels, ticks and buttons whose text does not fit the room the layout gave them, as
// "name: text".
std::vector<std::string> cutLabels(QWidget& window) {
    // Each entry is "objectName: text", so a failing expectation shows both which widget was cut
    // and what it was meant to show.
    std::vector<std::string> cut;
    const auto note = [&cut](const QWidget* widget, const QString& text) {
        cut.push_back((widget->objectName() + QStringLiteral(": ") + text).toStdString());
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // Widgets hidden within the window and empty labels are skipped, because they take up no
        // room that could cut anything.
        if (!label->isVisibleTo(&window) || label->text().isEmpty())
            continue;
        // A wrapping label may grow downwards, so it fits when the height it needs at its current
        // width is within its height; any other label must fit across its preferred width.
        const bool fits = label->wordWrap()
                              ? label->heightForWidth(label->width()) <= label->height()
                              : label->sizeHint().width() <= label->width();
        if (!fits)
            note(label, label->text());
    }
    // Buttons and ticks are checked on width only, since their text never wraps.
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&window) && !button->text().isEmpty() &&
            button->sizeHint().width() > button->width())
            note(button, button->text());
    return cut;
}

// Lays `window` out at `size` as it would be shown; with TKM_SHOTS naming a folder, a picture
// of it goes there, to look at a layout with one's own eyes.
void layOut(QWidget& window, QSize size) {
    // The resize comes before show, so the first layout pass already happens at the given size.
    window.resize(size);
    window.show();
    QApplication::processEvents();
    // The picture is named after the window's objectName, so windows shown in turn need different
    // names or their pictures overwrite each other.
    if (qEnvironmentVariableIsSet("TKM_SHOTS"))
        window.grab().save(qEnvironmentVariable("TKM_SHOTS") + QLatin1Char('/') +
                           window.objectName() + QStringLiteral(".png"));
}

} // namespace

TEST_F(StationTest, EveryLabelFitsAt800x600) {
    startStation({});
    const QSize small(800, 600);
    layOut(*form, small);
    EXPECT_EQ(cutLabels(*form), std::vector<std::string>{});

    DeviceEditor& editor = station->editor();
    // All four images are loaded one after another into the same editor, so each layout is checked
    // in a widget that earlier loads have already resized.
    const struct {
        const char* name;
        ByteImage image;
    } layouts[] = {{"KBX", newKbxImage()},
                   {"MK510", newCallPanelImage(1, "HA510")},
                   {"MK513", newCallPanelImage(4, "HU333")},
                   {"KS700", newKs700Image()}};
    for (const auto& layout : layouts) {
        station->state().image = layout.image;
        editor.load();
        editor.addKey(QStringLiteral("3D0000001234560C")); // told in the status bar
        // A name per layout keeps the TKM_SHOTS pictures apart; the name is put back after the
        // loop.
        editor.setObjectName(QStringLiteral("DeviceInfoForm-") + QLatin1String(layout.name));
        layOut(editor, small);
        EXPECT_EQ(cutLabels(editor), std::vector<std::string>{}) << layout.name;
        // The minimum size hint must also fit the screen, so the editor can still be made as small
        // as 800 x 600.
        EXPECT_LE(editor.minimumSizeHint().width(), small.width()) << layout.name;
        EXPECT_LE(editor.minimumSizeHint().height(), small.height()) << layout.name;
        editor.hide();
    }
    editor.setObjectName(QStringLiteral("DeviceInfoForm"));

    QDialog* windows[] = {&station->progressDialog(), &station->deviceSettings(),
                          &station->newImageDialog()};
    // The progress text is set before the dialog is laid out, so its label is measured with this
    // text in place.
    station->progressDialog().setText(QStringLiteral("Запись DS1996: страница 256 из 256"));
    for (QDialog* dialog : windows) {
        // Dialogs are shown at their own size hint, and then that whole size must fit on the
        // screen.
        layOut(*dialog, dialog->sizeHint());
        EXPECT_EQ(cutLabels(*dialog), std::vector<std::string>{})
            << dialog->objectName().toStdString();
        EXPECT_LE(dialog->width(), small.width());
        EXPECT_LE(dialog->height(), small.height());
        dialog->hide();
    }
}

TEST_F(StationTest, HistoryAndKeySearchWindowsFitAt800x600) {
    const ByteImage base = newCallPanelImage(4, "HU333");
    EditorContents contents = loadImage(base, 0);
    auto& panel = std::get<CallPanelEdit>(contents.edit);
    // Changing a flag and a key makes the stored image differ from base, so the history has an
    // edit to show.
    panel.flats[11].PF020 = !panel.flats[11].PF020;
    panel.keys[84].key = "0A1B2C";
    startStation({qbytes(base)});
    const ImageLocation site = siteImageLocation(1);
    storeImageWithHistory(*module, site, qbytes(storeImage(base, contents)),
                          {QStringLiteral("Редактировать"), {}, {}});

    ImageHistoryWindow history(
        *module, dialogs, site, [](qint64) {}, form.get());
    KeySearchWindow search(*module, form.get());
    for (QWidget* window : std::initializer_list<QWidget*>{&history, &search}) {
        layOut(*window, {800, 600});
        EXPECT_EQ(cutLabels(*window), std::vector<std::string>{})
            << window->objectName().toStdString();
        EXPECT_LE(window->minimumSizeHint().width(), 800);
        EXPECT_LE(window->minimumSizeHint().height(), 600);
        window->hide();
    }
}

TEST_F(StationTest, ActionListsAreWideEnoughForTheirLongestItem) {
    startStation({});
    TransferActionDialog& select = station->actionDialog();
    layOut(select, select.sizeHint());
    for (QComboBox* list : {&select.actionList(), &select.mediumList()})
        for (int item = 0; item < list->count(); ++item) {
            // Every item's text width is measured with the list's own font, and the list must be
            // wider than that by more than 20 pixels.
            const int text = list->fontMetrics().horizontalAdvance(list->itemText(item));
            EXPECT_GT(list->width(), text + 20) << list->itemText(item).toStdString();
        }
    select.hide();
}

TEST_F(StationTest, StatusPanelOneHoldsARomIdWithItsState) {
    startStation({});
    layOut(*form, {800, 600});
    auto* panel = form->findChild<QLabel*>(QStringLiteral("StatusPanel1"));
    ASSERT_NE(panel, nullptr);
    // The panel keeps the width it got from the layout, and each of these texts must fit within
    // it.
    for (const char* text :
         {"3D0000001234560C плохой", "3D0000001234560C !!!", "замыкание в линии"}) {
        panel->setText(QString::fromUtf8(text));
        EXPECT_LE(panel->sizeHint().width(), panel->width()) << text;
    }
}

TEST_F(StationTest, TheEditorComesBackAtTheSizeItWasLeftAt) {
    prepare({"INSERT INTO \"База изделий\" (\"КФ\") VALUES (?)"}, {qbytes(newKbxImage())});
    startStation({});
    DeviceEditor* editor = &station->editor();
    // The editor shows up only once runCommand opens it; this callback then resizes it, declines
    // saving and closes it, so the size it was left at is what should be stored.
    whenShown(editor, [this, editor] {
        editor->resize(900, 650);
        dialogs.answer(ButtonNo); // "Сохранить?"
        editor->close();
    });
    // Picks row 0, the row that prepare inserted, so the edit command has an image to open.
    focus(0);
    runCommand(TransferActionDialog::Edit);
    // The program is started again: a new editor starts at the size the last one was left at.
    restartStation();
    // The restart makes a new station, so the old editor pointer must not be used after it.
    editor = &station->editor();
    focus(0);
    QSize reopened;
    // reopened is read as soon as the new editor shows, before anything can resize it.
    whenShown(editor, [this, editor, &reopened] {
        reopened = editor->size();
        dialogs.answer(ButtonNo);
        editor->close();
    });
    runCommand(TransferActionDialog::Edit);
    EXPECT_EQ(reopened, QSize(900, 650));
}

TEST_F(StationTest, QtsOwnButtonsAndFileDialogsSpeakRussian) {
    // The assertion's message names the translation file and the package it comes from, for when
    // it is not installed.
    ASSERT_TRUE(loadQtTranslations(*qApp)) << "qtbase_ru.qm is missing (qt6-translations-l10n)";
    // The guard removes and deletes every translator that the load installed, so tests that run
    // later see untranslated text.
    const auto unload = qScopeGuard([] {
        for (auto* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    startStation({});
    QtDialogs shown;
    QStringList buttons;
    // A zero-delay timer fires inside the modal box's own event loop; it records the buttons and
    // clicks No, so confirm returns false.
    QTimer::singleShot(0, [&buttons] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (auto* button : box->buttons())
            buttons << button->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(shown.confirm(form.get(), ApplicationTitle, QStringLiteral("Выйти?")));
    // Sorting makes the check independent of the order the style puts the buttons in.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"&Да", "&Нет"}));

    QStringList fileButtons;
    QTimer::singleShot(0, [&fileButtons] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (auto* button : dialog->findChildren<QPushButton*>())
            fileButtons << button->text();
        // Rejecting the file dialog makes fileName return no value.
        dialog->reject();
    });
    EXPECT_FALSE(shown.fileName(form.get(), {}).has_value());
    fileButtons.sort();
    EXPECT_EQ(fileButtons, (QStringList{"&Открыть", "Отмена"}));
}
