/*
 * Turns text into the values stored for a column, and stored values back into text.
 * columnValueFromText reads plain text that may be a quoted literal, with numbers in the C form
 * and a null word; cellValueFromText reads what was typed into a grid cell, accepting the locale's
 * number and date forms, digit groups and English or Russian yes/no words, and checks each value
 * against its kind's range. cellValueExpectation describes in words what cellValueFromText accepts
 * for a kind, cellDisplayValue shows stored dates and short binaries in the locale's form, and
 * storedBytes gives a stored value as bytes. Both readers return nullopt for a refused value and a
 * null QVariant for an SQL null.
 */
#include "data/ColumnValue.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <limits>

namespace tkm {

namespace {

// Booleans are stored as -1 for true and 0 for false; every reader here maps any nonzero number to
// -1.
constexpr int BitTrue = -1;

// Example: "Yes" gives -1, "0.0" gives 0, "2" gives -1; text that is neither a listed word nor a
// number, such as "maybe", is refused.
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

// QString::toLongLong ignores the locale, so "1 234" and "12.0" are refused; the range check keeps
// e.g. 300 out of a Byte column.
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
    // Example: "'it''s'" gives it's; text whose first and last characters are not the same quote,
    // or a single character, is returned whole.
    if (text.size() < 2)
        return text;
    const QChar quote = text.front();
    if ((quote != QLatin1Char('\'') && quote != QLatin1Char('"')) || text.back() != quote)
        return text;
    QString inner = text.mid(1, text.size() - 2);
    inner.replace(QString(2, quote), QString(quote));
    return inner;
}

// The size limit applies after unquoting, so "'abc'" fits a size of 3.
std::optional<QVariant> textValue(const QString& text, int size) {
    const QString value = unquoted(text);
    if (size > 0 && value.size() > size)
        return std::nullopt;
    return QVariant(value);
}

// Integer ranges of the kinds, as Jet keeps them.
struct IntegerRange {
    qlonglong minimum, maximum;
};

// nullopt for every kind but the four integer ones; cellValueFromText and cellValueExpectation use
// that as their test for an integer kind.
std::optional<IntegerRange> integerRange(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::AutoNumber:
    case ColumnKind::Integer:
        return IntegerRange{std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max()};
    case ColumnKind::SmallInt:
        return IntegerRange{std::numeric_limits<int16_t>::min(),
                            std::numeric_limits<int16_t>::max()};
    case ColumnKind::Byte:
        return IntegerRange{0, 255};
    default:
        return std::nullopt;
    }
}

// Jet's CURRENCY: a 64-bit count of ten-thousandths.
constexpr double MoneyLimit = 922337203685477.0;

// Digits grouped by blanks ("1 234"): the locale's group separator is often a no-break space,
// which nobody types.
QString ungrouped(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    digits.remove(QChar(0x00A0));
    digits.remove(QChar(0x202F));
    return digits;
}

// The locale's parse comes first; when it fails, blanks are removed and the C form is tried, so "1
// 234" typed with a plain space under a locale whose group separator is a no-break space still
// gives 1234.
std::optional<qlonglong> typedInteger(const QString& text, const QLocale& locale) {
    bool ok = false;
    qlonglong number = locale.toLongLong(text, &ok);
    if (!ok)
        number = ungrouped(text).toLongLong(&ok);
    return ok ? std::optional<qlonglong>(number) : std::nullopt;
}

