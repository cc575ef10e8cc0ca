/*
 * Shows one table of the connection's main data set in a grid, with a filter bar and an add-record
 * row above it and a navigator toolbar below. openTable reopens the records of currentTable_,
 * resets every column, then restores widths, visibility, group indexes and order from that table's
 * settings group and focuses the saved "№". Column moves and resizes write the layout back through
 * onColumnChanged, except while building_ is set. Sorting and filtering go through relocateAfter,
 * which requeries and then refocuses the remembered record. The navigator buttons, the add row and
 * commandStateChanged all follow commandState, rebuilt whenever the data set's state, its rows or
 * the current cell change.
 */
#include "app/TableBrowser.h"

#include "app/FilterDialog.h"
#include "app/GridStyles.h"
#include "app/GridView.h"
#include "core/Errors.h"
#include "data/DatabaseError.h"
#include "data/RecordConflict.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "dialogs/AppException.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace tkm {

namespace {

constexpr int MinimumColumnWidth = 16;
// How many rows dataAlign measures when it looks for a column's best width.
constexpr int BestFitRows = 64;
const QString TablesGroup = QStringLiteral("Таблицы");

// Settings keys treat '/' and '\' as separators; a table name must stay one key.
QString settingsKeyOf(QString name) {
    // '%' is escaped first so the escapes added for the separators are not escaped again; "A/B%"
    // becomes "A%2FB%25".
    name.replace(QLatin1Char('%'), QStringLiteral("%25"));
    name.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    name.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return name;
}

// Shows the wait cursor for the life of the object, so every exit path restores the cursor.
struct OverrideCursor {
    OverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
};

// Freezes repainting of the widget for the life of the object, so an exception cannot leave the
// grid frozen.
struct UpdatesLocked {
    QWidget* widget;
    explicit UpdatesLocked(QWidget* w) : widget(w) { widget->setUpdatesEnabled(false); }
    ~UpdatesLocked() { widget->setUpdatesEnabled(true); }
};

} // namespace

TableBrowser::TableBrowser(SiteConnection& module, QSettings& settings, QWidget* parent)
    : QWidget(parent), module_(module), settings_(settings), dataSet_(module.mainDataSet()) {
    setObjectName(QStringLiteral("MainGrid"));
    view_ = new GridView(this);
    view_->setObjectName(QStringLiteral("TableView"));
    // The grid shows the connection's main data set directly; every row and column index here is
    // one of the data set's own.
    view_->setModel(&dataSet_);
    view_->setAlternatingRowColors(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* header = view_->horizontalHeader();
    header->setMinimumSectionSize(MinimumColumnWidth);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setTextElideMode(Qt::ElideRight);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view_->verticalHeader()->setMinimumWidth(MinimumColumnWidth);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    // The blob delegate is set per column in openTable, only on blob fields.
    blobDelegate_ = new BlobButtonDelegate(view_);
    // Sets the edit triggers for the initial state, with incremental search off.
    setIncSearch(false);

    buildNavigator();
    newItemRow_ = new QPushButton(QStringLiteral("Здесь можно добавить запись"), this);
    newItemRow_->setObjectName(QStringLiteral("NewItemRow"));
    newItemRow_->setFlat(true);
    newItemRow_->setStyleSheet(QStringLiteral("text-align: left; color: gray; padding: 2px 20px;"));
    // The add row starts the same insertion as the navigator's "+" button.
    connect(newItemRow_, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { insertRecord(); }); });
    buildFilterBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(filterBar_);
    layout->addWidget(newItemRow_);
    layout->addWidget(view_);
    layout->addWidget(navigator_);

    connect(header, &QHeaderView::sectionClicked, this, [this](int position) {
        guarded(this, [&] { sortByColumn(position, QApplication::keyboardModifiers()); });
    });
    // Both signals save the layout at once; onColumnChanged ignores the moves and resizes that
    // openTable makes itself.
    connect(header, &QHeaderView::sectionMoved, this, [this] { onColumnChanged(); });
    connect(header, &QHeaderView::sectionResized, this, [this] { onColumnChanged(); });
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                onCurrentChanged(current, previous);
            });
    connect(&dataSet_, &BrowseDataSet::stateChanged, this, [this] {
        updateNavigator();
        emit commandStateChanged();
        emit focusChanged();
    });
    connect(&dataSet_, &QAbstractItemModel::rowsInserted, this, [this] {
        updateNavigator();
        emit commandStateChanged();
    });
    // Errors and conflicts raised by the data set on its own, outside any command, are shown
    // against the grid.
    connect(&dataSet_, &BrowseDataSet::errorOccurred, this, [this](const QString& message) {
        reportAppException(view_, DatabaseError(message.toStdString()));
    });
    connect(&dataSet_, &BrowseDataSet::conflictOccurred, this, [this](qint64 key, bool deleted) {
        reportAppException(view_, RecordConflict(deleted ? RecordConflict::Kind::Deleted
                                                         : RecordConflict::Kind::Changed,
                                                 dataSet_.table(), key));
    });
    connect(blobDelegate_, &BlobButtonDelegate::clicked, this, [this](const QModelIndex& index) {
        // The clicked cell becomes current before the signal, so the handler finds the blob's
        // record focused.
        view_->setCurrentIndex(index);
        emit blobButtonClicked(index.column(), index.row());
    });
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        emit contextMenuWanted(view_->viewport()->mapToGlobal(position));
    });
    updateNavigator();
}

