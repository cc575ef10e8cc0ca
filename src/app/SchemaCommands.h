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
class TMainDataModule;
class TMainForm;
class TNewColumnForm;

class SchemaCommands : public QObject {
    Q_OBJECT
  public:
    // How the column dialog is shown; true when the user pressed OK. The window shows it
    // modally; tests fill it and answer.
    using ShowColumnForm = std::function<bool(TNewColumnForm& form)>;

    SchemaCommands(TMainForm& form, TMainDataModule& module, Dialogs& dialogs, QSettings& settings);
    ~SchemaCommands() override;

    void SetShowColumnForm(ShowColumnForm show) { showColumnForm_ = std::move(show); }
    // The column dialog, once a column command has created it.
    TNewColumnForm* NewColumnForm() const;

    void CreateTableClick();
    void DropTableClick();
    void CreateColumnClick();
    void DropColumnClick();
    void ChangeColumnClick();
    void ImportClick();

  private:
    TNewColumnForm& columnForm();
    // Closes the grid's records, runs `change`, and opens the current table again however
    // `change` ends.
    void reshape(const std::function<void()>& change);

    TMainForm& form_;
    TMainDataModule& module_;
    Dialogs& dialogs_;
    QSettings& settings_;
    QPointer<TNewColumnForm> columnForm_;
    ShowColumnForm showColumnForm_;
};

} // namespace tkm
