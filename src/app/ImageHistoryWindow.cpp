/*
 * Shows the stored versions of one record's image and compares a chosen version with another
 * version or with the current image. reload fetches the history, rebuilds the version table and
 * compare combo with their signals blocked, and selects the last row. A change of selection or of
 * the combo calls showComparison, which loads both images, lists the differences and hands the
 * newer contents to showTables to fill and colour the flat and key tables. Restoring asks for
 * confirmation, calls the restore callback and reloads. Version 0 throughout means the record's
 * current image.
 */
#include "app/ImageHistoryWindow.h"

#include "core/Errors.h"
#include "data/SiteConnection.h"
#include "dialogs/AppException.h"
#include "dialogs/Dialogs.h"
#include "image/ImageCodec.h"
#include "image/ImageDiff.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <span>

namespace tkm {

namespace {

// These values are the tab indices passed to insertTab and later to setTabText and setTabEnabled,
// so they must match the insertion order.
enum Page { ChangesPage = 0, FlatsPage = 1, KeysPage = 2 };

// Added keys green, removed keys red, every other changed cell yellow.
const QColor AddedColour(0xC6, 0xEF, 0xC6);
const QColor RemovedColour(0xF4, 0xC7, 0xC7);
const QColor ChangedColour(0xFF, 0xEB, 0x9C);

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString timeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString sizeText(qint64 size) {
    return QStringLiteral("%1 байт").arg(size);
}

// A table cell: an empty text stays empty, every other value as a line of text shows it.
QString cellText(const EditorValue& value) {
    // An empty variant shows as an empty cell rather than whatever valueText gives for it.
    if (std::holds_alternative<std::monostate>(value))
        return {};
    if (const auto* text = std::get_if<std::string>(&value))
        return q(*text);
    return q(valueText(value));
}

QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Leaving out ItemIsEditable keeps the cell read-only even apart from the table's
    // NoEditTriggers.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QTableWidget* makeTable(QWidget* parent, const char* name) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setDefaultSectionSize(20);
    return table;
}

// Fills `table` with one row per entry of `rows` and the columns named.
template <class Row, class Values>
void fillTable(QTableWidget& table, std::span<const char* const> columns,
               const std::vector<Row>& rows, Values values) {
    // clear() drops headers and items alike, so a table reused for a different edit type carries
    // nothing over.
    table.clear();
    table.setColumnCount(int(columns.size()));
    QStringList headers;
    for (const char* column : columns)
        headers << QString::fromUtf8(column);
    table.setHorizontalHeaderLabels(headers);
    table.setRowCount(int(rows.size()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::vector<EditorValue> cells = values(rows[row]);
        // Cells beyond the named columns are dropped, and a row with fewer cells leaves the
        // remaining columns without items.
        for (std::size_t column = 0; column < cells.size() && column < columns.size(); ++column)
            table.setItem(int(row), int(column), readOnlyItem(cellText(cells[column])));
    }
}

int columnOf(const QTableWidget& table, const std::string& name) {
    for (int column = 0; column < table.columnCount(); ++column)
        if (table.horizontalHeaderItem(column)->text() == q(name))
            return column;
    return -1;
}

void paintRow(QTableWidget& table, int row, const QColor& colour) {
    for (int column = 0; column < table.columnCount(); ++column)
        if (auto* item = table.item(row, column))
            item->setBackground(colour);
}

// The span only views the array's bytes; it is valid just as long as that QByteArray lives, which
// in showComparison covers the whole comparison.
std::span<const uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

ImageHistoryWindow::ImageHistoryWindow(SiteConnection& database, Dialogs& dialogs,
                                       ImageLocation location, Restore restore, QWidget* parent)
    : QDialog(parent), data_(database), dialogs_(dialogs), location_(std::move(location)),
      restoreVersion_(std::move(restore)) {
    setObjectName(QStringLiteral("ImageHistoryForm"));
    setWindowTitle(
        QStringLiteral("История: %1, запись %2").arg(location_.table).arg(location_.recordKey));
    resize(900, 640);

    versions_ = makeTable(this, "VersionsView");
    versions_->setColumnCount(6);
    versions_->setHorizontalHeaderLabels(
        {QStringLiteral("Версия"), QStringLiteral("Время"), QStringLiteral("Рабочее место"),
         QStringLiteral("Пользователь"), QStringLiteral("Действие"), QStringLiteral("Размер")});
    versions_->horizontalHeader()->setStretchLastSection(true);
    versions_->verticalHeader()->hide();

    compareWith_ = new QComboBox(this);
    compareWith_->setObjectName(QStringLiteral("CompareWith"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("ComparisonStatus"));

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("DiffPages"));
    changes_ = new QListWidget(pages_);
    changes_->setObjectName(QStringLiteral("ChangesList"));
    flats_ = makeTable(pages_, "FlatsDiff");
    keys_ = makeTable(pages_, "KeysDiff");
    pages_->insertTab(ChangesPage, changes_, QStringLiteral("Изменения"));
    pages_->insertTab(FlatsPage, flats_, QStringLiteral("Квартиры"));
    pages_->insertTab(KeysPage, keys_, QStringLiteral("Ключи"));

    restore_ = new QPushButton(QStringLiteral("Восстановить"), this);
    restore_->setObjectName(QStringLiteral("RestoreButton"));
    restore_->setToolTip(QStringLiteral("Вернуть записи выбранную версию образа"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));

    auto* compareRow = new QHBoxLayout;
    compareRow->addWidget(new QLabel(QStringLiteral("Сравнить выбранную версию с:"), this));
    compareRow->addWidget(compareWith_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(restore_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(versions_, 2);
    layout->addLayout(compareRow);
    layout->addWidget(pages_, 3);
    layout->addLayout(buttons);

    connect(versions_, &QTableWidget::itemSelectionChanged, this,
            [this] { guarded(versions_, [this] { showComparison(); }); });
    connect(compareWith_, &QComboBox::currentIndexChanged, this,
            [this] { guarded(compareWith_, [this] { showComparison(); }); });
    connect(restore_, &QPushButton::clicked, this,
            [this] { guarded(restore_, [this] { restoreSelected(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Filling happens in the constructor, so the window opens with the last version already
    // selected and compared.
    reload();
}

ImageHistoryWindow::~ImageHistoryWindow() = default;

void ImageHistoryWindow::reload() {
    entries_ = imageHistory(data_, location_);
    {
        // Blocking signals keeps the rebuild from firing showComparison against half-filled rows;
        // clearing the selection stops an old row index from pointing into the new entries.
        const QSignalBlocker blockVersions(versions_);
        versions_->clearSelection();
        versions_->setRowCount(int(entries_.size()));
        for (int row = 0; row < int(entries_.size()); ++row) {
            const ImageVersion& entry = entries_[row];
            const QString cells[] = {QString::number(entry.version), timeText(entry.stamp.time),
                                     entry.stamp.workstation,        entry.stamp.user,
                                     describeChange(entry.change),   sizeText(entry.size)};
            for (int column = 0; column < int(std::size(cells)); ++column)
                versions_->setItem(row, column, readOnlyItem(cells[column]));
        }
        versions_->resizeColumnsToContents();
        fillCompareList();
    }
    // With no history there is nothing to select, so restore is disabled and only the status text
    // is shown.
    if (entries_.isEmpty()) {
        restore_->setEnabled(false);
        clearComparison(QStringLiteral("Истории нет"));
        return;
    }
    // The last row is selected, which also runs the first comparison.
    selectVersion(int(entries_.size()) - 1);
}

void ImageHistoryWindow::fillCompareList() {
    const QSignalBlocker blocker(compareWith_);
    // The chosen version is saved before the clear and found again by its data; if it is gone from
    // the history, findData gives -1 and the combo falls back to index 0, "Текущий образ".
    const qint64 chosen = compareWith_->currentData().toLongLong();
    compareWith_->clear();
    compareWith_->addItem(QStringLiteral("Текущий образ"), qint64(0));
    for (const auto& entry : entries_)
        compareWith_->addItem(
            QStringLiteral("Версия %1 (%2)").arg(entry.version).arg(timeText(entry.stamp.time)),
            entry.version);
    compareWith_->setCurrentIndex(std::max(0, compareWith_->findData(chosen)));
}

void ImageHistoryWindow::selectVersion(int row) {
    {
        // Blocking here avoids a second comparison through the selection signal, since
        // showComparison is called directly just after.
        const QSignalBlocker blocker(versions_);
        versions_->selectRow(row);
    }
    versions_->scrollToItem(versions_->item(row, 0));
    showComparison();
}

QByteArray ImageHistoryWindow::imageOf(qint64 version) {
    // Version 0 reads the live blob from the record; any other number reads that stored version.
    if (version == 0)
        return data_.readBlob(location_.table, location_.field, location_.recordKey);
    return imageOfVersion(data_, version);
}

void ImageHistoryWindow::clearComparison(const QString& status) {
    status_->setText(status);
    changes_->clear();
    for (QTableWidget* table : {flats_, keys_}) {
        table->clear();
        table->setRowCount(0);
        table->setColumnCount(0);
    }
    pages_->setTabText(FlatsPage, QStringLiteral("Квартиры"));
    pages_->setTabText(KeysPage, QStringLiteral("Ключи"));
}

void ImageHistoryWindow::showComparison() {
    const auto selected = versions_->selectionModel()->selectedRows();
    // SingleSelection means at most one row is selected, so the first selected row is the
    // selection.
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    restore_->setEnabled(row >= 0);
    if (row < 0) {
        clearComparison({});
        return;
    }
    // For example, with version 5 selected and "Текущий образ" chosen, target is 0, before holds
    // version 5, after holds the current image, and the status reads "Версия 5 → текущий образ".
    const qint64 version = entries_[row].version;
    const qint64 target = compareWith_->currentData().toLongLong();
    const QByteArray before = imageOf(version);
    const QByteArray after = imageOf(target);
    // Only loading and comparing are inside the try; a failure while reading an image in imageOf
    // leaves this method as an exception.
    try {
        const EditorContents older = loadImage(bytesOf(before), 0);
        const EditorContents newer = loadImage(bytesOf(after), 0);
        const ImageComparison comparison = compareContents(older, newer);
        const QString direction = QStringLiteral("Версия %1 → %2")
                                      .arg(version)
                                      .arg(target == 0 ? QStringLiteral("текущий образ")
                                                       : QStringLiteral("версия %1").arg(target));
        status_->setText(
            comparison.differences.empty()
                ? direction + QStringLiteral(": изменений нет")
                : direction + QStringLiteral(": изменений %1").arg(comparison.differences.size()));
        changes_->clear();
        for (const auto& difference : comparison.differences)
            changes_->addItem(q(describeDifference(difference)));
        // The tables show the newer side, the comparison target, so differences are marked on that
        // side's rows.
        showTables(newer, comparison);
    } catch (const AppError& error) {
        // Images that cannot be compared (another layout, an image the editor cannot load)
        // are a finding, not a failure of the window.
        clearComparison(QString::fromUtf8(error.what()));
    }
}

void ImageHistoryWindow::showTables(const EditorContents& after,
                                    const ImageComparison& comparison) {
    // Repainting stays off while both tables are rebuilt and coloured, and is turned back on only
    // at the end.
    for (QTableWidget* table : {flats_, keys_})
        table->setUpdatesEnabled(false);
    std::visit(
        [&](const auto& edit) {
            using E = std::decay_t<decltype(edit)>;
            if constexpr (std::is_same_v<E, CallPanelEdit>)
                fillTable(*flats_, CallPanelFlatColumns, edit.flats,
                          [](const auto& flat) { return flatValues(flat); });
            else if constexpr (std::is_same_v<E, Ks700Edit>)
                fillTable(*flats_, Ks700FlatColumns, edit.flats,
                          [](const auto& flat) { return flatValues(flat); });
            else // the door controller has no flats
                fillTable(*flats_, {}, std::vector<int>{},
                          [](int) { return std::vector<EditorValue>{}; });
            constexpr bool withCallCode = std::is_same_v<E, CallPanelEdit>;
            // The call panel shows the first three key columns, the call code included; the other
            // types show two.
            fillTable(*keys_, std::span(KeyColumns).first(withCallCode ? 3 : 2), edit.keys,
                      [](const KeyRow& key) { return keyValues(key, withCallCode); });
        },
        after.edit);

    int flatChanges = 0, keyChanges = 0;
    QTableWidgetItem* firstFlat = nullptr;
    QTableWidgetItem* firstKey = nullptr;
    for (const auto& difference : comparison.differences) {
        const bool flats = difference.page == ImageDifference::Page::Flats;
        // Differences on any other page appear only in the changes list.
        if (!flats && difference.page != ImageDifference::Page::Keys)
            continue;
        QTableWidget& table = flats ? *flats_ : *keys_;
        // difference.row counts from 1, so row 1 is table row 0.
        const int row = difference.row - 1;
        QTableWidgetItem* item = table.item(row, columnOf(table, difference.column));
        if (!item)
            continue;
        (flats ? flatChanges : keyChanges)++;
        QTableWidgetItem*& first = flats ? firstFlat : firstKey;
        if (!first)
            first = item;
        item->setToolTip(q(describeDifference(difference)));
        const auto* old = std::get_if<std::string>(&difference.before);
        const auto* now = std::get_if<std::string>(&difference.after);
        // A key column going from empty to filled marks the whole row as added. Filled to empty
        // marks it removed, and because the newer table shows an empty cell there, the old key is
        // written back and struck through. Any other difference colours just its cell.
        if (!flats && difference.column == KeyColumns[0] && old && now && old->empty()) {
            paintRow(table, row, AddedColour);
        } else if (!flats && difference.column == KeyColumns[0] && old && now && now->empty()) {
            // The removed key stays readable, struck through.
            paintRow(table, row, RemovedColour);
            item->setText(q(*old));
            QFont font = item->font();
            font.setStrikeOut(true);
            item->setFont(font);
        } else {
            item->setBackground(ChangedColour);
        }
    }
    // The flats tab is usable only when the current edit type fills that table with columns.
    pages_->setTabEnabled(FlatsPage, flats_->columnCount() > 0);
    pages_->setTabText(FlatsPage, QStringLiteral("Квартиры (%1)").arg(flatChanges));
    pages_->setTabText(KeysPage, QStringLiteral("Ключи (%1)").arg(keyChanges));
    for (QTableWidget* table : {flats_, keys_}) {
        table->resizeColumnsToContents();
        table->setUpdatesEnabled(true);
    }
    // Each table scrolls to its first marked cell in the order of the differences.
    if (firstFlat)
        flats_->scrollToItem(firstFlat);
    if (firstKey)
        keys_->scrollToItem(firstKey);
}

void ImageHistoryWindow::restoreSelected() {
    const auto selected = versions_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // The entry is copied because reload() below replaces entries_.
    const ImageVersion entry = entries_[selected.first().row()];
    if (!dialogs_.confirm(this, windowTitle(),
                          QStringLiteral("Восстановить версию %1 от %2?")
                              .arg(entry.version)
                              .arg(timeText(entry.stamp.time))))
        return;
    // The callback does the restore; reloading afterwards shows the history as it stands after the
    // restore.
    restoreVersion_(entry.version);
    reload();
}

} // namespace tkm