TableBrowser::~TableBrowser() = default;

QString TableBrowser::columnName(int position) {
    // The logical position in three uppercase hex digits: position 10 gives "_00A", 255 gives
    // "_0FF".
    return QStringLiteral("_%1").arg(position, 3, 16, QLatin1Char('0')).toUpper();
}

QString TableBrowser::layoutGroupOf(const QString& table) {
    // For a table "A/B" the group is "Таблицы/A%2FB", one key under "Таблицы".
    return TablesGroup + QLatin1Char('/') + settingsKeyOf(table);
}

QString TableBrowser::layoutGroup() const {
    return layoutGroupOf(currentTable_);
}

int TableBrowser::columnTag(int position) const {
    // The tag of a column is its visual position, the value saveTableLayout writes as "Tag".
    return view_->horizontalHeader()->visualIndex(position);
}

int TableBrowser::groupIndex(int position) const {
    // Positions outside the current columns read -1 and are ignored by setGroupIndex.
    return position >= 0 && position < int(groupIndexes_.size()) ? groupIndexes_[size_t(position)]
                                                                 : -1;
}

void TableBrowser::setGroupIndex(int position, int groupIndex) {
    if (position >= 0 && position < int(groupIndexes_.size()))
        groupIndexes_[size_t(position)] = groupIndex;
}

void TableBrowser::openTable() {
    require(!currentTable_.isEmpty(), "MainFormUnit");
    OverrideCursor hourglass;
    // building_ keeps onColumnChanged from saving the half-built layout while the sections are
    // moved and resized below.
    building_ = true;
    struct EndBuilding {
        bool& flag;
        ~EndBuilding() { flag = false; }
    } endBuilding{building_};
    UpdatesLocked locked(view_);
    view_->discardOpenEditor();

    auto* header = view_->horizontalHeader();
    // Delegates are cleared over the columns of the records still open, before close drops them.
    for (int i = 0; i < dataSet_.columnCount(); ++i)
        view_->setItemDelegateForColumn(i, nullptr);
    dataSet_.close();
    dataSet_.openTable(currentTable_);

    const int count = dataSet_.columnCount();
    // Every group index starts at -1; restoreLayout replaces it with the saved one.
    groupIndexes_.assign(size_t(count), -1);
    // Fresh columns: in field order, shown, at the default width.
    for (int position = 0; position < count; ++position) {
        const int visual = header->visualIndex(position);
        // Each logical column is put back at its own visual position, since the header keeps the
        // previous table's order.
        if (visual != position)
            header->moveSection(visual, position);
        header->setSectionHidden(position, false);
        header->resizeSection(position, header->defaultSectionSize());
        if (dataSet_.fields()[position].blob)
            view_->setItemDelegateForColumn(position, blobDelegate_);
    }
    // Re-enables saving, which a failed settings write may have turned off for the previous table.
    layoutStoreEnabled_ = true;
    restoreLayout();
    reorderByTags();
    setColumnsAutoWidth(columnsAutoWidth_);
    updateColumnChooser();
    building_ = false;

    // Row 0 is focused first, so a table whose saved "№" is not found still shows its first
    // record.
    if (dataSet_.rowCount() > 0)
        focusRow(0);
    updateFilterBar();
    locateRecordNo(viewTag_);
    updateNavigator();
    emit commandStateChanged();
    emit focusChanged();
}

