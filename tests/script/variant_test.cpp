/*
 * Checks the Variant value type and its helpers: how a numeric type tag maps to a VariantKind, how
 * numbers and dates are written as text, and what each conversion returns when the value does not
 * fit it. The conversion table pairs each kind of value with its text, number, boolean and date
 * results, so a change to one conversion fails a row that names the value.
 */
#include "script/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// In the rows shown, 0x2000 added to a base tag gives that kind's array kind (0x2008 is
// TextArray), 0x4000 leaves the kind as it is (0x4003 is Number like 3, 0x6008 is TextArray like
// 0x2008), and a tag outside the table, such as 0x48, is Other.
TEST(VariantKindOfTag, FollowsTheTypeTagTable)
{
    const struct {
        unsigned short tag;
        VariantKind kind;
    } cases[] = {
        {0, VariantKind::Empty},
        {1, VariantKind::Other},
        {12, VariantKind::Other},
        {3, VariantKind::Number},
        {5, VariantKind::Number},
        {14, VariantKind::Number},
        {25, VariantKind::Number},
        {8, VariantKind::Text},
        {31, VariantKind::Text},
        {11, VariantKind::Boolean},
        {7, VariantKind::Date},
        {64, VariantKind::Date},
        {9, VariantKind::Object},
        {13, VariantKind::Object},
        {10, VariantKind::ErrorValue},
        {0x2003, VariantKind::NumberArray},
        {0x2008, VariantKind::TextArray},
        {0x200B, VariantKind::BooleanArray},
        {0x2007, VariantKind::DateArray},
        {0x2009, VariantKind::ObjectArray},
        {0x200A, VariantKind::ErrorValueArray},
        {0x200C, VariantKind::VariantArray},
        {0x2000, VariantKind::Empty},
        {0x2001, VariantKind::Other},
        {0x4003, VariantKind::Number},
        {0x6008, VariantKind::TextArray},
        {0x48, VariantKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(variantKindOfTag(c.tag), c.kind) << "tag 0x" << std::hex << c.tag;
}

// Numbers keep 15 significant digits, so 2/3 ends in ...667 and 0.1 + 0.2 reads 0.3; E notation
// with a signed two-digit exponent takes over from 1e15 upward and below 0.0001, and negative zero
// is written 0.
TEST(VariantNumberText, FifteenSignificantDigitsAndENotation)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3, "3"},
        {0.1 + 0.2, "0.3"},
        {2.0 / 3.0, "0.666666666666667"},
        {-2.5, "-2.5"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {1234567890123456.0, "1.23456789012346E+15"},
        {1e21, "1E+21"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {-1.5e-7, "-1.5E-07"},
        {-0.0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(variantNumberText(c.value), QString::fromLatin1(c.text)) << c.text;
}

// Text that parses as a number (blanks or a &H prefix allowed) converts to it, but "True" converts
// only to a boolean and a date string only to a date; where no date can be formed the result is
// kFailedOleDate, while the empty value gives 0. A date of -1.25 prints as the day before day 0 at
// 6:00:00: the whole part picks the day, the fraction without its sign the time.
TEST(Variant, ConversionsAndTheirFailureValues)
{
    const struct {
        const char* name;
        Variant value;
        const char* text;
        double number;
        bool boolean;
        double date;
    } cases[] = {
        {"empty", Variant(), "", 0, false, 0},
        {"null", Variant::null(), "", 0, false, kFailedOleDate},
        {"true", Variant(true), "-1", -1, true, -1},
        {"false", Variant(false), "0", 0, false, 0},
        {"number", Variant(12.5), "12.5", 12.5, true, 12.5},
        {"numeric text", Variant(QStringLiteral(" 12.5 ")), " 12.5 ", 12.5, true, 12.5},
        {"hex text", Variant(QStringLiteral("&H1F")), "&H1F", 31, true, 31},
        {"word text", Variant(QStringLiteral("abc")), "abc", 0, false, kFailedOleDate},
        {"true text", Variant(QStringLiteral("True")), "True", 0, true, kFailedOleDate},
        {"date text", Variant(QStringLiteral("2023-03-15 12:00:00")), "2023-03-15 12:00:00", 0, false, 45000.5},
        {"date", Variant::fromDate(45000.5), "2023/3/15 12:00:00", 45000.5, true, 45000.5},
        {"midnight", Variant::fromDate(45000), "2023/3/15", 45000, true, 45000},
        {"time only", Variant::fromDate(0.25), "6:00:00", 0.25, true, 0.25},
        {"before 1899-12-30", Variant::fromDate(-1.25), "1899/12/29 6:00:00", -1.25, true, -1.25},
        {"huge number as date", Variant(1e10), "10000000000", 1e10, true, kFailedOleDate},
        {"array", Variant::arrayOf(VariantKind::TextArray), "", 0, false, kFailedOleDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toText(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.value.toNumber(), c.number);
        EXPECT_EQ(c.value.toBoolean(), c.boolean);
        EXPECT_DOUBLE_EQ(c.value.toDate(), c.date);
        EXPECT_TRUE(c.value.toObject().isNull());
    }
}

TEST(Variant, DateTextRoundTrips)
{
    // Each date written as text must parse back within a millionth of a day; the rejected inputs
    // are an empty string, a day the month lacks, an hour past 23 and a word.
    for (double d : {1.0, 36526.0, 45000.75, 2958465.0, -657434.0}) {
        double back = 0;
        ASSERT_TRUE(variantDateFromText(variantDateText(d), &back)) << variantDateText(d).toStdString();
        EXPECT_NEAR(back, d, 1e-6);
    }
    double ignored = 0;
    for (const char* bad : {"", "2023-02-30", "25:00", "tomorrow"})
        EXPECT_FALSE(variantDateFromText(QString::fromLatin1(bad), &ignored)) << bad;
}

} // namespace
