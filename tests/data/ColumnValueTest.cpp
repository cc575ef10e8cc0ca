// What a typed text becomes in a column of each kind, and which texts a column refuses.

#include "data/ColumnValue.h"

#include <gtest/gtest.h>

using namespace tkm;

namespace {

// Bit is a boolean column and takes no size. Code is a text column of four characters, which is
// why "12345" is refused in the third test. Number is an integer column and Small a byte column.
constexpr ColumnType Bit{ColumnKind::Boolean, 0};
constexpr ColumnType Code{ColumnKind::Text, 4};
constexpr ColumnType Number{ColumnKind::Integer, 0};
constexpr ColumnType Small{ColumnKind::Byte, 0};

} // namespace

TEST(ColumnValue, TypedTextsBecomeValuesOfTheColumn) {
    const struct {
        const char* typed;
        ColumnType type;
        QVariant expected;
    } cases[] = {
        {"-1", Bit, -1},
        {"0", Bit, 0},
        {"1", Bit, -1},
        {" true ", Bit, -1},
        {"No", Bit, 0},
        {"1234", Code, QStringLiteral("1234")},
        {"'12A4'", Code, QStringLiteral("12A4")},
        {"\"00\"", Code, QStringLiteral("00")},
        {"'it''s'", Code, QStringLiteral("it's")},
        {"42", Number, 42LL},
        {"255", Small, 255LL},
    };
    for (const auto& c : cases) {
        // Labels any failure with the typed text, so the failing case can be found among the
        // others in the loop.
        SCOPED_TRACE(c.typed);
        const auto value = columnValueFromText(QString::fromUtf8(c.typed), c.type);
        // ASSERT leaves the whole test on failure, so an empty result is never dereferenced on the
        // next line.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.expected);
    }
}

// "NULL" is accepted by every column kind tried here. It gives a result that is present but null,
// which differs from a refusal, where the optional is empty.
TEST(ColumnValue, NullIsTheEmptyValueOfAnyColumn) {
    for (const auto type : {Bit, Code, Number}) {
        const auto value = columnValueFromText(QStringLiteral("NULL"), type);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(value->isNull());
    }
}