void TableBrowser::restoreLayout() {
    auto* header = view_->horizontalHeader();
    viewTag_ = 0;
    settings_.beginGroup(layoutGroup());
    for (int position = 0; position < dataSet_.columnCount(); ++position) {
        settings_.beginGroup(columnName(position));
        if (settings_.contains(QStringLiteral("Width")))
            header->resizeSection(
                position,
                std::max(MinimumColumnWidth, settings_.value(QStringLiteral("Width")).toInt()));
        if (settings_.contains(QStringLiteral("Visible")))
            header->setSectionHidden(position,
                                     !settings_.value(QStringLiteral("Visible")).toBool());
        groupIndexes_[size_t(position)] = settings_.value(QStringLiteral("GroupIndex"), -1).toInt();
        settings_.endGroup();
    }
    // viewTag_ holds the "№" of the record focused when the layout was last saved; openTable
    // locates it.
    viewTag_ = settings_.value(QStringLiteral("TableView/Tag"), 0).toInt();
    settings_.endGroup();
}

void TableBrowser::reorderByTags() {
    const int count = dataSet_.columnCount();
    std::vector<int> tags(static_cast<size_t>(count));
    settings_.beginGroup(layoutGroup());
    for (int position = 0; position < count; ++position)
        tags[size_t(position)] =
            settings_.value(columnName(position) + QStringLiteral("/Tag"), position).toInt();
    settings_.endGroup();
    // Equal tags keep their field order.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // order lists logical positions by tag: tags {2, 0, 1} give order {1, 2, 0}.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return tags[size_t(a)] < tags[size_t(b)]; });
    auto* header = view_->horizontalHeader();
    for (int visual = 0; visual < count; ++visual)
        header->moveSection(header->visualIndex(order[size_t(visual)]), visual);
}

void TableBrowser::saveTableLayout(bool recreate) {
    // The focused "№" is remembered even when nothing is written, so the next openTable can still
    // locate it.
    viewTag_ = currentRecordNo().value_or(0);
    // Nothing is written while saving is off, for no table, for records of another table, or for
    // records without columns.
    if (!layoutStoreEnabled_ || currentTable_.isEmpty() || dataSet_.table() != currentTable_ ||
        dataSet_.columnCount() == 0)
        return;
    auto* header = view_->horizontalHeader();
    const QString group = layoutGroup();
    const int count = dataSet_.columnCount();
    // A hidden section reports no width (and is resized to 0 while it is being hidden): it
    // keeps the one saved while it was shown.
    std::vector<QVariant> widths(static_cast<size_t>(count));
    for (int position = 0; position < count; ++position)
        widths[size_t(position)] =
            header->isSectionHidden(position) || header->sectionSize(position) == 0
                ? settings_.value(group + QLatin1Char('/') + columnName(position) +
                                  QStringLiteral("/Width"))
                : QVariant(header->sectionSize(position));
    // The widths were read before the group is removed, because the remove also erases the saved
    // widths that hidden columns keep.
    if (recreate)
        settings_.remove(group);
    settings_.beginGroup(group);
    for (int position = 0; position < count; ++position) {
        settings_.beginGroup(columnName(position));
        const bool hidden = header->isSectionHidden(position);
        // A hidden column that never had a width saved writes no "Width".
        if (widths[size_t(position)].isValid())
            settings_.setValue(QStringLiteral("Width"), widths[size_t(position)]);
        settings_.setValue(QStringLiteral("Visible"), !hidden);
        settings_.setValue(QStringLiteral("GroupIndex"), groupIndex(position));
        // The tag stored is the current visual position, which reorderByTags sorts on.
        settings_.setValue(QStringLiteral("Tag"), header->visualIndex(position));
        settings_.endGroup();
    }
    settings_.setValue(QStringLiteral("TableView/Tag"), viewTag_);
    settings_.endGroup();
    // Moving or resizing saves often; the settings write themselves out lazily then, and a
    // full rewrite is checked at once.
    if (recreate) {
        settings_.sync();
        // A failed full rewrite turns saving off until the next openTable.
        if (settings_.status() != QSettings::NoError)
            layoutStoreEnabled_ = false;
    }
}

