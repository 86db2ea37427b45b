/*
 * Tests ScriptConsole on top of a ScriptHost. Loading script text yields a log line, the list of
 * declared functions and a caret line for the editor. Running an expression yields a log naming
 * the result's kind and text, or the error's fields. Call templates are filled from a function's
 * declaration line. A failed load keeps the function list of the last good load, while the engine
 * keeps none of the failed code.
 */
#include "script/script_console.h"
#include "script/script_host.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Reads the sample from the directory the build passes in LANZHOU_TEST_DATA_DIR; if the file does
// not open, the test fails and the script comes back empty.
QString sampleScript()
{
    QFile file(QStringLiteral(LANZHOU_TEST_DATA_DIR "/sample.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

TEST(ScriptConsole, LoadsTheSampleAndListsItsFunctionsInOrder)
{
    ScriptHost host;
    ScriptConsole console(host);
    const ScriptLoadResult r = console.LoadScript(sampleScript());
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(r.log, QStringLiteral("----> 代码加载成功！\r\n"));
    EXPECT_EQ(r.procedures, (QStringList {"MyObj", "fuckall", "OX", "OXOX"}));
    EXPECT_EQ(r.caretLine, -1);
    EXPECT_EQ(console.procedures(), r.procedures);

    const ScriptLoadResult none = console.LoadScript(QStringLiteral("var a = 1;"));
    EXPECT_TRUE(none.loaded);
    EXPECT_EQ(none.log, QStringLiteral("----> 代码加载成功！\r\n"));
    EXPECT_TRUE(none.procedures.isEmpty());
}

TEST(ScriptConsole, LoadErrorPrintsTheBlockAndPutsTheCaretOnTheNamedLine)
{
    ScriptHost host;
    ScriptConsole console(host);
    console.LoadScript(QStringLiteral("function keep() {}"));
    const ScriptLoadResult r = console.LoadScript(QStringLiteral("function a() {}\r\nvar b = 2;\r\nvar c = ;\r\n"));
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.log, QStringLiteral("----> 发生错误：SyntaxError: Unexpected token ';'\r\n"
                                    "             错误号：1002\r\n"
                                    "             行：3\r\n"
                                    "             字符：9\r\n"
                                    "             代码：var c = ;\r\n"));
    EXPECT_EQ(r.caretLine, 2); // editor lines count from 0: the third line
    // The function list keeps the last good load; the engine keeps nothing.
    EXPECT_EQ(r.procedures, QStringList {"keep"});
    EXPECT_EQ(console.procedures(), QStringList {"keep"});
    EXPECT_EQ(console.RunExpression(QStringLiteral("typeof a")),
              QStringLiteral("----> 执行成功\r\n----> 返回类型：文本型\r\n              undefined\r\n"));
}

TEST(ScriptConsole, RunExpressionLogsEachResultKind)
{
    ScriptHost host;
    ScriptConsole console(host);
    console.LoadScript(sampleScript()
                       + QStringLiteral("\r\nfunction nothing() {}\r\nfunction bad() {\r\n  return missing + 1;\r\n}"));
    const struct {
        const char* expression;
        const char* log;
    } cases[] = {
        {"OXOX(\"a\",1,\"b\")", "----> 执行成功\r\n----> 返回类型：文本型\r\n              a1b\r\n"},
        {"OX(\"a\",1,\"b\")", "----> 执行成功\r\n"},
        {"1.5*2", "----> 执行成功\r\n----> 返回类型：整数型\r\n              3\r\n"},
        {"1/4", "----> 执行成功\r\n----> 返回类型：整数型\r\n              0.25\r\n"},
        {"'x'=='x'", "----> 执行成功\r\n----> 返回类型：逻辑性\r\n              -1\r\n"},
        {"null", "----> 执行成功\r\n              \r\n"},
        {"bad()", "----> 执行出错\r\n---> 发生错误：ReferenceError: Can't find variable: missing\r\n"
                  "             错误号：5009\r\n             行：26\r\n             字符：17\r\n"
                  "             代码：  return missing + 1;\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console.RunExpression(QString::fromUtf8(c.expression)), QString::fromUtf8(c.log)) << c.expression;
    // No value and a blank expression succeed with an empty value, even right after a
    // failure whose fields the engine still holds.
    for (const QString& expression : {QStringLiteral("nothing()"), QString(), QStringLiteral("undefined")}) {
        // Each blank result is checked right after a failing call, so stale error fields still
        // held by the engine cannot leak into the success log.
        EXPECT_TRUE(console.RunExpression(QStringLiteral("bad()")).startsWith(QStringLiteral("----> 执行出错\r\n")));
        EXPECT_EQ(console.RunExpression(expression), QStringLiteral("----> 执行成功\r\n              \r\n"))
            << expression.toStdString();
    }
}

TEST(ScriptConsole, CallTemplateTakesTheDeclarationLinesParameters)
{
    const QString sample = sampleScript();
    // FillCallTemplate finds the line declaring the name as a whole word, ignoring letter case,
    // and copies its first parenthesised text. The template keeps the name as given. When no line
    // matches, the first line of the code is used, so "absent" takes "(line)" from "first(line)".
    const struct {
        const char* name;
        const char* code; // null: the sample script
        const char* expression;
    } cases[] = {
        {"OX", nullptr, "OX (what,time,temp)"},
        {"OXOX", nullptr, "OXOX (what,time,temp)"},
        {"fuckall", nullptr, "fuckall ()"},
        {"ox", nullptr, "ox (what,time,temp)"}, // letter case is ignored
        {"f", "var x;\r\nfunction f\r\n{\r\n}", "f ()"}, // no parentheses on the line
        {"g", "function h(a)\r\nfunction g (p, q) // (note)", "g (p, q)"},
        {"absent", "first(line)\nfunction other(x)", "absent (line)"}, // not found: the first line
        {"函数", "function 函数甲(a)\nfunction 函数(b)", "函数 (b)"}, // whole words, also beyond ASCII
    };
    for (const auto& c : cases) {
        const CallTemplate t
            = ScriptConsole::FillCallTemplate(QString::fromUtf8(c.name), c.code ? QString::fromUtf8(c.code) : sample);
        EXPECT_EQ(t.expression, QString::fromUtf8(c.expression)) << c.name;
        EXPECT_EQ(t.findText, QStringLiteral("function ") + QString::fromUtf8(c.name));
    }
}

TEST(ScriptConsole, TemplateParametersLieBetweenTheFirstParentheses)
{
    // Parameters run from the first '(' to the first ')' after it, so "f(a(b)c)" gives "a(b", and
    // "x) (y", with no ')' after its '(', gives nothing; inner spaces are kept.
    const struct {
        const char* line;
        const char* parameters;
    } cases[] = {
        {"function a(b,c) {", "b,c"}, {"function a()", ""},         {"no parentheses", ""}, {"x) (y", ""},
        {"f(a(b)c)", "a(b"},          {"f ( 中, 文 )", " 中, 文 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callTemplateParameters(QString::fromUtf8(c.line)), QString::fromUtf8(c.parameters)) << c.line;
}

} // namespace
