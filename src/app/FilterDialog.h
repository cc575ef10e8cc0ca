#pragma once
// "Расширенный фильтр": conditions on the fields of the shown table, all of which a record
// must meet. The values stay values: the dataset binds them.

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

  private:
    void addRow(const FilterCondition& condition);

    QList<BrowseField> fields_;
    QGridLayout* rows_ = nullptr;
    int rowCount_ = 0;
};

} // namespace tkm
