#include "EditorGrid.h"

#include <QHeaderView>

namespace tkm {

namespace {

// Rows measured when sizing a column to its contents: the rows of one table look alike, and
// measuring all 2100 key rows would make every load slow.
constexpr int SizingRows = 64;

} // namespace

EditorGrid::EditorGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setResizeContentsPrecision(SizingRows);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void EditorGrid::commitPendingEdit() {
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void EditorGrid::showColumns(QAbstractItemModel* model) {
    setModel(model);
    if (model)
        resizeColumnsToContents();
}

int EditorGrid::currentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void EditorGrid::selectRow(int row) {
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model()->index(row, column));
}

UpdatesSuspended::UpdatesSuspended(QWidget* widget)
    : widget_(widget), wasEnabled_(widget->updatesEnabled()) {
    widget_->setUpdatesEnabled(false);
}

UpdatesSuspended::~UpdatesSuspended() {
    widget_->setUpdatesEnabled(wasEnabled_);
}

} // namespace tkm