void TableBrowser::onColumnChanged() {
    // Nothing is saved while openTable is building the columns or when no records are open.
    if (building_ || !dataSet_.isOpen())
        return;
    saveTableLayout(false);
}

int TableBrowser::currentRow() const {
    const auto index = view_->currentIndex();
    return index.isValid() ? index.row() : -1;
}

std::optional<int> TableBrowser::currentRecordNo() const {
    const int row = currentRow();
    const int field = dataSet_.fieldIndex(RecordNoField);
    if (row < 0 || field < 0 || !dataSet_.isOpen())
        return std::nullopt;
    const QVariant value = dataSet_.value(row, field);
    bool ok = false;
    const int number = value.toInt(&ok);
    // A null "№" or one that is not an integer counts as no record number.
    if (value.isNull() || !ok)
        return std::nullopt;
    return number;
}

void TableBrowser::focusRow(int row) {
    // Rows outside the loaded records are ignored, so focusRow(-1) on an empty set does nothing.
    if (row < 0 || row >= dataSet_.rowCount())
        return;
    int column = view_->currentIndex().isValid() ? view_->currentIndex().column() : -1;
    // The current column is kept when it is still shown; otherwise the first visible column in
    // visual order is taken.
    if (column < 0 || view_->isColumnHidden(column)) {
        column = -1;
        for (int visual = 0; visual < dataSet_.columnCount() && column < 0; ++visual) {
            const int logical = view_->horizontalHeader()->logicalIndex(visual);
            if (!view_->isColumnHidden(logical))
                column = logical;
        }
    }
    // With every column hidden no cell can be focused and the focus stays as it was.
    if (column < 0)
        return;
    const auto index = dataSet_.index(row, column);
    view_->setCurrentIndex(index);
    view_->scrollTo(index);
}

void TableBrowser::locateRecordNo(int recordNo) {
    // Tables without "№" simply keep the first record focused.
    const int field = dataSet_.fieldIndex(RecordNoField);
    if (field < 0 || !dataSet_.isOpen())
        return;
    // A "№" not found leaves the focus where it is.
    const int row = dataSet_.locate(field, recordNo);
    if (row >= 0)
        focusRow(row);
}

QString TableBrowser::recordNoText() const {
    const int row = currentRow();
    const int field = dataSet_.fieldIndex(RecordNoField);
    if (row < 0 || field < 0 || !dataSet_.isOpen())
        return {};
    // A record being inserted has no "№" shown until it is posted.
    if (dataSet_.state() == BrowseDataSet::State::Insert && row == dataSet_.editRow())
        return {};
    return dataSet_.data(dataSet_.index(row, field), Qt::DisplayRole).toString();
}

QString TableBrowser::focusedColumnCaption() const {
    const auto index = view_->currentIndex();
    // Returns "" when no cell is current, so the schema commands treat that as no focused column.
    if (!index.isValid() || index.column() >= dataSet_.fields().size())
        return {};
    return dataSet_.fields()[index.column()].name;
}

