/*
 * Checks the code text buildScriptSnippet builds from a script expression and the placeholder
 * names scriptSnippetPlaceholders finds in it. The expected text has a fixed header, one parameter
 * line per placeholder, the shared setup and tail blocks, the expression as a string constant, and
 * one replacement call per placeholder in order, each line ending in CRLF.
 */
#include "script/script_snippet.h"

#include <gtest/gtest.h>

namespace {

// Setup lines that every snippet carries between its parameter lines and the expression, whatever
// the expression holds.
const QString kSetUp
    = QStringLiteral(".局部变量 js, _Jscript\r\n.局部变量 result, 变体型\r\n.局部变量 str, 文本型\r\n\r\n"
                     "js.SetLanguage (“JScript”)\r\njs.ExecuteStatement (“此处常量值”)\r\n");
const QString kTail = QStringLiteral("result ＝ js.Eval (str)\r\n返回 (result)");

TEST(ScriptSnippet, ThreePlaceholdersGiveThreeParametersAndReplacementsInOrder)
{
    EXPECT_EQ(buildScriptSnippet(QStringLiteral("OXOX({a},{b},{c})")),
              QStringLiteral(".版本 2\r\n\r\n.子程序 JS计算, 变体型\r\n"
                             ".参数 a, 文本型\r\n.参数 b, 文本型\r\n.参数 c, 文本型\r\n")
                  + kSetUp
                  + QStringLiteral("str=\"OXOX({a},{b},{c})\"\r\n"
                                   "str = 子文本替换 (str, \"{a}\", a, , , 真)\r\n"
                                   "str = 子文本替换 (str, \"{b}\", b, , , 真)\r\n"
                                   "str = 子文本替换 (str, \"{c}\", c, , , 真)\r\n")
                  + kTail);
}

TEST(ScriptSnippet, WithoutBracesThereAreNoParameters)
{
    EXPECT_EQ(buildScriptSnippet(QStringLiteral("OXOX(1,2,3)")),
              QStringLiteral(".版本 2\r\n\r\n.子程序 JS计算, 变体型\r\n") + kSetUp
                  + QStringLiteral("str=\"OXOX(1,2,3)\"\r\n") + kTail);
    // An empty expression still yields a whole routine, with an empty string constant.
    EXPECT_EQ(buildScriptSnippet(QString()), QStringLiteral(".版本 2\r\n\r\n.子程序 JS计算, 变体型\r\n") + kSetUp
                                                 + QStringLiteral("str=\"\"\r\n") + kTail);
}

TEST(ScriptSnippet, QuotesInTheExpressionAreWrittenAsQuoteConstants)
{
    const QString code = buildScriptSnippet(QStringLiteral("OX(\"a\",{b})"));
    // A double quote cannot stand inside the string constant, so the expression is split there and
    // each quote is joined back as a quote constant: OX("a",{b}) becomes three pieces around two
    // quote constants.
    EXPECT_TRUE(code.contains(QStringLiteral("\r\nstr=\"OX(\" + #引号 + \"a\" + #引号 + \",{b})\"\r\n")))
        << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("\r\n.参数 b, 文本型\r\n")));
}

TEST(ScriptSnippet, PlaceholdersRunFromEachBraceToTheNextClosingOne)
{
    const struct {
        const char* expression;
        QStringList names;
    } cases[] = {
        {"f({a},{b},{a})", {"a", "b", "a"}},
        {"f({})", {""}},
        {"f({a},{b", {"a"}}, // an unclosed brace at the end names nothing
        {"f({a{b}c})", {"a{b"}}, // the first "}" after the "{" closes it
        {"f(}{x})", {"x"}},
        {"f(a)", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scriptSnippetPlaceholders(QString::fromUtf8(c.expression)), c.names) << c.expression;
}

} // namespace
