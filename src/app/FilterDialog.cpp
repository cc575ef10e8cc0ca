/*
 * Builds the advanced filter dialog as a grid of rows, each holding a field combo, an operator
 * combo and a value edit, and reads it back as conditions. The constructor adds one row per
 * current condition, or a single empty row, and "Добавить условие" appends more; rows are never
 * removed. conditions() walks the rows in grid order and skips any row whose field is still "(нет
 * условия)". The Operators table feeds both the operator combos and describe(), so both show the
 * same wording.
 */
#include "app/FilterDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tkm {

namespace {

using Op = FilterCondition::Operator;

// The table's order is the order of the operator combo, and its first entry, Equal, is what a row
// shows when a condition's operator is not found.
constexpr struct {
    Op op;
    const char* text;
} Operators[] = {
    {Op::Equal, "равно"},    {Op::NotEqual, "не равно"},
    {Op::Less, "меньше"},    {Op::LessOrEqual, "меньше или равно"},
    {Op::Greater, "больше"}, {Op::GreaterOrEqual, "больше или равно"},
    {Op::Like, "похоже на"}, {Op::NotLike, "не похоже на"},
    {Op::IsNull, "пусто"},   {Op::IsNotNull, "не пусто"},
};

const char* operatorText(Op op) {
    for (const auto& entry : Operators)
        if (entry.op == op)
            return entry.text;
    // An operator missing from the table gives empty text, so describe() then shows just the field
    // name and a space.
    return "";
}

} // namespace

QString FilterDialog::describe(const QList<FilterCondition>& conditions) {
    QStringList parts;
    for (const auto& condition : conditions) {
        QString part =
            condition.field + QLatin1Char(' ') + QString::fromUtf8(operatorText(condition.op));
        // IsNull and IsNotNull carry no value, so none is quoted: {Дом, IsNull} becomes "Дом
        // пусто", while {Улица, Like, "сад*"} becomes "Улица похоже на «сад*»".
        if (condition.op != Op::IsNull && condition.op != Op::IsNotNull)
            part += QStringLiteral(" «%1»").arg(condition.value.toString());
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

FilterDialog::FilterDialog(const QList<BrowseField>& fields, const QList<FilterCondition>& current,
                           QWidget* parent)
    : QDialog(parent), fields_(fields) {
    setObjectName(QStringLiteral("FilterDialog"));
    setWindowTitle(QStringLiteral("Расширенный фильтр"));
    auto* layout = new QVBoxLayout(this);
    rows_ = new QGridLayout;
    layout->addLayout(rows_);
    auto* add = new QPushButton(QStringLiteral("Добавить условие"), this);
    auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->addButton(add, QDialogButtonBox::ActionRole);
    buttons->addButton(clear, QDialogButtonBox::ResetRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] { addRow({}); });
    // Clearing empties every value and then sets every field back to index 0, "(нет условия)", so
    // conditions() returns nothing afterwards; the operator choices and the rows themselves stay.
    connect(clear, &QPushButton::clicked, this, [this] {
        for (int row = 0; row < rowCount_; ++row)
            if (auto* item = rows_->itemAtPosition(row, 2))
                static_cast<QLineEdit*>(item->widget())->clear();
        for (int row = 0; row < rowCount_; ++row)
            if (auto* item = rows_->itemAtPosition(row, 0))
                static_cast<QComboBox*>(item->widget())->setCurrentIndex(0);
    });
    // Every current condition gets a row, even one whose field is no longer listed; such a row
    // then shows "(нет условия)".
    for (const auto& condition : current)
        addRow(condition);
    if (current.isEmpty())
        addRow({});
}

void FilterDialog::addRow(const FilterCondition& condition) {
    auto* field = new QComboBox(this);
    field->addItem(QStringLiteral("(нет условия)"));
    for (const auto& entry : fields_)
        field->addItem(entry.name);
    // findText gives -1 for an empty or unknown field name, and std::max turns that into 0, the
    // no-condition entry; real fields start at index 1, in fields_ order.
    field->setCurrentIndex(std::max(0, field->findText(condition.field)));
    auto* op = new QComboBox(this);
    for (const auto& entry : Operators)
        op->addItem(QString::fromUtf8(entry.text), int(entry.op));
    // The operator is kept as the combo's item data, so the reading in conditions() does not
    // depend on the shown text.
    op->setCurrentIndex(std::max(0, op->findData(int(condition.op))));
    auto* value = new QLineEdit(condition.value.toString(), this);
    // The object names carry the row number, e.g. FilterField0, FilterOperator0 and FilterValue0
    // for the first row.
    field->setObjectName(QStringLiteral("FilterField%1").arg(rowCount_));
    op->setObjectName(QStringLiteral("FilterOperator%1").arg(rowCount_));
    value->setObjectName(QStringLiteral("FilterValue%1").arg(rowCount_));
    rows_->addWidget(field, rowCount_, 0);
    rows_->addWidget(op, rowCount_, 1);
    rows_->addWidget(value, rowCount_, 2);
    // rowCount_ is both the grid row for the next addRow and the bound of every loop over the
    // rows.
    ++rowCount_;
}

QList<FilterCondition> FilterDialog::conditions() const {
    QList<FilterCondition> result;
    for (int row = 0; row < rowCount_; ++row) {
        const auto* field = static_cast<QComboBox*>(rows_->itemAtPosition(row, 0)->widget());
        const auto* op = static_cast<QComboBox*>(rows_->itemAtPosition(row, 1)->widget());
        const auto* value = static_cast<QLineEdit*>(rows_->itemAtPosition(row, 2)->widget());
        // Index 0 is "(нет условия)"; -1 cannot occur here because addRow always adds items.
        if (field->currentIndex() <= 0)
            continue;
        // The value goes in as the edit's plain text, even for IsNull and IsNotNull, where
        // describe() ignores it.
        result.append({field->currentText(), Op(op->currentData().toInt()), value->text()});
    }
    return result;
}

} // namespace tkm