void TableBrowser::onCurrentChanged(const QModelIndex& current, const QModelIndex&) {
    // Leaving the edited row for another posts it; a failed post is reported and the focus still
    // moves.
    if (dataSet_.isEditing() && current.isValid() && current.row() != dataSet_.editRow())
        guarded(this, [&] { dataSet_.post(); });
    updateNavigator();
    emit focusChanged();
    emit commandStateChanged();
}

void TableBrowser::relocateAfter(const std::function<void()>& requery,
                                 std::optional<int> recordNo) {
    // An open editor is committed first, so its text is not lost to the requery.
    view_->commitOpenEditor();
    // The filter bar is refreshed even when the requery raises.
    const auto showFilter = qScopeGuard([this] { updateFilterBar(); });
    requery();
    // The first row is focused before locating, so a record the requery no longer returns leaves
    // the focus on row 0.
    if (dataSet_.rowCount() > 0)
        focusRow(0);
    if (recordNo)
        locateRecordNo(*recordNo);
    updateNavigator();
    emit commandStateChanged();
    emit focusChanged();
}

void TableBrowser::sortByColumn(int position, Qt::KeyboardModifiers modifiers) {
    if (!dataSet_.isOpen() || position < 0 || position >= dataSet_.fields().size())
        return;
    const QString name = dataSet_.fields()[position].name;
    auto keys = dataSet_.sortKeys();
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const SortKey& key) {
        return key.field.compare(name, Qt::CaseInsensitive) == 0;
    });
    // Ctrl or Shift cycles this column's key: absent → ascending → descending → removed; with [A
    // asc], Ctrl+click on B gives [A asc, B asc].
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (found == keys.end())
            keys.append({name, false});
        else if (!found->descending)
            found->descending = true;
        else
            keys.erase(found);
    } else if (keys.size() == 1 && found != keys.end()) {
        found->descending = !found->descending;
    } else {
        keys = {{name, false}};
    }
    setSortKeys(keys);
}

void TableBrowser::setSortKeys(const QList<SortKey>& keys) {
    // When no record number is focused, the one saved last time is kept and located again.
    if (const auto number = currentRecordNo())
        savedRecordNo_ = *number;
    relocateAfter([&] { dataSet_.setSortKeys(keys); }, savedRecordNo_);
}

void TableBrowser::applyFilter(const QList<FilterCondition>& conditions) {
    // Filtering resets the remembered number to 0 when no record number is focused.
    savedRecordNo_ = currentRecordNo().value_or(0);
    relocateAfter([&] { dataSet_.setFilter(conditions); }, savedRecordNo_);
}

void TableBrowser::showFilterDialog() {
    if (!dataSet_.isOpen())
        return;
    FilterDialog dialog(dataSet_.fields(), dataSet_.filter(), this);
    if (dialog.exec() == QDialog::Accepted)
        applyFilter(dialog.conditions());
}

void TableBrowser::buildFilterBar() {
    filterBar_ = new QWidget(this);
    filterBar_->setObjectName(QStringLiteral("FilterBar"));
    // The bar is shown only while a filter is on; updateFilterBar decides.
    filterBar_->setStyleSheet(QStringLiteral("#FilterBar { background-color: #FFF3C4; }"));
    filterText_ = new QLabel(filterBar_);
    filterText_->setObjectName(QStringLiteral("FilterText"));
    filterText_->setWordWrap(true);
    auto* clear = new QToolButton(filterBar_);
    clear->setObjectName(QStringLiteral("ClearFilter"));
    clear->setText(QStringLiteral("Снять фильтр"));
    connect(clear, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { applyFilter({}); }); });
    auto* row = new QHBoxLayout(filterBar_);
    row->setContentsMargins(6, 2, 2, 2);
    row->addWidget(filterText_, 1);
    row->addWidget(clear);
    filterBar_->hide();
}

