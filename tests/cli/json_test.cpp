#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::runCli;

const QByteArray kDocument = R"({"a":{"b":[1,{"c":2}]},"x-y":{"z":"v"},"default":[],"名字":null,"2":true})";

TEST(CliJson, TreeAndPathsAreThoseTheBrowserShows)
{
    const QString file = testsupport::writeTempFile(QStringLiteral("doc.json"), kDocument);
    const auto tree = runCli({"json", "tree", file});
    EXPECT_EQ(tree.exitCode, 0) << tree.err.constData();
    EXPECT_EQ(QString::fromUtf8(tree.out),
              QStringLiteral("JSON\n  2\n  a\n    b\n      数组:0\n      数组:1\n        c\n"
                             "  x-y\n    z\n  default\n  名字\n"));
    const auto paths = runCli({"json", "paths"}, kDocument); // standard input
    EXPECT_EQ(paths.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(paths.out),
              QStringLiteral("JSON\nJSON['2']\nJSON.a\nJSON.a.b\nJSON.a.b[0]\nJSON.a.b[1]\nJSON.a.b[1].c\n"
                             "JSON['x-y']\nJSON['x-y'].z\nJSON['default']\nJSON.名字\n"));
    // Bare member names are repaired, as the page repairs them.
    EXPECT_EQ(runCli({"json", "tree"}, "[{a: 1}]").out, QByteArray("JSON\n  数组:0\n    a\n"));
}

TEST(CliJson, ValueAndSnippetOfAPath)
{
    const auto value = runCli({"json", "value", "JSON['x-y']"}, kDocument);
    EXPECT_EQ(value.exitCode, 0);
    EXPECT_EQ(value.out, QByteArray("{\r\n    \"z\": \"v\"\r\n}"));
    EXPECT_EQ(runCli({"json", "value", "JSON.a.b[1].c"}, kDocument).out, QByteArray("2"));
    EXPECT_EQ(runCli({"json", "value", "JSON.nothing"}, kDocument).out, QByteArray());
    // Numbers as the document writes them, not as a double rounds them.
    const QByteArray numbers = R"({"id":12345678901234567891,"n":-5,"big":[1E+400,-9007199254740993]})";
    EXPECT_EQ(runCli({"json", "value", "JSON.id"}, numbers).out, QByteArray("12345678901234567891"));
    EXPECT_EQ(runCli({"json", "value", "JSON.n"}, numbers).out, QByteArray("-5"));
    EXPECT_EQ(runCli({"json", "value", "JSON.big"}, numbers).out, QByteArray("[1E+400, -9007199254740993]"));

    const auto snippet = runCli({"json", "snippet", "JSON.a.b[1].c"});
    EXPECT_EQ(snippet.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(snippet.out),
              QStringLiteral(".版本 2\r\n\r\n.局部变量 json, _JSON\r\n.局部变量 变体, 变体型\r\n\r\njson.Init (真)\r\n"
                             "json.Parse (#常量1)\r\n变体 ＝ json.EvaString (\".a.b[1].c\")\r\n"));
}

TEST(CliJson, ATextThatDoesNotParseSaysWhereAndExitsOne)
{
    const struct {
        QByteArray input;
        const char* line;
    } cases[] = {
        {"{\"a\":1,\n \"b\" 2}", "解析Json出错! 第2行第6列：意外的字符“2”\n"},
        {"123", "解析Json出错! 第1行第1列：顶层的值不是对象或数组\n"},
        {"", "解析Json出错! 第1行第1列：文本意外结束\n"},
    };
    for (const auto& c : cases) {
        for (const QStringList& args : {QStringList {"json", "tree"}, QStringList {"json", "value", "JSON"}}) {
            const auto r = runCli(args, c.input);
            EXPECT_EQ(r.exitCode, 1) << c.input.constData();
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_EQ(QString::fromUtf8(r.err), QString::fromUtf8(c.line));
        }
    }
}

TEST(CliJson, BadArgumentsExitTwo)
{
    for (const QStringList& args : {QStringList {"json"}, QStringList {"json", "bogus"}, QStringList {"json", "value"},
                                    QStringList {"json", "snippet"}, QStringList {"json", "tree", "a", "b"}}) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_EQ(runCli({"json", "tree", "/nonexistent/x.json"}).exitCode, 1);
}

} // namespace
