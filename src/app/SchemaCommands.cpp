#include "app/SchemaCommands.h"

#include "app/GridView.h"
#include "app/MainWindow.h"
#include "app/NewColumnDialog.h"
#include "app/TableBrowser.h"
#include "data/ProductBaseImport.h"
#include "data/Schema.h"
#include "data/SchemaEditing.h"
#include "data/SiteConnection.h"
#include "dialogs/AppException.h"
#include "dialogs/Dialogs.h"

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

SchemaCommands::SchemaCommands(MainWindow& form, SiteConnection& module, Dialogs& dialogs,
                               QSettings& settings)
    : QObject(&form), form_(form), module_(module), dialogs_(dialogs), settings_(settings),
      showColumnForm_([](NewColumnDialog& dialog) { return dialog.exec() == QDialog::Accepted; }) {
    const std::pair<const char*, void (SchemaCommands::*)()> handlers[] = {
        {"CreateTable", &SchemaCommands::createTable},
        {"DropTable", &SchemaCommands::dropTable},
        {"CreateColumn", &SchemaCommands::createColumn},
        {"DropColumn", &SchemaCommands::dropColumn},
        {"ChangeColumn", &SchemaCommands::changeColumn},
        {"Import", &SchemaCommands::importBase},
    };
    for (const auto& [name, handler] : handlers) {
        QAction* action = form_.command(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, action, handler] {
            guarded(action, [this, handler] { (this->*handler)(); });
        });
    }
}

SchemaCommands::~SchemaCommands() = default;

NewColumnDialog* SchemaCommands::columnDialog() const {
    return columnForm_;
}

NewColumnDialog& SchemaCommands::columnForm() {
    if (!columnForm_)
        columnForm_ = new NewColumnDialog(&form_);
    return *columnForm_;
}

void SchemaCommands::reshape(const std::function<void()>& change) {
    module_.requireIdle();
    form_.browser().dataSet().close();
    withCleanup(change, [this] { form_.openTable(); });
}

void SchemaCommands::createTable() {
    const auto name = dialogs_.input(&form_, {QStringLiteral("Введите название таблицы"), {}, {}});
    if (!name || !isUserTableName(*name))
        return;
    const QString parent = form_.currentTable();
    reshape([&] { createDetailTable(module_, *name, parent); });
    // The new table takes its sorted place in the list and is opened at once.
    QComboBox& selector = form_.workSelector();
    selector.setCurrentIndex(-1);
    int index = 0;
    while (index < selector.count() &&
           selector.itemText(index).compare(*name, Qt::CaseInsensitive) <= 0)
        ++index;
    selector.insertItem(index, *name);
    selector.setCurrentIndex(index);
}

void SchemaCommands::dropTable() {
    QComboBox& selector = form_.workSelector();
    if (selector.count() < 2)
        return; // the last table is never dropped
    const QString table = form_.currentTable();
    if (table.isEmpty() || !dialogs_.confirm(&form_, table, QStringLiteral("Удалить?")))
        return;
    module_.requireIdle();
    form_.browser().dataSet().close();
    // A dropped table is not opened again; after a failed drop the table is shown again.
    recoverOnFailure([&] { tkm::dropTable(module_, table); }, [this] { form_.openTable(); });
    selector.setCurrentIndex(-1);
    selector.removeItem(selector.findText(table));
    selector.setCurrentIndex(0);
    // The dropped table's saved layout goes with it (it was written once more on leaving).
    settings_.remove(TableBrowser::layoutGroupOf(table));
}

void SchemaCommands::createColumn() {
    NewColumnDialog& dialog = columnForm();
    dialog.nameEdit().setEnabled(true);
    if (!showColumnForm_(dialog))
        return;
    const QString table = form_.currentTable();
    const auto column = parseColumnDefinition(dialog.nameEdit().text(), dialog.typeText());
    reshape([&] { addColumn(module_, table, column); });
}

void SchemaCommands::dropColumn() {
    const QString caption = form_.browser().focusedColumnCaption();
    if (caption.isEmpty())
        return; // no focused column: nothing to drop
    if (!dialogs_.confirm(&form_, caption, QStringLiteral("Удалить?")))
        return;
    const QString table = form_.currentTable();
    reshape([&] { removeColumn(module_, table, caption); });
}

void SchemaCommands::changeColumn() {
    const QString caption = form_.browser().focusedColumnCaption();
    // The key and the configuration column are never changed here.
    if (caption.isEmpty() || caption == RecordNoField || caption == ImageField)
        return;
    NewColumnDialog& dialog = columnForm();
    dialog.nameEdit().setEnabled(false);
    dialog.nameEdit().setText(caption);
    dialog.typeList().setCurrentIndex(-1);
    dialog.sizeList().setCurrentIndex(-1);
    dialog.sizeList().setEnabled(false);
    if (!showColumnForm_(dialog))
        return;
    const QString table = form_.currentTable();
    reshape([&] {
        tkm::changeColumn(module_, table, parseColumnDefinition(caption, dialog.typeText()));
    });
}

void SchemaCommands::importBase() {
    if (form_.workSelector().currentText() != ProductBaseTable)
        return;
    FileRequest request;
    request.filter = QStringLiteral("Базы TKM-R1|*.ptr");
    request.defaultSuffix = QStringLiteral("ptr");
    const auto path = dialogs_.fileName(&form_, request);
    if (!path)
        return;
    GridView& view = form_.browser().tableView();
    view.setUpdatesEnabled(false);
    reshape([&] {
        withCleanup([&] { importProductBase(module_, *path, processPendingEvents); },
                    [&] { view.setUpdatesEnabled(true); });
    });
}

} // namespace tkm