void TableBrowser::updateFilterBar() {
    const auto conditions = dataSet_.isOpen() ? dataSet_.filter() : QList<FilterCondition>();
    filterText_->setText(conditions.isEmpty()
                             ? QString()
                             : QStringLiteral("Фильтр: ") + FilterDialog::describe(conditions));
    filterBar_->setVisible(!conditions.isEmpty());
    // Relies on the "Фильтр" action being the last navigator button.
    navigatorActions_.back()->setChecked(!conditions.isEmpty()); // "Фильтр" shows it is on
}

QString TableBrowser::filterBarText() const {
    return filterText_->text();
}

bool TableBrowser::filterBarShown() const {
    return !filterBar_->isHidden();
}

void TableBrowser::updateColumnChooser() {
    // Does nothing until toggleColumnChooser has created the chooser.
    if (!columnChooser_)
        return;
    auto* list = columnChooser_->findChild<QListWidget*>();
    // Signals are blocked while refilling, so rebuilding the items does not show or hide columns
    // through itemChanged.
    const QSignalBlocker blocker(list);
    list->clear();
    for (int position = 0; position < dataSet_.columnCount(); ++position) {
        auto* item = new QListWidgetItem(dataSet_.fields()[position].name, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(view_->isColumnHidden(position) ? Qt::Unchecked : Qt::Checked);
        // Each item keeps its logical column position, which setColumnVisible receives when the
        // box is toggled.
        item->setData(Qt::UserRole, position);
    }
}

void TableBrowser::toggleColumnChooser() {
    if (columnChooser_ && columnChooser_->isVisible()) {
        columnChooser_->close();
        return;
    }
    // The chooser is created once as a tool window owned by the browser; later calls only refill
    // and show it.
    if (!columnChooser_) {
        auto* dialog = new QDialog(this, Qt::Tool);
        dialog->setObjectName(QStringLiteral("ColumnChooser"));
        dialog->setWindowTitle(QStringLiteral("Колонки"));
        auto* list = new QListWidget(dialog);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(list);
        connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            setColumnVisible(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
        });
        columnChooser_ = dialog;
    }
    updateColumnChooser();
    columnChooser_->show();
}

bool TableBrowser::columnChooserVisible() const {
    return columnChooser_ && columnChooser_->isVisible();
}

void TableBrowser::setColumnVisible(int position, bool visible) {
    if (position < 0 || position >= dataSet_.columnCount())
        return;
    view_->setColumnHidden(position, !visible);
}

void TableBrowser::dataAlign() {
    auto* header = view_->horizontalHeader();
    for (int position = dataSet_.columnCount() - 1; position >= 0; --position) {
        if (header->isSectionHidden(position))
            continue;
        const int fit = view_->bestFitWidth(position, BestFitRows);
        // Columns are only widened to their best fit, never narrowed.
        if (fit > header->sectionSize(position))
            header->resizeSection(position, fit);
    }
}

void TableBrowser::setColumnsAutoWidth(bool on) {
    columnsAutoWidth_ = on;
    // Stretch fills the grid's width and takes column sizing from the user; Interactive lets
    // columns be dragged.
    view_->horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Stretch
                                                       : QHeaderView::Interactive);
}

void TableBrowser::setIncSearch(bool on) {
    incSearch_ = on;
    // With incremental search on, typing in a cell searches its column instead of editing.
    auto triggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed;
    // With it off, any key starts editing; with it on, only a double click or the edit key does.
    if (!on)
        triggers |= QAbstractItemView::AnyKeyPressed;
    view_->setEditTriggers(triggers);
}

void TableBrowser::setStyleSheetName(const QString& name) {
    const int index = gridStyleIndex(name);
    // An unknown style name clears both the name and the grid's style sheet.
    styleSheetName_ = index < 0 ? QString() : name;
    view_->setStyleSheet(index < 0 ? QString() : gridStyleSheet(gridStyleAt(index)));
}

void TableBrowser::changeStyle() {
    setStyleSheetName(nextGridStyle(styleSheetName_));
}