// Three tries: the locale's form as typed, the locale's form without blanks, then the C form
// without blanks, so a point typed where the locale expects a decimal comma is still read.
// Infinite and NaN results are refused.
std::optional<double> typedReal(const QString& text, const QLocale& locale) {
    bool ok = false;
    double number = locale.toDouble(text, &ok);
    if (!ok)
        number = locale.toDouble(ungrouped(text), &ok);
    if (!ok)
        number = QLocale::c().toDouble(ungrouped(text), &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// Accepts the Russian and English words for yes/no and true/false plus on/off, in any case, then
// any number in the locale's form, nonzero meaning true.
std::optional<QVariant> typedTick(const QString& text, const QLocale& locale) {
    for (const char* word : {"да", "true", "yes", "on", "истина"})
        if (text.compare(QString::fromUtf8(word), Qt::CaseInsensitive) == 0)
            return QVariant(BitTrue);
    for (const char* word : {"нет", "false", "no", "off", "ложь"})
        if (text.compare(QString::fromUtf8(word), Qt::CaseInsensitive) == 0)
            return QVariant(0);
    const auto number = typedReal(text, locale);
    if (!number)
        return std::nullopt;
    return QVariant(*number == 0 ? 0 : BitTrue);
}

// The locale's short date form with a four-digit year, so "01.03.24" is never read as 1924.
QString fullYearFormat(const QLocale& locale) {
    // Example: a short format "dd.MM.yy" becomes "dd.MM.yyyy"; a format already holding "yyyy" is
    // left unchanged.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QDate typedDate(const QString& text, const QLocale& locale) {
    // Tried in order, the first valid date winning: the full-year locale form, the locale's own
    // short form, "d.M.yyyy", "yyyy-M-d", then ISO.
    for (const QString& format : {fullYearFormat(locale), locale.dateFormat(QLocale::ShortFormat),
                                  QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-M-d")}) {
        const QDate date = locale.toDate(text, format);
        if (date.isValid())
            return date;
    }
    return QDate::fromString(text, Qt::ISODate);
}

QTime typedTime(const QString& text) {
    for (const char* format : {"H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(text, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return {};
}

// Midnight is stored as the date alone: 1 March 2024 at 0:00 gives "2024-03-01", at 14:05 gives
// "2024-03-01 14:05:00". An invalid time also gives just the date.
QString storedDate(const QDate& date, const QTime& time) {
    QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (!time.isValid() || time == QTime(0, 0))
        return day;
    return day + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

std::optional<QVariant> typedDateValue(const QString& text, const QLocale& locale) {
    // A date and a time of day are parted by blanks or ISO's "T".
    static const QRegularExpression parts(QStringLiteral(R"(^(\S+?)(?:[ T]+(\S+))?$)"));
    // Example: "01.03.2024 14:05" and "2024-03-01T14:05" both split into a date and a time; text
    // with no blank or T is all date and gets midnight; three parts do not match and are refused.
    // A time that does not parse refuses the whole value rather than being dropped.
    const auto match = parts.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date = typedDate(match.captured(1), locale);
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (!match.captured(2).isEmpty()) {
        time = typedTime(match.captured(2));
        if (!time.isValid())
            return std::nullopt;
    }
    return QVariant(storedDate(date, time));
}

// A stored date: "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" (also with "T" or without seconds).
QDateTime storedDateTime(const QString& stored) {
    // The first ten characters must be an ISO date, and exactly ten means midnight. Otherwise the
    // eleventh must be a blank or T and the rest a time with or without seconds, e.g. "2024-03-01
    // 14:05"; anything else gives an invalid QDateTime.
    const QDate date = QDate::fromString(stored.left(10), Qt::ISODate);
    if (!date.isValid())
        return {};
    if (stored.size() == 10)
        return QDateTime(date, QTime(0, 0));
    const QTime time = typedTime(stored.mid(11));
    if (!time.isValid() || (stored[10] != QLatin1Char(' ') && stored[10] != QLatin1Char('T')))
        return {};
    return QDateTime(date, time);
}

std::optional<QVariant> typedGuid(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-)"
                       R"([0-9A-Fa-f]{12}\}?$)"));
    // Braces are optional but must come as a pair; a single brace is refused. The value is stored
    // braced and in upper case whatever form was typed.
    if (!form.match(text).hasMatch() ||
        text.startsWith(QLatin1Char('{')) != text.endsWith(QLatin1Char('}')))
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    return QVariant(uuid.toString(QUuid::WithBraces).toUpper());
}

std::optional<QVariant> typedBinary(const QString& text, int size) {
    // Blanks between digits are dropped and an even count of hex digits is required: "0a 1B" gives
    // two bytes, "ABC" is refused. The size limit counts bytes, not digits.
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!hex.match(digits).hasMatch())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    if (size > 0 && bytes.size() > size)
        return std::nullopt;
    return QVariant(bytes);
}

} // namespace

std::optional<QVariant> columnValueFromText(const QString& typed, const ColumnType& type) {
    // Empty text is refused rather than read as null; only the word null, in any case, gives an
    // SQL null.
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return QVariant();
    switch (type.kind) {
    case ColumnKind::AutoNumber:
    case ColumnKind::Integer:
    case ColumnKind::SmallInt:
    case ColumnKind::Byte: {
        // The dereference holds because integerRange has a range for each of these four kinds.
        const IntegerRange range = *integerRange(type.kind);
        return integerValue(text, range.minimum, range.maximum);
    }
    case ColumnKind::Boolean:
        return booleanValue(text);
    case ColumnKind::Money:
    case ColumnKind::Single:
    case ColumnKind::Double:
        return realValue(text);
    case ColumnKind::Text:
        return textValue(text, type.size);
    case ColumnKind::Memo:
    case ColumnKind::Date:
    // These values are only unquoted, not checked against a date or GUID form.
    case ColumnKind::Guid:
    case ColumnKind::Unknown:
        return textValue(text, 0);
    // Blob and binary values cannot be given as text here.
    case ColumnKind::LongBinary:
    case ColumnKind::Binary:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QVariant> cellValueFromText(const QString& typed, const ColumnType& type,
                                          const QLocale& locale) {
    // Text, Memo and Unknown keep exactly what was typed, surrounding blanks included, and an
    // empty cell stays an empty string rather than null; the size limit counts the untrimmed text.
    const QString text = typed.trimmed();
    const bool plainText = type.kind == ColumnKind::Text || type.kind == ColumnKind::Memo ||
                           type.kind == ColumnKind::Unknown;
    if (plainText) {
        if (type.kind == ColumnKind::Text && type.size > 0 && typed.size() > type.size)
            return std::nullopt;
        return QVariant(typed);
    }
    // For every other kind a blank cell is an SQL null.
    if (text.isEmpty())
        return QVariant();
    if (const auto range = integerRange(type.kind)) {
        const auto number = typedInteger(text, locale);
        if (!number || *number < range->minimum || *number > range->maximum)
            return std::nullopt;
        return QVariant(*number);
    }
    switch (type.kind) {
    case ColumnKind::Boolean:
        return typedTick(text, locale);
    case ColumnKind::Money: {
        const auto number = typedReal(text, locale);
        if (!number || std::fabs(*number) > MoneyLimit)
            return std::nullopt;
        // Money is rounded to four decimals, CURRENCY's ten-thousandths: 12.34567 gives 12.3457.
        return QVariant(std::round(*number * 10000) / 10000);
    }
    case ColumnKind::Single: {
        const auto number = typedReal(text, locale);
        // A Single value must fit a float but is kept as a double.
        if (!number || std::fabs(*number) > std::numeric_limits<float>::max())
            return std::nullopt;
        return QVariant(*number);
    }
    case ColumnKind::Double: {
        const auto number = typedReal(text, locale);
        return number ? std::optional<QVariant>(*number) : std::nullopt;
    }
    case ColumnKind::Date:
        return typedDateValue(text, locale);
    case ColumnKind::Guid:
        return typedGuid(text);
    case ColumnKind::Binary:
        return typedBinary(text, type.size);
    // LongBinary ends here and is refused: blob fields are not typed into cells.
    default:
        return std::nullopt;
    }
}

QString cellValueExpectation(const ColumnType& type, const QLocale& locale) {
    // The wording is Russian; its examples are formatted with the given locale, so they show the
    // separators and date form cellValueFromText tries first.
    if (const auto range = integerRange(type.kind))
        return QStringLiteral("целые числа от %1 до %2").arg(range->minimum).arg(range->maximum);
    switch (type.kind) {
    case ColumnKind::Boolean:
        return QStringLiteral("значения Да и Нет");
    case ColumnKind::Money:
        return QStringLiteral("денежные суммы, например %1").arg(locale.toString(1234.5, 'f', 2));
    case ColumnKind::Single:
    case ColumnKind::Double:
        return QStringLiteral("числа, например %1").arg(locale.toString(12.5, 'f', 1));
    case ColumnKind::Date:
        return QStringLiteral("даты, например %1")
            .arg(locale.toString(QDate(2024, 3, 1), fullYearFormat(locale)));
    case ColumnKind::Guid:
        return QStringLiteral("GUID вида {00000000-0000-0000-0000-000000000000}");
    case ColumnKind::Binary:
        return QStringLiteral("байты шестнадцатеричными цифрами, не больше %1").arg(type.size);
    case ColumnKind::Text:
        return QStringLiteral("тексты не длиннее %1 знаков").arg(type.size);
    default:
        return QStringLiteral("тексты");
    }
}

QVariant cellDisplayValue(const QVariant& stored, const ColumnType& type, const QLocale& locale) {
    if (stored.isNull())
        return stored;
    // Binary bytes are shown as upper-case hex without blanks ("0A1B"), a form typedBinary reads
    // back.
    if (type.kind == ColumnKind::Binary && stored.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(stored.toByteArray().toHex()).toUpper();
    if (type.kind != ColumnKind::Date)
        return stored;
    const QDateTime moment = storedDateTime(stored.toString());
    if (!moment.isValid())
        return stored; // a text kept from elsewhere is shown as it is
    // Example: "2024-03-01 14:05:00" is shown as the locale's full-year date followed by "14:05";
    // the time appears only when not midnight and seconds only when nonzero.
    QString text = locale.toString(moment.date(), fullYearFormat(locale));
    const QTime time = moment.time();
    if (time != QTime(0, 0))
        text += QLatin1Char(' ') +
                time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return text;
}

QByteArray storedBytes(const QVariant& stored) {
    // Text values become their UTF-8 bytes; any other value goes through toByteArray.
    if (stored.typeId() == QMetaType::QString)
        return stored.toString().toUtf8();
    return stored.toByteArray();
}

} // namespace tkm