// Each text here is refused. An empty text is refused for Bit and blanks for Code. "maybe" is no
// boolean word. Five characters do not fit the four-character Code, quoted or not. A number
// followed by more text is refused. 256 is one past the 255 that Small accepts in the first test.
// 4294967296 is too large for Number. A LongBinary column takes no typed text at all.
TEST(ColumnValue, TextsTheColumnCannotTakeGiveNothing) {
    const struct {
        const char* typed;
        ColumnType type;
    } cases[] = {
        {"", Bit},
        {"  ", Code},
        {"maybe", Bit},
        {"12345", Code}, // longer than the column
        {"'12345'", Code},
        {"1; DROP TABLE x", Number},
        {"256", Small},
        {"4294967296", Number},
        {"1", {ColumnKind::LongBinary, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A refusal is an empty optional, not a null value.
        EXPECT_FALSE(columnValueFromText(QString::fromUtf8(c.typed), c.type).has_value());
    }
}

// What the grid stores for a typed text, kind by kind, as a Russian engineer types it.
TEST(CellValue, EachKindTakesItsOwnFormsAndRefusesTheRest) {
    // The Russian locale is the one in which decimal commas and day.month.year dates are read and
    // shown.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    constexpr ColumnType Integer{ColumnKind::Integer, 0};
    constexpr ColumnType Short{ColumnKind::SmallInt, 0};
    constexpr ColumnType Byte{ColumnKind::Byte, 0};
    constexpr ColumnType Money{ColumnKind::Money, 0};
    constexpr ColumnType Real{ColumnKind::Double, 0};
    constexpr ColumnType Date{ColumnKind::Date, 0};
    constexpr ColumnType Guid{ColumnKind::Guid, 0};
    // House holds at most five characters and Bytes holds two bytes, so "123456" and any longer
    // hex text are refused.
    constexpr ColumnType House{ColumnKind::Text, 5};
    constexpr ColumnType Bytes{ColumnKind::Binary, 2};
    // Every accepted spelling of the GUID is stored in this one form: upper case, inside braces.
    const QString guid = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    const struct {
        const char* kind;
        ColumnType type;
        const char* typed;
        // A default-constructed, invalid QVariant marks a refused text. A valid null value would
        // instead mean the text was accepted as empty.
        QVariant stored; // invalid: refused
    } cases[] = {
        {"integer", Integer, "42", 42LL},
        {"integer", Integer, " -7 ", -7LL},
        {"integer", Integer, "2147483647", 2147483647LL},
        {"integer", Integer, "2147483648", {}},
        {"integer", Integer, "12,5", {}},
        {"integer", Integer, "12 лет", {}},
        {"integer", Integer, "1 000", 1000LL},
        {"smallint", Short, "-32768", -32768LL},
        {"smallint", Short, "32768", {}},
        {"byte", Byte, "255", 255LL},
        {"byte", Byte, "-1", {}},
        {"money", Money, "1234,5", 1234.5},
        {"money", Money, "1234.5", 1234.5},
        {"money", Money, "0,123456", 0.1235},
        {"money", Money, "1 234 567,89", 1234567.89},
        {"money", Money, "сто", {}},
        {"real", Real, "-0,25", -0.25},
        {"real", Real, "1e3", 1000.0},
        {"real", Real, "inf", {}},
        {"tick", {ColumnKind::Boolean, 0}, "Да", -1},
        {"tick", {ColumnKind::Boolean, 0}, "нет", 0},
        {"tick", {ColumnKind::Boolean, 0}, "1", -1},
        {"tick", {ColumnKind::Boolean, 0}, "может быть", {}},
        {"date", Date, "05.03.2024", QStringLiteral("2024-03-05")},
        {"date", Date, "5.3.2024", QStringLiteral("2024-03-05")},
        {"date", Date, "2024-03-05", QStringLiteral("2024-03-05")},
        {"date", Date, "05.03.2024 14:30", QStringLiteral("2024-03-05 14:30:00")},
        {"date", Date, "2024-03-05T14:30:15", QStringLiteral("2024-03-05 14:30:15")},
        {"date", Date, "31.02.2024", {}},
        {"date", Date, "вчера", {}},
        {"date", Date, "05.03.2024 25:00", {}},
        {"guid", Guid, "0f8fad5b-d9cb-469f-a165-70867728950e", guid},
        {"guid", Guid, "{0F8FAD5B-D9CB-469F-A165-70867728950E}", guid},
        {"guid", Guid, "{0F8FAD5B-D9CB-469F-A165-70867728950E", {}},
        {"guid", Guid, "0F8FAD5B", {}},
        {"text", House, "12А", QStringLiteral("12А")},
        {"text", House, "", QStringLiteral("")},
        {"text", House, "123456", {}},
        {"binary", Bytes, "0aff", QByteArray("\x0a\xff", 2)},
        {"binary", Bytes, "0a ff 01", {}},
        {"binary", Bytes, "0g", {}},
    };
    // Several of the worked results in the table, traced. "2147483647" fits the integer column and
    // "2147483648" does not. "1 000" is read with its group blank as 1000. Money takes a comma or
    // a point and keeps four decimals, so "0,123456" is stored as 0.1235. Dates are stored as
    // yyyy-MM-dd. A time given with minutes only gains ":00" seconds. A day or hour that does not
    // exist is refused.
    for (const auto& c : cases) {
        // The trace names the kind and the typed text of each case.
        SCOPED_TRACE(std::string(c.kind) + " \"" + c.typed + "\"");
        const auto value = cellValueFromText(QString::fromUtf8(c.typed), c.type, russian);
        if (!c.stored.isValid()) {
            // The message is built only when the check fails, which means a value came back. It
            // then shows the value that was wrongly accepted.
            EXPECT_FALSE(value.has_value()) << value->toString().toStdString();
        } else {
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, c.stored);
        }
    }
    // An emptied cell of any kind but text is no value.
    for (const auto type : {Integer, Money, Date, Guid, ColumnType{ColumnKind::Boolean, 0}}) {
        // Blanks in a non-text column give a null value. For a text column the same emptied cell
        // is stored as "", as the House case shows.
        const auto value = cellValueFromText(QStringLiteral("  "), type, russian);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(value->isNull());
    }
}

TEST(CellValue, DatesAreShownInTheLocaleFormAndEverythingElseAsStored) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    constexpr ColumnType Date{ColumnKind::Date, 0};
    // A stored date is shown in the locale's day.month.year form.
    EXPECT_EQ(cellDisplayValue(QStringLiteral("2024-03-05"), Date, russian), "05.03.2024");
    // A time with zero seconds is shown without its seconds. The next check shows that non-zero
    // seconds are kept.
    EXPECT_EQ(cellDisplayValue(QStringLiteral("2024-03-05 14:30:00"), Date, russian),
              "05.03.2024 14:30");
    EXPECT_EQ(cellDisplayValue(QStringLiteral("2024-03-05 14:30:15"), Date, russian),
              "05.03.2024 14:30:15");
    // A text kept from elsewhere is shown as it is; what is shown is typed back unchanged.
    EXPECT_EQ(cellDisplayValue(QStringLiteral("весной"), Date, russian), "весной");
    // The shown form with seconds, typed back, gives the stored form it came from.
    EXPECT_EQ(cellValueFromText(QStringLiteral("05.03.2024 14:30:15"), Date, russian),
              QVariant(QStringLiteral("2024-03-05 14:30:15")));
    // Binary values are shown as upper-case hex, two digits per byte.
    EXPECT_EQ(cellDisplayValue(QByteArray("\x0a\xff", 2), {ColumnKind::Binary, 2}, russian),
              "0AFF");
    // A money value is returned as the number itself, not as a formatted text.
    EXPECT_EQ(cellDisplayValue(12.5, {ColumnKind::Money, 0}, russian), 12.5);
    // The expectation is a hint in the locale's language, naming the range or giving an example
    // that the kind takes.
    EXPECT_EQ(cellValueExpectation({ColumnKind::Byte, 0}, russian), "целые числа от 0 до 255");
    EXPECT_EQ(cellValueExpectation(Date, russian), "даты, например 01.03.2024");
}
