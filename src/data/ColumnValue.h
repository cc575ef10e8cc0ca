#pragma once
// A value typed by the user for a whole column, turned into a value of that column's kind so
// that it can be bound to a statement instead of becoming part of it.

#include "data/ColumnKind.h"

#include <QVariant>

#include <optional>

namespace tkm {

// The value `typed` stands for in a column of `type`, written as statements write values:
//  - a tick column takes 0 or any other number (stored as -1, the database's true) and the
//    words True/False, Yes/No, On/Off;
//  - number columns take a number that fits them;
//  - text columns take the text, with or without the quotes of a text literal, if it fits;
//  - NULL is the empty value of any column (the database decides whether the column takes it).
// Nothing when the column cannot take the text.
std::optional<QVariant> columnValueFromText(const QString& typed, const ColumnType& type);

} // namespace tkm
