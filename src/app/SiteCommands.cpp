/*
 * Wires the window's "FindKey" and "PrintSiteCard" actions and the search window's siteChosen
 * signal to handlers, each run inside guarded with the action or the search window as its widget.
 * focusSite first brings "База изделий" into the grid when another table is shown. It then looks
 * for the key three times: in the loaded records, again with the filter removed, and again after a
 * refresh. printSiteCard takes the record key of the focused row, looks the site up in the
 * database and prints its card or writes it to a PDF file.
 */
#include "app/SiteCommands.h"

#include "app/KeySearchWindow.h"
#include "app/MainWindow.h"
#include "app/ReaderPortControl.h"
#include "app/TableBrowser.h"
#include "core/Errors.h"
#include "data/Schema.h"
#include "data/SiteImages.h"
#include "dialogs/AppException.h"
#include "dialogs/Dialogs.h"
#include "report/SiteCard.h"
#include "report/SiteCardDocument.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>

namespace tkm {

SiteCommands::SiteCommands(MainWindow& window, SiteConnection& database, Dialogs& dialogs,
                           ReaderPortControl* reader)
    : QObject(&window), window_(window), connection_(database), dialogs_(dialogs) {
    // The search window is created once, here; the other methods reach it through searchWindow_.
    searchWindow_ = new KeySearchWindow(connection_, &window);
    searchWindow_->setWindowFlag(Qt::Window);
    connect(searchWindow_, &KeySearchWindow::siteChosen, this,
            [this](qint64 recordKey) { guarded(searchWindow_, [&] { focusSite(recordKey); }); });
    // Without a reader no key reaches the search window except by typing.
    if (reader)
        connect(reader, &ReaderPortControl::keyTouched, searchWindow_,
                &KeySearchWindow::takeTouchedKey);

    const std::pair<const char*, void (SiteCommands::*)()> handlers[] = {
        {"FindKey", &SiteCommands::showKeySearch},
        {"PrintSiteCard", &SiteCommands::printSiteCard},
    };
    for (const auto& entry : handlers) {
        QAction* action = window_.command(QString::fromLatin1(entry.first));
        connect(action, &QAction::triggered, this, [this, action, handler = entry.second] {
            // The member pointer is looked up per action, so one lambda shape serves every entry
            // of the table above.
            guarded(action, [&] { (this->*handler)(); });
        });
    }
}

SiteCommands::~SiteCommands() {
    // The window is its parent, so that it stays on top of it; it goes with these commands.
    delete searchWindow_.data();
}

void SiteCommands::showKeySearch() {
    searchWindow_->show();
    searchWindow_->raise();
    searchWindow_->activateWindow();
    // The key field gets the focus with its text selected, so a new key typed or touched replaces
    // the old one.
    searchWindow_->keyEdit().setFocus();
    searchWindow_->keyEdit().selectAll();
}

void SiteCommands::focusSite(qint64 recordKey) {
    TableBrowser& grid = window_.browser();
    if (grid.dataSet().table() != ProductBaseTable) {
        const int index = window_.workSelector().findText(ProductBaseTable);
        if (index < 0)
            throw AppError("Запись не найдена");
        // Choosing the table opens it; a failure has been shown by then.
        window_.workSelector().setCurrentIndex(index);
        // Returns quietly when switching did not end with "База изделий" open; the switch's own
        // error, if any, was already shown.
        if (grid.dataSet().table() != ProductBaseTable || !grid.dataSet().isOpen())
            return;
    }
    BrowseDataSet& records = grid.dataSet();
    int row = records.locateKey(recordKey);
    if (row < 0 && !records.filter().isEmpty()) {
        // The filter hides the record: the engineer asked for it by name.
        grid.applyFilter({});
        row = records.locateKey(recordKey);
    }
    if (row < 0) {
        // Another workstation may have added it since the grid read its records.
        grid.refresh();
        row = records.locateKey(recordKey);
    }
    if (row < 0)
        throw AppError("Запись не найдена");
    // The window is raised after focusing so the engineer sees the record instead of the search
    // window.
    grid.focusRow(row);
    window_.activateWindow();
    window_.raise();
}

void SiteCommands::printSiteCard() {
    TableBrowser& grid = window_.browser();
    const int row = grid.currentRow();
    if (grid.dataSet().table() != ProductBaseTable || row < 0)
        return;
    const qint64 recordKey = grid.dataSet().recordKey(row);
    // A key of 0 is not looked up and ends in "Запись не найдена", the same as a site the database
    // no longer has.
    const auto site = recordKey != 0 ? findSiteByKey(connection_, recordKey) : std::nullopt;
    if (!site)
        throw AppError("Запись не найдена");
    const SiteCard card = siteCardOf(*site);

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(card.title);
    printer.setPageLayout(siteCardPageLayout());
    // Cancelling the print dialog ends the command without printing or writing anything.
    if (!dialogs_.choosePrinter(&window_, printer))
        return;
    // A PDF file is written whole or not at all, as armctl writes it.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        writeSiteCardPdf(card, printer.outputFileName(), printer.pageLayout());
    else
        tkm::printSiteCard(card, printer);
}

} // namespace tkm
