#include "data/ColumnValue.h"

#include <limits>

namespace tkm {

namespace {

constexpr int BitTrue = -1;

std::optional<QVariant> booleanValue(const QString& text) {
    for (const char* word : {"true", "yes", "on"})
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return QVariant(BitTrue);
    for (const char* word : {"false", "no", "off"})
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return QVariant(0);
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return QVariant(number == 0 ? 0 : BitTrue);
}

std::optional<QVariant> integerValue(const QString& text, qlonglong minimum, qlonglong maximum) {
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (!ok || number < minimum || number > maximum)
        return std::nullopt;
    return QVariant(number);
}

std::optional<QVariant> realValue(const QString& text) {
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? std::optional<QVariant>(number) : std::nullopt;
}

// The text of a literal in single or double quotes (inner quotes doubled), or the text itself.
QString unquoted(const QString& text) {
    if (text.size() < 2)
        return text;
    const QChar quote = text.front();
    if ((quote != QLatin1Char('\'') && quote != QLatin1Char('"')) || text.back() != quote)
        return text;
    QString inner = text.mid(1, text.size() - 2);
    inner.replace(QString(2, quote), QString(quote));
    return inner;
}

std::optional<QVariant> textValue(const QString& text, int size) {
    const QString value = unquoted(text);
    if (size > 0 && value.size() > size)
        return std::nullopt;
    return QVariant(value);
}

} // namespace

std::optional<QVariant> columnValueFromText(const QString& typed, const ColumnType& type) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return QVariant();
    constexpr auto int32Min = std::numeric_limits<int32_t>::min();
    constexpr auto int32Max = std::numeric_limits<int32_t>::max();
    switch (type.kind) {
    case ColumnKind::Boolean:
        return booleanValue(text);
    case ColumnKind::AutoNumber:
    case ColumnKind::Integer:
        return integerValue(text, int32Min, int32Max);
    case ColumnKind::SmallInt:
        return integerValue(text, std::numeric_limits<int16_t>::min(),
                            std::numeric_limits<int16_t>::max());
    case ColumnKind::Byte:
        return integerValue(text, 0, 255);
    case ColumnKind::Money:
    case ColumnKind::Single:
    case ColumnKind::Double:
        return realValue(text);
    case ColumnKind::Text:
        return textValue(text, type.size);
    case ColumnKind::Memo:
    case ColumnKind::Date:
    case ColumnKind::Guid:
    case ColumnKind::Unknown:
        return textValue(text, 0);
    case ColumnKind::LongBinary:
    case ColumnKind::Binary:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tkm
