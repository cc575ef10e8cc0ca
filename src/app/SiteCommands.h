#pragma once
// The main window's commands about sites: "Найти ключ" (the key search window, which also
// listens to the reader while it is open) and "Печать" (the card of the focused site, printed
// or saved as a PDF through the print dialog). Choosing a site in the search window focuses
// its record in the grid, opening "База изделий" first when another table is shown.

#include "app/KeySearchWindow.h"

#include <QObject>
#include <QPointer>

namespace tkm {

class Dialogs;
class MainWindow;
class ReaderPortControl;
class SiteConnection;

class SiteCommands : public QObject {
    Q_OBJECT
  public:
    // `reader` may be null: keys are then only typed.
    SiteCommands(MainWindow& window, SiteConnection& database, Dialogs& dialogs,
                 ReaderPortControl* reader = nullptr);
    ~SiteCommands() override;

    KeySearchWindow& keySearchWindow() { return *searchWindow_; }

  public slots:
    // Focuses the record `recordKey` of "База изделий" in the grid. Raises AppError
    // "Запись не найдена" when it is gone.
    void focusSite(qint64 recordKey);

  private slots:
    void showKeySearch();
    void printSiteCard();

  private:
    MainWindow& window_;
    SiteConnection& connection_;
    Dialogs& dialogs_;
    QPointer<KeySearchWindow> searchWindow_;
};

} // namespace tkm
