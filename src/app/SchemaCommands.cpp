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

// The key and the configuration column are never dropped or changed from the window: without
// the key no record can be told apart, and the configurations of every site live in "КФ".
bool isProtectedColumn(const QString& caption) {
    return caption == RecordNoField || caption == ImageField;
}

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

SchemaCommands::SchemaCommands(MainWindow& window, SiteConnection& database, Dialogs& dialogs,
                               QSettings& settings)
    : QObject(&window), window_(window), connection_(database), dialogs_(dialogs),
      settings_(settings), showColumnDialog_([](NewColumnDialog& dialog) {
          return dialog.exec() == QDialog::Accepted;
      }) {
    const std::pair<const char*, void (SchemaCommands::*)()> handlers[] = {
        {"CreateTable", &SchemaCommands::createTable},
        {"DropTable", &SchemaCommands::dropTable},
        {"CreateColumn", &SchemaCommands::createColumn},
        {"DropColumn", &SchemaCommands::dropColumn},
        {"ChangeColumn", &SchemaCommands::changeColumn},
        {"Import", &SchemaCommands::importBase},
    };
    for (const auto& entry : handlers) {
        QAction* action = window_.command(QString::fromLatin1(entry.first));
        connect(action, &QAction::triggered, this, [this, action, handler = entry.second] {
            guarded(action, [this, handler] { (this->*handler)(); });
        });
    }
}

SchemaCommands::~SchemaCommands() = default;

NewColumnDialog* SchemaCommands::columnDialog() const {
    return columnDialog_;
}

NewColumnDialog& SchemaCommands::columnDialogOrNew() {
    if (!columnDialog_)
        columnDialog_ = new NewColumnDialog(&window_);
    return *columnDialog_;
}

void SchemaCommands::reshape(const std::function<void()>& change) {
    connection_.requireIdle();
    window_.browser().dataSet().close();
    withCleanup(change, [this] { window_.openTable(); });
}

void SchemaCommands::createTable() {
    const auto name =
        dialogs_.input(&window_, {QStringLiteral("Введите название таблицы"), {}, {}});
    if (!name || !isUserTableName(*name))
        return;
    const QString parent = window_.currentTable();
    reshape([&] { createDetailTable(connection_, *name, parent); });
    // The new table takes its sorted place in the list and is opened at once.
    QComboBox& selector = window_.workSelector();
    selector.setCurrentIndex(-1);
    int index = 0;
    while (index < selector.count() &&
           selector.itemText(index).compare(*name, Qt::CaseInsensitive) <= 0)
        ++index;
    selector.insertItem(index, *name);
    selector.setCurrentIndex(index);
}

void SchemaCommands::dropTable() {
    QComboBox& selector = window_.workSelector();
    if (selector.count() < 2)
        return; // the last table is never dropped
    const QString table = window_.currentTable();
    if (table.isEmpty() || !dialogs_.confirm(&window_, table, QStringLiteral("Удалить?")))
        return;
    connection_.requireIdle();
    window_.browser().dataSet().close();
    // A dropped table is not opened again; after a failed drop the table is shown again.
    recoverOnFailure([&] { tkm::dropTable(connection_, table); }, [this] { window_.openTable(); });
    selector.setCurrentIndex(-1);
    selector.removeItem(selector.findText(table));
    selector.setCurrentIndex(0);
    // The dropped table's saved layout goes with it (it was written once more on leaving).
    settings_.remove(TableBrowser::layoutGroupOf(table));
}

void SchemaCommands::createColumn() {
    NewColumnDialog& dialog = columnDialogOrNew();
    dialog.nameEdit().setEnabled(true);
    if (!showColumnDialog_(dialog))
        return;
    const QString table = window_.currentTable();
    const auto column = parseColumnDefinition(dialog.nameEdit().text(), dialog.typeText());
    reshape([&] { addColumn(connection_, table, column); });
}

void SchemaCommands::dropColumn() {
    const QString caption = window_.browser().focusedColumnCaption();
    if (caption.isEmpty() || isProtectedColumn(caption))
        return; // no focused column, or one that is never dropped
    if (!dialogs_.confirm(&window_, caption, QStringLiteral("Удалить?")))
        return;
    const QString table = window_.currentTable();
    reshape([&] { removeColumn(connection_, table, caption); });
}

void SchemaCommands::changeColumn() {
    const QString caption = window_.browser().focusedColumnCaption();
    if (caption.isEmpty() || isProtectedColumn(caption))
        return;
    NewColumnDialog& dialog = columnDialogOrNew();
    dialog.nameEdit().setEnabled(false);
    dialog.nameEdit().setText(caption);
    dialog.typeList().setCurrentIndex(-1);
    dialog.sizeList().setCurrentIndex(-1);
    dialog.sizeList().setEnabled(false);
    if (!showColumnDialog_(dialog))
        return;
    const QString table = window_.currentTable();
    reshape([&] {
        tkm::changeColumn(connection_, table, parseColumnDefinition(caption, dialog.typeText()));
    });
}

void SchemaCommands::importBase() {
    if (window_.workSelector().currentText() != ProductBaseTable)
        return;
    FileRequest request;
    request.filter = QStringLiteral("Базы TKM-R1|*.ptr");
    request.defaultSuffix = QStringLiteral("ptr");
    const auto path = dialogs_.fileName(&window_, request);
    if (!path)
        return;
    GridView& view = window_.browser().tableView();
    view.setUpdatesEnabled(false);
    reshape([&] {
        withCleanup([&] { importProductBase(connection_, *path, processPendingEvents); },
                    [&] { view.setUpdatesEnabled(true); });
    });
}

} // namespace tkm
