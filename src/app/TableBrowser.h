#pragma once
// TableBrowser ("MainGrid"): the grid that shows the current table of the site database.
//
// One grid column per field, named "_000", "_001", ... by field position; the saved layout of
// each table (Width, Visible, groupIndex, Tag per column, and the focused record's "№" as the
// view's Tag) lives under "Таблицы/<table>" of the settings and is keyed by those names, so it
// follows field positions. Blob fields show as read-only buttons whose click emits
// blobButtonClicked; the grid never reads blob contents.
//
// Sorting re-queries the dataset: a click on a header sorts by that column (a second click
// turns the direction), Ctrl+click or Shift+click adds the column to the sort, or turns its
// direction, or (when it already sorts descending) removes it.
//
// groupIndex is kept and saved per column; grouped rows are not drawn.

#include "app/RecordCursor.h"
#include "data/BrowseDataSet.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QSettings;
class QToolBar;
class QAction;
class QDialog;
class QLabel;
class QPushButton;

namespace tkm {

class SiteConnection;
class GridView;
class BlobButtonDelegate;

// Which record commands are possible now.
struct RecordCommandState {
    bool first = false, prior = false, next = false, last = false;
    bool insert = false, remove = false, edit = false, post = false, cancel = false;
    bool refresh = false;
};

class TableBrowser : public QWidget, public RecordCursor {
    Q_OBJECT
  public:
    TableBrowser(SiteConnection& module, QSettings& settings, QWidget* parent = nullptr);
    ~TableBrowser() override;

    GridView& tableView() { return *view_; }
    BrowseDataSet& dataSet() { return dataSet_; }

    // RecordCursor
    BrowseDataSet& records() override { return dataSet_; }
    int focusedRow() const override { return currentRow(); }
    QString focusedField() const override { return focusedColumnCaption(); }

    QString currentTable() const { return currentTable_; }
    void setCurrentTable(const QString& table) { currentTable_ = table; }

    // Re-opens currentTable and restores its layout; raises what the database raises.
    void openTable();
    // Stores the focused record number and the column layout (recreate: the table's key is
    // deleted and written afresh).
    void saveTableLayout(bool recreate);
    bool layoutStoreEnabled() const { return layoutStoreEnabled_; }
    // The settings group that holds a table's saved layout.
    static QString layoutGroupOf(const QString& table);

    // The columns' names, tags and group indexes (by field position).
    static QString columnName(int position);
    int columnTag(int position) const;
    int groupIndex(int position) const;
    void setGroupIndex(int position, int groupIndex);
    // The view's Tag: "№" of the focused record when last saved or restored.
    int viewTag() const { return viewTag_; }

    // Sorting and filtering (both re-query and keep the focused record).
    void sortByColumn(int position, Qt::KeyboardModifiers modifiers);
    void setSortKeys(const QList<SortKey>& keys);
    void applyFilter(const QList<FilterCondition>& conditions);
    void showFilterDialog();
    // The filter bar above the grid: shown, with the conditions, while a filter is on.
    QString filterBarText() const;
    bool filterBarShown() const;

    // The focused record's row, or -1; and its "№" (nothing when absent or null).
    int currentRow() const;
    std::optional<int> currentRecordNo() const;
    void focusRow(int row);
    // Display text of the "№" column of the focused record ("" when none): status panel 0.
    QString recordNoText() const;
    // Caption of the focused column ("" when none): status panel 2.
    QString focusedColumnCaption() const;

    // Formatting commands.
    void toggleColumnChooser();
    bool columnChooserVisible() const;
    void setColumnVisible(int position, bool visible);
    void dataAlign();
    void setColumnsAutoWidth(bool on);
    bool columnsAutoWidth() const { return columnsAutoWidth_; }
    void setIncSearch(bool on);
    bool incSearch() const { return incSearch_; }
    QString styleSheetName() const { return styleSheetName_; }
    void setStyleSheetName(const QString& name);
    void changeStyle();

    // Record commands.
    RecordCommandState commandState() const;
    void firstRecord();
    void priorRecord();
    void nextRecord();
    void lastRecord();
    void priorPage();
    void nextPage();
    void insertRecord();
    void deleteRecord(); // no question asked: callers that want one ask first
    void editRecord();
    void postRecord();
    void cancelEdit();
    void refresh();
    // Settling a write refused because a record of `table` changed or went elsewhere: the
    // record read again (its pending edit dropped), or taken off the grid.
    void reloadRecord(const QString& table, qint64 key);
    void forgetRecord(const QString& table, qint64 key);

  signals:
    // The focused record or column changed (status panels 0 and 2).
    void focusChanged();
    // Dataset state or focus changed: commands need re-enabling.
    void commandStateChanged();
    // The button of a blob cell was pressed.
    void blobButtonClicked(int position, int row);
    // Right click on the grid, at a global position.
    void contextMenuWanted(const QPoint& globalPosition);

  private:
    QString layoutGroup() const;
    void restoreLayout();
    void reorderByTags();
    void onColumnChanged();
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void locateRecordNo(int recordNo);
    void relocateAfter(const std::function<void()>& requery, std::optional<int> recordNo);
    // Runs `change` of the records with no cell editor open, then focuses the row the focus
    // was on (or the last) and tells the commands and the focus anew.
    void changeAroundFocus(const std::function<void()>& change);
    void buildNavigator();
    void updateNavigator();
    void updateColumnChooser();
    void buildFilterBar();
    void updateFilterBar();

    SiteConnection& module_;
    QSettings& settings_;
    BrowseDataSet& dataSet_;
    GridView* view_ = nullptr;
    BlobButtonDelegate* blobDelegate_ = nullptr;
    QToolBar* navigator_ = nullptr;
    QPushButton* newItemRow_ = nullptr; // "Здесь можно добавить запись"
    QWidget* filterBar_ = nullptr;
    QLabel* filterText_ = nullptr;
    std::vector<QAction*> navigatorActions_;
    QPointer<QDialog> columnChooser_;
    QString currentTable_;
    std::vector<int> groupIndexes_;
    int viewTag_ = 0;
    int savedRecordNo_ = 0;
    bool layoutStoreEnabled_ = false;
    bool building_ = false;
    bool columnsAutoWidth_ = false;
    bool incSearch_ = false;
    QString styleSheetName_;
};

} // namespace tkm