RecordCommandState TableBrowser::commandState() const {
    RecordCommandState state;
    if (!dataSet_.isOpen())
        return state;
    const int row = currentRow();
    const int rows = dataSet_.rowCount();
    const bool editing = dataSet_.isEditing();
    const bool modifiable = dataSet_.isModifiable();
    state.first = state.prior = row > 0;
    // Next and last stay enabled at the last loaded row while more rows can still be fetched.
    state.next = state.last = row < rows - 1 || dataSet_.canFetchMore({});
    state.insert = modifiable;
    state.remove = modifiable && row >= 0;
    // Edit is offered only while no record is being edited; post and cancel only while one is.
    state.edit = modifiable && row >= 0 && !editing;
    state.post = state.cancel = editing;
    state.refresh = !editing;
    return state;
}

void TableBrowser::firstRecord() {
    focusRow(0);
}

void TableBrowser::priorRecord() {
    focusRow(std::max(0, currentRow() - 1));
}

void TableBrowser::nextRecord() {
    const int row = currentRow() + 1;
    // Moving past the last loaded row fetches one more batch; the row is then clamped to what was
    // loaded.
    if (row >= dataSet_.rowCount())
        dataSet_.fetchMore({});
    focusRow(std::min(row, dataSet_.rowCount() - 1));
}

void TableBrowser::lastRecord() {
    // Fetches every remaining batch, so the last record is the table's real last one.
    while (dataSet_.canFetchMore({}))
        dataSet_.fetchMore({});
    focusRow(dataSet_.rowCount() - 1);
}

void TableBrowser::priorPage() {
    focusRow(std::max(0, currentRow() - view_->visibleRowCount()));
}

void TableBrowser::nextPage() {
    // With no current row the page is counted from row 0.
    const int row = std::max(0, currentRow()) + view_->visibleRowCount();
    while (row >= dataSet_.rowCount() && dataSet_.canFetchMore({}))
        dataSet_.fetchMore({});
    focusRow(std::min(row, dataSet_.rowCount() - 1));
}

void TableBrowser::insertRecord() {
    // The open editor is committed first, so its edit is not lost when the new record is inserted.
    view_->commitOpenEditor();
    const int row = dataSet_.insert();
    focusRow(row);
    for (int visual = 0; visual < dataSet_.columnCount(); ++visual) {
        const int logical = view_->horizontalHeader()->logicalIndex(visual);
        // Editing starts in the first visible, writable column in visual order; with none, the new
        // row is only focused.
        if (!view_->isColumnHidden(logical) && !dataSet_.fields()[logical].readOnly) {
            const auto index = dataSet_.index(row, logical);
            view_->setCurrentIndex(index);
            view_->edit(index);
            break;
        }
    }
}

void TableBrowser::deleteRecord() {
    const int row = currentRow();
    if (row >= 0)
        changeAroundFocus([&] { dataSet_.remove(row); });
}

void TableBrowser::changeAroundFocus(const std::function<void()>& change) {
    // The row is read before the change, and the same row, clamped to the rows left, is focused
    // after it.
    const int row = currentRow();
    view_->discardOpenEditor();
    change();
    focusRow(std::min(row, dataSet_.rowCount() - 1));
    updateNavigator();
    emit commandStateChanged();
    emit focusChanged();
}

void TableBrowser::editRecord() {
    const int row = currentRow();
    if (row < 0)
        return;
    dataSet_.edit(row);
    // The editor opens only when the current cell may be edited; otherwise the record is put into
    // edit state only.
    if (dataSet_.flags(view_->currentIndex()) & Qt::ItemIsEditable)
        view_->edit(view_->currentIndex());
}

void TableBrowser::postRecord() {
    view_->commitOpenEditor();
    const int row = dataSet_.post();
    // Focuses the row the post returns for the record.
    focusRow(row);
}

void TableBrowser::cancelEdit() {
    view_->discardOpenEditor();
    const int row = currentRow();
    dataSet_.cancel();
    focusRow(std::min(row, dataSet_.rowCount() - 1));
}

