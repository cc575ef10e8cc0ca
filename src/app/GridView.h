#pragma once
// The grid's table view: a QTableView that can measure best-fit widths and commit or drop an
// open cell editor on request (the record commands need both).

#include <QStyledItemDelegate>
#include <QTableView>

namespace tkm {

class GridView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

    // Widest of the header and the contents of at most `maxRows` rows, from the first.
    int bestFitWidth(int column, int maxRows) const;
    // Pushes an open cell editor's value into the model and closes it.
    void commitOpenEditor();
    // Closes an open cell editor without storing its value.
    void discardOpenEditor();
    int visibleRowCount() const;

  protected:
    // Enter on a blob cell presses its button, as F2 and Space do (through the delegate).
    void keyPressEvent(QKeyEvent* event) override;
};

// Draws a blob field as a read-only button; a click on it, or Space, Enter or F2 on it,
// emits clicked(). The cell shows the field's size (the grid never holds the blob's bytes).
class BlobButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        return nullptr;
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  signals:
    void clicked(const QModelIndex& index);
};

} // namespace tkm
