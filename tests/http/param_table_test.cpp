#include "http/param_table.h"

#include <gtest/gtest.h>

namespace {

QStringList keys(const QList<ParamRow>& rows)
{
    QStringList out;
    for (const ParamRow& r : rows)
        out << r.key;
    return out;
}

QStringList values(const QList<ParamRow>& rows)
{
    QStringList out;
    for (const ParamRow& r : rows)
        out << r.value;
    return out;
}

TEST(ParamTable, SplitRule)
{
    const struct {
        const char* text;
        QStringList parts;
    } cases[] = {
        {"", {}},           {"a", {"a"}}, {"a&", {"a"}}, {"&a", {"", "a"}}, {"a&&b", {"a", "", "b"}},
        {"a&&", {"a", ""}}, {"&", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitParts(QString::fromUtf8(c.text), QStringLiteral("&")), c.parts) << c.text;
    // Separators of several characters (request lines, cookies) follow the same rule.
    EXPECT_EQ(splitParts(QStringLiteral("x\r\ny\r\n"), QStringLiteral("\r\n")), (QStringList {"x", "y"}));
    EXPECT_EQ(splitParts(QStringLiteral("a=1; ; b=2; "), QStringLiteral("; ")), (QStringList {"a=1", "", "b=2"}));
    // An empty separator cuts nothing.
    EXPECT_EQ(splitParts(QStringLiteral("a&b"), QString()), (QStringList {"a&b"}));
    EXPECT_EQ(splitParts(QString(), QString()), QStringList());
}

TEST(ParamTable, RowsTakeTheValueAfterTheFirstEquals)
{
    const struct {
        const char* text;
        QStringList keys;
        QStringList values;
    } cases[] = {
        {"a=1&b=2", {"a", "b"}, {"1", "2"}},
        {"a=1&&b=2", {"a", "", "b"}, {"1", "", "2"}},
        {"a=1&", {"a"}, {"1"}},
        {"a=b==&c=d=e", {"a", "c"}, {"b==", "d=e"}},
        {"flag&=v&k=", {"", "", "k"}, {"", "v", ""}},
        {"名字=张三&x=%E4%B8%AD", {"名字", "x"}, {"张三", "%E4%B8%AD"}},
    };
    for (const auto& c : cases) {
        const QList<ParamRow> rows = parseParams(QString::fromUtf8(c.text));
        EXPECT_EQ(keys(rows), c.keys) << c.text;
        EXPECT_EQ(values(rows), c.values) << c.text;
    }
}

TEST(ParamTable, QueryIsTheTextAfterTheLastQuestionMark)
{
    EXPECT_EQ(values(parseQuery(QStringLiteral("http://h/p?a=1&b=2"))), (QStringList {"1", "2"}));
    EXPECT_EQ(keys(parseQuery(QStringLiteral("http://h/p?x=1?a=1"))), QStringList {"a"});
    EXPECT_TRUE(parseQuery(QStringLiteral("http://h/p")).isEmpty());
    EXPECT_TRUE(parseQuery(QStringLiteral("http://h/p?")).isEmpty());
}

// Each case edits one row and writes all rows back; nothing but the edited value changes,
// apart from the "&" that ends every part.
TEST(ParamTable, WriteBackKeepsEveryOtherPartAsTyped)
{
    const struct {
        const char* url;
        int row;
        const char* value;
        const char* expected;
    } cases[] = {
        {"http://h/p?a=1&b=2", 1, "3", "http://h/p?a=1&b=3&"},
        {"http://h/p?a=b==&c=1", 1, "2", "http://h/p?a=b==&c=2&"},
        {"http://h/p?a=1&c=d", 0, "x=y", "http://h/p?a=x=y&c=d&"},
        {"http://h/p?a=b=c", 0, "c", "http://h/p?a=c&"},
        {"http://h/p?flag&a=1", 0, "on", "http://h/p?flag=on&a=1&"},
        {"http://h/p?a=1&&b=2", 2, "", "http://h/p?a=1&&b=&"},
        {"http://h/p?u=http://x/?y=1", 0, "2", "http://h/p?u=http://x/?y=2&"},
    };
    for (const auto& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        QList<ParamRow> rows = parseQuery(url);
        ASSERT_LT(c.row, rows.size()) << c.url;
        rows[c.row] = withValue(rows[c.row], QString::fromUtf8(c.value));
        EXPECT_EQ(replaceQuery(url, joinParams(rows)), QString::fromUtf8(c.expected)) << c.url;
    }
}

TEST(ParamTable, FormWriteBackRoundTrips)
{
    QList<ParamRow> rows = parseParams(QStringLiteral("user=a&pass=x==&&tail"));
    rows[0] = withValue(rows[0], QStringLiteral("b"));
    const QString body = joinParams(rows);
    EXPECT_EQ(body, QStringLiteral("user=b&pass=x==&&tail&"));
    EXPECT_EQ(values(parseParams(body)), (QStringList {"b", "x==", "", ""}));
}

} // namespace
