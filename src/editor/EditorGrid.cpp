#include "editor/EditorGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QToolBar>

#include <algorithm>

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

void EditorGrid::ensureColumnFits(int column, const QString& sample) {
    const int wanted =
        fontMetrics().horizontalAdvance(sample) + 2 * fontMetrics().averageCharWidth();
    if (columnWidth(column) < wanted)
        setColumnWidth(column, wanted);
}

void EditorGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState && current.isValid() &&
        current.column() == clearableColumn_ && (model()->flags(current) & Qt::ItemIsEditable)) {
        model()->setData(current, QString(), Qt::EditRole);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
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

QWidget* newGridNavigator(EditorGrid* grid) {
    enum class Move { FirstRecord, PriorRecord, NextRecord, LastRecord };
    auto go = [grid](Move move) {
        if (!grid->model() || grid->model()->rowCount() == 0)
            return;
        const int last = grid->model()->rowCount() - 1;
        const int current = grid->currentRow();
        const int row = move == Move::FirstRecord   ? 0
                        : move == Move::LastRecord  ? last
                        : move == Move::PriorRecord ? current - 1
                                                    : current + 1;
        grid->selectRow(std::clamp(row, 0, last));
    };
    const struct {
        QStyle::StandardPixmap icon;
        const char* hint;
        Move move;
    } moves[] = {{QStyle::SP_MediaSkipBackward, "Первая запись", Move::FirstRecord},
                 {QStyle::SP_MediaSeekBackward, "Предыдущая запись", Move::PriorRecord},
                 {QStyle::SP_MediaSeekForward, "Следующая запись", Move::NextRecord},
                 {QStyle::SP_MediaSkipForward, "Последняя запись", Move::LastRecord}};
    auto* bar = new QToolBar;
    bar->setIconSize(QSize(16, 16));
    for (const auto& move : moves) {
        QAction* action =
            bar->addAction(grid->style()->standardIcon(move.icon), QString::fromUtf8(move.hint));
        QObject::connect(action, &QAction::triggered, grid, [go, m = move.move] { go(m); });
    }
    return bar;
}

UpdatesSuspended::UpdatesSuspended(QWidget* widget)
    : widget_(widget), wasEnabled_(widget->updatesEnabled()) {
    widget_->setUpdatesEnabled(false);
}

UpdatesSuspended::~UpdatesSuspended() {
    widget_->setUpdatesEnabled(wasEnabled_);
}

} // namespace tkm
