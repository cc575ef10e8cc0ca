// What a typed text becomes in a column of each kind, and which texts a column refuses.

#include "data/ColumnValue.h"

#include <gtest/gtest.h>

using namespace tkm;

namespace {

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
        SCOPED_TRACE(c.typed);
        const auto value = columnValueFromText(QString::fromUtf8(c.typed), c.type);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.expected);
    }
}

TEST(ColumnValue, NullIsTheEmptyValueOfAnyColumn) {
    for (const auto type : {Bit, Code, Number}) {
        const auto value = columnValueFromText(QStringLiteral("NULL"), type);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(value->isNull());
    }
}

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
        EXPECT_FALSE(columnValueFromText(QString::fromUtf8(c.typed), c.type).has_value());
    }
}
