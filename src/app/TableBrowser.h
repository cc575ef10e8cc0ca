#pragma once
// TableBrowser ("MainGrid"): the grid that shows the current table of the site database.
//
// One grid column per field, named "_000", "_001", ... by field position; the saved layout of
// each table (Width, Visible, GroupIndex, Tag per column, and the focused record's "№" as the
// view's Tag) lives under "Таблицы/<table>" of the settings and is keyed by those names, so it
// follows field positions. Blob fields show as read-only buttons whose click emits
// blobButtonClicked; the grid never reads blob contents.
//
// Sorting re-queries the dataset: a click on a header sorts by that column (a second click
// turns the direction), Ctrl+click or Shift+click adds the column to the sort, or turns its
// direction, or (when it already sorts descending) removes it.
//
// GroupIndex is kept and saved per column; grouped rows are not drawn.

#include "BrowseDataSet.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QSettings;
class QToolBar;
class QAction;
class QDialog;
class QPushButton;

namespace tkm {

class TMainDataModule;
class GridView;
class BlobButtonDelegate;

// Which record commands are possible now.
struct RecordCommandState {
    bool first = false, prior = false, next = false, last = false;
    bool insert = false, remove = false, edit = false, post = false, cancel = false;
    bool refresh = false;
};

class TableBrowser : public QWidget {
    Q_OBJECT
  public:
    TableBrowser(TMainDataModule& module, QSettings& settings, QWidget* parent = nullptr);
    ~TableBrowser() override;

    GridView& TableView() { return *view_; }
    BrowseDataSet& DataSet() { return dataSet_; }

    QString CurrentTable() const { return currentTable_; }
    void SetCurrentTable(const QString& table) { currentTable_ = table; }

    // Re-opens CurrentTable and restores its layout; raises what the database raises.
    void OpenTable();
    // Stores the focused record number and the column layout (recreate: the table's key is
    // deleted and written afresh).
    void SaveTableLayout(bool recreate);
    bool LayoutStoreEnabled() const { return layoutStoreEnabled_; }
    // The settings group that holds a table's saved layout.
    static QString LayoutGroup(const QString& table);

    // The columns' names, tags and group indexes (by field position).
    static QString ColumnName(int position);
    int ColumnTag(int position) const;
    int GroupIndex(int position) const;
    void SetGroupIndex(int position, int groupIndex);
    // The view's Tag: "№" of the focused record when last saved or restored.
    int ViewTag() const { return viewTag_; }

    // Sorting and filtering (both re-query and keep the focused record).
    void SortByColumn(int position, Qt::KeyboardModifiers modifiers);
    void SetSortKeys(const QList<SortKey>& keys);
    void ApplyFilter(const QList<FilterCondition>& conditions);
    void ShowFilterDialog();

    // The focused record's row, or -1; and its "№" (nothing when absent or null).
    int CurrentRow() const;
    std::optional<int> CurrentRecordNo() const;
    void FocusRow(int row);
    // Display text of the "№" column of the focused record ("" when none): status panel 0.
    QString RecordNoText() const;
    // Caption of the focused column ("" when none): status panel 2.
    QString FocusedColumnCaption() const;

    // Formatting commands.
    void ToggleColumnChooser();
    bool ColumnChooserVisible() const;
    void SetColumnVisible(int position, bool visible);
    void DataAlign();
    void SetColumnsAutoWidth(bool on);
    bool ColumnsAutoWidth() const { return columnsAutoWidth_; }
    void SetIncSearch(bool on);
    bool IncSearch() const { return incSearch_; }
    QString StyleSheetName() const { return styleSheetName_; }
    void SetStyleSheetName(const QString& name);
    void ChangeStyle();

    // Record commands.
    RecordCommandState CommandState() const;
    void First();
    void Prior();
    void Next();
    void Last();
    void PriorPage();
    void NextPage();
    void Insert();
    void Delete(); // no question asked: callers that want one ask first
    void Edit();
    void Post();
    void Cancel();
    void Refresh();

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
    void buildNavigator();
    void updateNavigator();
    void updateColumnChooser();

    TMainDataModule& module_;
    QSettings& settings_;
    BrowseDataSet& dataSet_;
    GridView* view_ = nullptr;
    BlobButtonDelegate* blobDelegate_ = nullptr;
    QToolBar* navigator_ = nullptr;
    QPushButton* newItemRow_ = nullptr; // "Здесь можно добавить запись"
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
