#include "SchemaCommands.h"

#include "AppException.h"
#include "Dialogs.h"
#include "GridView.h"
#include "MainDataModuleUnit.h"
#include "MainFormUnit.h"
#include "NewColumnFormUnit.h"
#include "ProductBaseImport.h"
#include "Schema.h"
#include "SchemaEditing.h"
#include "TableBrowser.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>

namespace tkm {

namespace {

const QString ImageField = QStringLiteral("КФ");

// Runs `recover` when `body` raises and rethrows; a failure of `recover` does not hide the
// body's own error.
void recoverOnFailure(const std::function<void()>& body, const std::function<void()>& recover) {
    try {
        body();
    } catch (...) {
        try {
            recover();
        } catch (...) {
        }
        throw;
    }
}

// Runs `cleanup` after `body` however `body` ends; a failure of the cleanup does not hide
// the body's own error.
void withCleanup(const std::function<void()>& body, const std::function<void()>& cleanup) {
    recoverOnFailure(body, cleanup);
    cleanup();
}

} // namespace

SchemaCommands::SchemaCommands(TMainForm& form, TMainDataModule& module, Dialogs& dialogs,
                               QSettings& settings)
    : QObject(&form), form_(form), module_(module), dialogs_(dialogs), settings_(settings),
      showColumnForm_([](TNewColumnForm& dialog) { return dialog.exec() == QDialog::Accepted; }) {
    const std::pair<const char*, void (SchemaCommands::*)()> handlers[] = {
        {"CreateTable", &SchemaCommands::CreateTableClick},
        {"DropTable", &SchemaCommands::DropTableClick},
        {"CreateColumn", &SchemaCommands::CreateColumnClick},
        {"DropColumn", &SchemaCommands::DropColumnClick},
        {"ChangeColumn", &SchemaCommands::ChangeColumnClick},
        {"Import", &SchemaCommands::ImportClick},
    };
    for (const auto& [name, handler] : handlers) {
        QAction* action = form_.Command(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, action, handler] {
            Guarded(action, [this, handler] { (this->*handler)(); });
        });
    }
}

SchemaCommands::~SchemaCommands() = default;

TNewColumnForm* SchemaCommands::NewColumnForm() const {
    return columnForm_;
}

TNewColumnForm& SchemaCommands::columnForm() {
    if (!columnForm_)
        columnForm_ = new TNewColumnForm(&form_);
    return *columnForm_;
}

void SchemaCommands::reshape(const std::function<void()>& change) {
    module_.RequireIdle();
    form_.Browser().DataSet().close();
    withCleanup(change, [this] { form_.OpenTable(); });
}

void SchemaCommands::CreateTableClick() {
    const auto name = dialogs_.input(&form_, {QStringLiteral("Введите название таблицы"), {}, {}});
    if (!name || !IsUserTableName(*name))
        return;
    const QString parent = form_.CurrentTable();
    reshape([&] { CreateDetailTable(module_.MainConnection(), module_.Dialect(), *name, parent); });
    // The new table takes its sorted place in the list and is opened at once.
    QComboBox& selector = form_.WorkSelector();
    selector.setCurrentIndex(-1);
    int index = 0;
    while (index < selector.count() &&
           selector.itemText(index).compare(*name, Qt::CaseInsensitive) <= 0)
        ++index;
    selector.insertItem(index, *name);
    selector.setCurrentIndex(index);
}

void SchemaCommands::DropTableClick() {
    QComboBox& selector = form_.WorkSelector();
    if (selector.count() < 2)
        return; // the last table is never dropped
    const QString table = form_.CurrentTable();
    if (table.isEmpty() || !dialogs_.confirm(&form_, table, QStringLiteral("Удалить?")))
        return;
    module_.RequireIdle();
    form_.Browser().DataSet().close();
    // A dropped table is not opened again; after a failed drop the table is shown again.
    recoverOnFailure([&] { DropTable(module_.MainConnection(), module_.Dialect(), table); },
                     [this] { form_.OpenTable(); });
    selector.setCurrentIndex(-1);
    selector.removeItem(selector.findText(table));
    selector.setCurrentIndex(0);
    // The dropped table's saved layout goes with it (it was written once more on leaving).
    settings_.remove(TableBrowser::LayoutGroup(table));
}

void SchemaCommands::CreateColumnClick() {
    TNewColumnForm& dialog = columnForm();
    dialog.EditName().setEnabled(true);
    if (!showColumnForm_(dialog))
        return;
    const QString table = form_.CurrentTable();
    const auto column = ParseColumnDefinition(dialog.EditName().text(), dialog.TypeText());
    reshape([&] { AddColumn(module_.MainConnection(), module_.Dialect(), table, column); });
}

void SchemaCommands::DropColumnClick() {
    const QString caption = form_.Browser().FocusedColumnCaption();
    if (caption.isEmpty())
        return; // no focused column: nothing to drop
    if (!dialogs_.confirm(&form_, caption, QStringLiteral("Удалить?")))
        return;
    const QString table = form_.CurrentTable();
    reshape([&] { RemoveColumn(module_.MainConnection(), module_.Dialect(), table, caption); });
}

void SchemaCommands::ChangeColumnClick() {
    const QString caption = form_.Browser().FocusedColumnCaption();
    // The key and the configuration column are never changed here.
    if (caption.isEmpty() || caption == RecordNoField || caption == ImageField)
        return;
    TNewColumnForm& dialog = columnForm();
    dialog.EditName().setEnabled(false);
    dialog.EditName().setText(caption);
    dialog.ComboBoxType().setCurrentIndex(-1);
    dialog.ComboBoxSize().setCurrentIndex(-1);
    dialog.ComboBoxSize().setEnabled(false);
    if (!showColumnForm_(dialog))
        return;
    const QString table = form_.CurrentTable();
    reshape([&] {
        ChangeColumn(module_.MainConnection(), module_.Dialect(), table,
                     ParseColumnDefinition(caption, dialog.TypeText()));
    });
}

void SchemaCommands::ImportClick() {
    if (form_.WorkSelector().currentText() != ProductBaseTable)
        return;
    FileRequest request;
    request.filter = QStringLiteral("Базы TKM-R1|*.ptr");
    request.defaultSuffix = QStringLiteral("ptr");
    const auto path = dialogs_.fileName(&form_, request);
    if (!path)
        return;
    GridView& view = form_.Browser().TableView();
    view.setUpdatesEnabled(false);
    reshape([&] {
        withCleanup(
            [&] {
                ImportProductBase(module_.MainConnection(), module_.Dialect(), *path,
                                  ProcessPendingEvents);
            },
            [&] { view.setUpdatesEnabled(true); });
    });
}

} // namespace tkm
