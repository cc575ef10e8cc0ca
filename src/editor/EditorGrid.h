#pragma once
// A grid of the editor over one work table: cells are edited in place, rows are never added or
// removed, and a value still being typed can be committed on demand.

#include <QTableView>

namespace tkm {

class EditorGrid : public QTableView {
    Q_OBJECT
  public:
    explicit EditorGrid(QWidget* parent = nullptr);

    // Writes the value of an open in-place editor into the table and closes the editor.
    void commitPendingEdit();
    // Shows the columns of `model` (nothing for none), sized to their contents.
    void showColumns(QAbstractItemModel* model);
    // Removes every column (the grid shows nothing until showColumns).
    void removeColumns() { setModel(nullptr); }
    // Widens a column to hold at least `sample` (the widest value it is meant for).
    void ensureColumnFits(int column, const QString& sample);
    int currentRow() const;
    void selectRow(int row);
    // The column whose cells the Delete key empties (a key column); -1: none.
    void setClearableColumn(int column) { clearableColumn_ = column; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int clearableColumn_ = -1;
};

// The grid's navigator: first, prior, next and last row (rows are never added or removed).
QWidget* newGridNavigator(EditorGrid* grid);

// Suspends a widget's repainting for as long as it lives.
class UpdatesSuspended {
  public:
    explicit UpdatesSuspended(QWidget* widget);
    ~UpdatesSuspended();
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

  private:
    QWidget* widget_;
    bool wasEnabled_;
};

} // namespace tkm
