#pragma once
// The main window's commands that reshape the database ("Новая таблица", "Удалить таблицу",
// "Новая колонка", "Удалить колонку", "Изменить колонку") and "Импорт" of the older
// product's bases. Each ends by opening the current table again, also when it fails; the
// failure then reaches the error box.

#include <QObject>
#include <QPointer>

#include <functional>

class QSettings;

namespace tkm {

class Dialogs;
class SiteConnection;
class MainWindow;
class NewColumnDialog;

class SchemaCommands : public QObject {
    Q_OBJECT
  public:
    // How the column dialog is shown; true when the user pressed OK. The window shows it
    // modally; tests fill it and answer.
    using ShowColumnDialog = std::function<bool(NewColumnDialog& dialog)>;

    SchemaCommands(MainWindow& window, SiteConnection& database, Dialogs& dialogs,
                   QSettings& settings);
    ~SchemaCommands() override;

    void setShowColumnDialog(ShowColumnDialog show) { showColumnDialog_ = std::move(show); }
    // The column dialog, once a column command has created it.
    NewColumnDialog* columnDialog() const;

  private slots:
    void createTable();
    void dropTable();
    void createColumn();
    void dropColumn();
    void changeColumn();
    void importBase();

  private:
    NewColumnDialog& columnDialogOrNew();
    // Closes the grid's records, runs `change`, and opens the current table again however
    // `change` ends.
    void reshape(const std::function<void()>& change);

    MainWindow& window_;
    SiteConnection& connection_;
    Dialogs& dialogs_;
    QSettings& settings_;
    QPointer<NewColumnDialog> columnDialog_;
    ShowColumnDialog showColumnDialog_;
};

} // namespace tkm
