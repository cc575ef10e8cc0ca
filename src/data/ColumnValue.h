#pragma once
// Texts typed by the user turned into values of a column's kind, so that they can be bound to
// a statement instead of becoming part of it, and stored values shown back as the user types
// them.

#include "data/ColumnKind.h"

#include <QLocale>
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

// The value a text typed into a grid cell stands for in a column of `type`, in the forms of
// `locale`:
//  - blanks alone are no value, except in a text column, where they are the empty text;
//  - the integer kinds take a whole number within their range (group separators allowed);
//  - money and the floating kinds take a number written with the locale's decimal mark or a
//    point; money keeps four decimals;
//  - a tick takes Да/Нет, True/False, Yes/No, On/Off or a number (0 is false, anything else
//    the database's true, -1);
//  - a date takes the locale's short form, d.M.yyyy or ISO 8601, with or without a time of
//    day, and is stored as "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss", so dates sort as dates;
//  - a GUID takes its 32 hexadecimal digits in the usual groups, with or without braces, and
//    is stored as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
//  - a text column takes a text that fits its size; a short binary one, hexadecimal digits
//    for at most its size in bytes.
// Nothing when the column cannot hold the text.
std::optional<QVariant> cellValueFromText(const QString& typed, const ColumnType& type,
                                          const QLocale& locale);

// What a column of `type` holds, for a refusal: "целые числа от 0 до 255".
QString cellValueExpectation(const ColumnType& type, const QLocale& locale);

// A stored value as the grid shows it and offers it for editing: dates in the locale's short
// form, short binary values in hexadecimal, everything else as stored.
QVariant cellDisplayValue(const QVariant& stored, const ColumnType& type, const QLocale& locale);

// The bytes of a stored blob: an image kept as text (as the older product kept hexadecimal
// images) gives its UTF-8 bytes.
QByteArray storedBytes(const QVariant& stored);

} // namespace tkm
