#pragma once
// "Расширенный фильтр": conditions on the fields of the shown table, all of which a record
// must meet. The values stay values: the dataset binds them. "похоже на" takes the patterns
// of the old workstation ("*", "?") as well as "%" and "_", and ignores the case of letters.

#include "data/BrowseDataSet.h"

#include <QDialog>

class QGridLayout;

namespace tkm {

class FilterDialog : public QDialog {
    Q_OBJECT
  public:
    FilterDialog(const QList<BrowseField>& fields, const QList<FilterCondition>& current,
                 QWidget* parent = nullptr);
    QList<FilterCondition> conditions() const;

    // The conditions as the grid's filter bar shows them: Улица похоже на «сад*», Дом пусто.
    static QString describe(const QList<FilterCondition>& conditions);

  private:
    void addRow(const FilterCondition& condition);

    QList<BrowseField> fields_;
    QGridLayout* rows_ = nullptr;
    int rowCount_ = 0;
};

} // namespace tkm