void TableBrowser::refresh() {
    const int row = currentRow();
    // The key is read before reopening; a key of 0 is not located and row 0 is focused instead.
    const qint64 key = dataSet_.recordKey(row);
    view_->commitOpenEditor();
    dataSet_.reopen();
    const int found = key != 0 ? dataSet_.locateKey(key) : -1;
    focusRow(found >= 0 ? found : 0);
}

void TableBrowser::reloadRecord(const QString& table, qint64 key) {
    // Changes reported for another table leave the grid untouched.
    if (dataSet_.table() == table)
        changeAroundFocus([&] { dataSet_.reloadRecord(key); });
}

void TableBrowser::forgetRecord(const QString& table, qint64 key) {
    if (dataSet_.table() == table)
        changeAroundFocus([&] { dataSet_.forgetRecord(key); });
}

void TableBrowser::buildNavigator() {
    navigator_ = new QToolBar(this);
    navigator_->setObjectName(QStringLiteral("Navigator"));
    navigator_->setIconSize(QSize(16, 16));
    struct Button {
        const char* name;
        const char* glyph;
        const char* hint;
        void (TableBrowser::*run)();
    };
    // The order of these buttons must match the enabled[] list in updateNavigator, with "Фильтр"
    // last.
    static const Button buttons[] = {
        {"NavFirst", "|◀", "Первая запись (Ctrl+Home)", &TableBrowser::firstRecord},
        {"NavPriorPage", "◀◀", "Предыдущий экран (Page Up)", &TableBrowser::priorPage},
        {"NavPrior", "◀", "Предыдущая запись (Up)", &TableBrowser::priorRecord},
        {"NavNext", "▶", "Следующая запись (Down)", &TableBrowser::nextRecord},
        {"NavNextPage", "▶▶", "Следующий экран (Page Down)", &TableBrowser::nextPage},
        {"NavLast", "▶|", "Последняя запись (Ctrl+End)", &TableBrowser::lastRecord},
        {"NavInsert", "+", "Новая(пустая) запись (Insert)", &TableBrowser::insertRecord},
        {"NavDelete", "−", "Удалить запись (Del)", &TableBrowser::deleteRecord},
        {"NavEdit", "✎", "Изменить запись", &TableBrowser::editRecord},
        {"NavPost", "✓", "Сохранить изменения в записи", &TableBrowser::postRecord},
        {"NavCancel", "✗", "Отменить изменения записи (Esc)", &TableBrowser::cancelEdit},
        {"NavRefresh", "⟳", "Обновить записи (F5)", &TableBrowser::refresh},
        {"NavFilter", "Фильтр", "Расширенный фильтр", &TableBrowser::showFilterDialog},
    };
    for (const auto& button : buttons) {
        auto* action = navigator_->addAction(QString::fromUtf8(button.glyph));
        action->setObjectName(QString::fromLatin1(button.name));
        action->setToolTip(QString::fromUtf8(button.hint));
        const auto run = button.run;
        connect(action, &QAction::triggered, this,
                [this, run] { guarded(this, [&] { (this->*run)(); }); });
        navigatorActions_.push_back(action);
    }
    // Checkable, so updateFilterBar can show whether a filter is on.
    navigatorActions_.back()->setCheckable(true); // "Фильтр": checked while a filter is on
}

void TableBrowser::updateNavigator() {
    const auto state = commandState();
    // One entry per navigator button in buttons[] order; the page buttons follow prior and next.
    const bool enabled[] = {state.first,
                            state.prior,
                            state.prior,
                            state.next,
                            state.next,
                            state.last,
                            state.insert,
                            state.remove,
                            state.edit,
                            state.post,
                            state.cancel,
                            state.refresh,
                            dataSet_.isOpen() && !dataSet_.isEditing()};
    for (size_t i = 0; i < navigatorActions_.size(); ++i)
        navigatorActions_[i]->setEnabled(enabled[i]);
    // The add row is enabled exactly when inserting is.
    newItemRow_->setEnabled(state.insert);
}

} // namespace tkm
