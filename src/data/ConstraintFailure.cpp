/*
 * Turns the text of a write the engine refused into a message in the user's words, using the
 * refused statement's table, columns and values. brokenRule sorts the text into a kind of rule by
 * fixed English phrases of both engines; a text matching none gives nothing, so the caller keeps
 * the engine's own text. Required and unique refusals name the table's columns that the text
 * mentions, checks name the check, and reference refusals ask the engine which parent record is
 * missing or which table refers to the record. Any exception raised while asking the engine also
 * gives nothing.
 */
#include "data/ConstraintFailure.h"

#include "data/SiteEngine.h"

#include <QRegularExpression>

#include <algorithm>

namespace tkm {

namespace {

enum class BrokenRule { None, Required, Unique, Check, Reference };

// Checked in this order and on the first match only, so a text matching two phrases is reported as
// the earlier rule.
BrokenRule brokenRule(const QString& text) {
    // The embedded engine's texts first, then the server's.
    if (text.startsWith(QLatin1String("NOT NULL constraint failed")) ||
        text.contains(QLatin1String("violates not-null constraint")))
        return BrokenRule::Required;
    if (text.startsWith(QLatin1String("UNIQUE constraint failed")) ||
        text.contains(QLatin1String("violates unique constraint")))
        return BrokenRule::Unique;
    if (text.startsWith(QLatin1String("CHECK constraint failed")) ||
        text.contains(QLatin1String("violates check constraint")))
        return BrokenRule::Check;
    if (text.startsWith(QLatin1String("FOREIGN KEY constraint failed")) ||
        text.contains(QLatin1String("violates foreign key constraint")))
        return BrokenRule::Reference;
    return BrokenRule::None;
}

// The table's columns the engine's text names: "table.column" in the embedded engine's texts,
// "column \"C\"" and "Key (C, D)=" in the server's. A name found only inside a longer found
// name does not count.
QStringList namedColumns(SiteEngine& engine, const QString& text, const QString& table) {
    // The server lists the offending key's columns as "Key (a, b)=(1, 2)"; the lazy match stops at
    // the first ")=". With no match, captured(1) is empty and the split yields one empty name,
    // which matches no column.
    static const QRegularExpression keyList(QStringLiteral("Key \\((.+?)\\)="));
    const QStringList keyColumns = keyList.match(text).captured(1).split(QStringLiteral(", "));
    QStringList found;
    for (const auto& column : engine.columns(table)) {
        const QString& name = column.name;
        if (text.contains(table + QLatin1Char('.') + name) ||
            text.contains(QLatin1String("column \"") + name + QLatin1Char('"')) ||
            keyColumns.contains(name))
            found << name;
    }
    // Drops any found name that another found name begins with: if "code" and "code_old" are both
    // found, because "table.code_old" also contains "table.code", only "code_old" is kept.
    QStringList named;
    for (const auto& name : found)
        if (std::none_of(found.begin(), found.end(), [&](const QString& other) {
                return other != name && other.startsWith(name);
            }))
            named << name;
    return named;
}

QString quotedNames(const QStringList& names) {
    QStringList quoted;
    for (const auto& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// The name of a check as the engine's text gives it.
QString checkName(const QString& text) {
    // The server's form, 'violates check constraint "c"', is tried first; otherwise the embedded
    // form "CHECK constraint failed: c ..." gives its first word after the prefix, e.g. "c", and
    // any other text gives an empty name.
    static const QRegularExpression serverCheck(QStringLiteral("check constraint \"(.+?)\""));
    if (const auto match = serverCheck.match(text); match.hasMatch())
        return match.captured(1);
    static const QString prefix = QStringLiteral("CHECK constraint failed: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()).section(QLatin1Char(' '), 0, 0)
                                   : QString();
}

// The column of the parent a reference points at, and the SQL naming it.
struct ParentKey {
    QString name;
    QString expression;
};

// Tried in order: the first column the reference names in the parent, then the parent's first
// primary-key column, then engine.recordKey, which is used unquoted as both the shown name and the
// SQL.
ParentKey parentKey(SiteEngine& engine, const TableReference& reference) {
    const auto& dialect = engine.dialect();
    if (!reference.parentColumns.isEmpty())
        return {reference.parentColumns.first(), dialect.quote(reference.parentColumns.first())};
    for (const auto& column : engine.columns(reference.parent))
        if (column.primaryKey)
            return {column.name, dialect.quote(column.name)};
    const QString key = engine.recordKey(reference.parent);
    return {key, key};
}

// Only the first column of each reference is checked, and only when the write set it to a non-null
// value; the first reference whose value has no parent row gives the message, with the value shown
// as text.
std::optional<QString> missingReference(SiteEngine& engine, const RefusedWrite& write) {
    for (const auto& reference : engine.references(write.table)) {
        if (reference.columns.isEmpty())
            continue;
        const QString& from = reference.columns.first();
        const qsizetype at = write.columns.indexOf(from);
        if (at < 0 || write.values[at].isNull())
            continue;
        const ParentKey key = parentKey(engine, reference);
        const bool held =
            engine
                .query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                           .arg(engine.dialect().quote(reference.parent), key.expression),
                       {write.values[at]})
                .next();
        if (!held)
            return QStringLiteral("В таблице \"%1\" нет записи с \"%2\" = %3, на которую "
                                  "ссылается колонка \"%4\"")
                .arg(reference.parent, key.name, write.values[at].toString(), from);
    }
    return std::nullopt;
}

// A delete sets no columns, so only inserts and updates look for a missing parent. Otherwise the
// record is taken to be referred to, and the message names only the first referring table; with no
// referring table the generic message is left.
QString referenceText(SiteEngine& engine, const RefusedWrite& write) {
    using Operation = RefusedWrite::Operation;
    if (write.operation != Operation::Delete)
        if (const auto missing = missingReference(engine, write))
            return *missing;
    const QStringList referring = engine.referencingTables(write.table);
    if (!referring.isEmpty())
        return QStringLiteral("Запись нельзя %1: на неё ссылаются записи таблицы \"%2\"")
            .arg(write.operation == Operation::Delete ? QStringLiteral("удалить")
                                                      : QStringLiteral("изменить"),
                 referring.first());
    return QStringLiteral("Запись таблицы \"%1\" ссылается на несуществующую запись")
        .arg(write.table);
}

} // namespace

std::optional<QString> constraintFailureText(SiteEngine& engine, const QString& engineText,
                                             const RefusedWrite& write) {
    // Trimmed so that leading blanks or line breaks do not defeat the startsWith tests.
    const QString text = engineText.trimmed();
    const BrokenRule rule = brokenRule(text);
    if (rule == BrokenRule::None)
        return std::nullopt;
    // Only these catalogue and query calls sit in the try; an exception from them falls through to
    // nothing, leaving the caller with the engine's text.
    try {
        switch (rule) {
        case BrokenRule::Required:
            return QStringLiteral("Колонка %1 таблицы \"%2\" должна быть заполнена")
                .arg(quotedNames(namedColumns(engine, text, write.table)), write.table);
        case BrokenRule::Unique:
            return QStringLiteral(
                       "Такое значение колонки %1 уже есть в другой записи таблицы \"%2\"")
                .arg(quotedNames(namedColumns(engine, text, write.table)), write.table);
        case BrokenRule::Check:
            return QStringLiteral("Запись не проходит проверку \"%1\" таблицы \"%2\"")
                .arg(checkName(text), write.table);
        case BrokenRule::Reference:
            return referenceText(engine, write);
        case BrokenRule::None:
            break;
        }
    } catch (const std::exception&) {
        // The catalogue could not be asked (a server's failed transaction): the engine's text.
    }
    return std::nullopt;
}

} // namespace tkm
