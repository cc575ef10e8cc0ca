#pragma once
// A write the engine refused because it broke one of the table's rules (a required column left
// empty, a reference to no record, a record others refer to, a repeated unique value), told in
// the user's words instead of the engine's.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace tkm {

class SiteEngine;

// What was being written when the engine refused.
struct RefusedWrite {
    enum class Operation { Insert, Update, Delete };
    QString table;
    Operation operation = Operation::Insert;
    // The columns the statement set and their values (none for a delete).
    QStringList columns;
    QVariantList values;
};

// The message for the engine's own text of a refusal, or nothing when the text reports no
// broken rule. Both engines' texts are understood (a server that reports in another language
// than English keeps its own text). `engine` answers which reference is missing or which table
// refers to the record.
std::optional<QString> constraintFailureText(SiteEngine& engine, const QString& engineText,
                                             const RefusedWrite& write);

} // namespace tkm
