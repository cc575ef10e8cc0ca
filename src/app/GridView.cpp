/*
 * Adds best-fit measuring, commit or discard of an open editor, Enter handling for blob cells and
 * a visible-row estimate to the table view. BlobButtonDelegate paints blob cells as push buttons
 * and turns clicks and keys on them into its clicked signal. It never creates an editor, so each
 * edit request on a blob cell ends in its editorEvent.
 */
#include "app/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tkm {

int GridView::bestFitWidth(int column, int maxRows) const {
    // Starting from the header's hint means an empty or missing model still yields the header
    // width.
    int width = horizontalHeader()->sectionSizeHint(column);
    if (!model())
        return width;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rows = std::min(maxRows, model()->rowCount());
    for (int row = 0; row < rows; ++row) {
        const auto index = model()->index(row, column);
        auto* delegate = itemDelegateForIndex(index);
        // showGrid() converts to 1 when grid lines are drawn, adding 2 pixels, and to 0 otherwise.
        width = std::max(width, delegate->sizeHint(option, index).width() + 2 * showGrid());
    }
    return width;
}

void GridView::commitOpenEditor() {
    // Only an editor open on the current cell is found; an editor on any other cell is left open.
    if (auto* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void GridView::discardOpenEditor() {
    if (auto* editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void GridView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QModelIndex current = currentIndex();
    // Enter is routed to edit() only on a blob cell outside editing. edit() hands the key event to
    // the delegate's editorEvent, which emits clicked and returns true. Any other key or cell goes
    // to the default handling.
    if (enter && state() != EditingState && current.isValid() &&
        qobject_cast<BlobButtonDelegate*>(itemDelegateForIndex(current)) &&
        edit(current, EditKeyPressed, event))
        return;
    QTableView::keyPressEvent(event);
}

int GridView::visibleRowCount() const {
    // The std::max guards against a zero row height; e.g. a 200-pixel viewport with 20-pixel rows
    // gives 10, and anything under one row still gives 1.
    const int height = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / height);
}

void BlobButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionButton button;
    // The 1-pixel inset keeps the button inside the cell's grid lines.
    button.rect = option.rect.adjusted(1, 1, -1, -1);
    button.text = index.data(Qt::DisplayRole).toString();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (option.state & QStyle::State_HasFocus)
        button.state |= QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool BlobButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release counts only when it lands inside the cell's rectangle, so dragging off the
        // button cancels the press.
        if (mouse->button() == Qt::LeftButton &&
            option.rect.contains(mouse->position().toPoint())) {
            emit clicked(index);
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space || key->key() == Qt::Key_F2 ||
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit clicked(index);
            return true;
        }
    }
    return false;
}

} // namespace tkm
