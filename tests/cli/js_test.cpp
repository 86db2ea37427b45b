/*
 * Runs the js command through runCli and compares its whole standard output byte for byte, CRLF
 * line ends and fixed Chinese labels included. Cases cover loading a script and listing its
 * functions, syntax errors with line and column, evaluation without a load, the browser
 * environment with user agent and time limit, a runaway loop stopped by the limit, and the routine
 * text printed by --snippet. Argument mistakes must exit 2 with nothing on standard output and
 * something on standard error; a file that cannot be read exits 1.
 */
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using testsupport::runCli;

// Built at compile time by string-literal concatenation of the test-data folder macro and the file
// name.
const QString kSample = QStringLiteral(LANZHOU_TEST_DATA_DIR "/sample.js");

TEST(CliJs, SampleLoadsListsItsFunctionsAndRunsACall)
{
    // --procedures prints the loaded script's function names, one per line, between the load
    // message and the first eval's result.
    const auto r
        = runCli({"js", "--load", kSample, "--procedures", "--eval", "OXOX(\"a\",1,\"b\")", "--eval", "OX(1,2,3)"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // OXOX("a",1,"b") gives the text a1b; the second eval's success line has no type or value
    // lines after it.
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("----> 代码加载成功！\r\n"
                                                       "MyObj\r\nfuckall\r\nOX\r\nOXOX\r\n"
                                                       "----> 执行成功\r\n"
                                                       "----> 返回类型：文本型\r\n"
                                                       "              a1b\r\n"
                                                       "----> 执行成功\r\n"));
}

TEST(CliJs, LoadErrorPrintsTheBlockWithTheRightLine)
{
    const auto r = runCli({"js", "--load", QStringLiteral(LANZHOU_TEST_DATA_DIR "/script/load_error.js"),
                           "--procedures", "--eval", "typeof ok"});
    // A failed load makes the exit code 1, yet --procedures and --eval still run: no names are
    // listed and typeof ok yields undefined.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("----> 发生错误：SyntaxError: Unexpected token ';'\r\n"
                                                       "             错误号：1002\r\n"
                                                       "             行：4\r\n"
                                                       "             字符：17\r\n"
                                                       "             代码：var broken = 1 +;\r\n"
                                                       "----> 执行成功\r\n"
                                                       "----> 返回类型：文本型\r\n"
                                                       "              undefined\r\n"));
}

TEST(CliJs, EvaluatesWithoutALoadAndRejectsBadArguments)
{
    // Two evals with no --load: the first's text result is percent-encoded UTF-8, and the array
    // [1,2] gets a success line with no type or value.
    const auto r = runCli({"js", "--eval", "encodeURIComponent('中 文')", "--eval", "[1,2]"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(
        QString::fromUtf8(r.out),
        QStringLiteral(
            "----> 执行成功\r\n----> 返回类型：文本型\r\n              %E4%B8%AD%20%E6%96%87\r\n----> 执行成功\r\n"));
    // Each list is a usage error: an option missing its value, an unknown option, a repeated
    // --load or --snippet, or --snippet together with --eval.
    for (const QStringList& args :
         {QStringList {"js", "--eval"}, QStringList {"js", "--bogus"}, QStringList {"js", "--load", "a", "--load", "b"},
          QStringList {"js", "--snippet"}, QStringList {"js", "--snippet", "a", "--snippet", "b"},
          QStringList {"js", "--snippet", "a", "--eval", "b"}}) {
        const auto bad = runCli(args);
        EXPECT_EQ(bad.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(bad.out.isEmpty());
        EXPECT_FALSE(bad.err.isEmpty());
    }
    // A missing script file is a run failure with exit 1, not a usage error.
    EXPECT_EQ(runCli({"js", "--load", "/nonexistent/x.js"}).exitCode, 1);
}

// A page's signing script, run as the page runs it with "浏览器环境" ticked: console lines and
// timers' output come first, the user agent is the one given, and the time limit ends intervals.
TEST(CliJs, BrowserEnvironmentWithUserAgentAndTimeLimit)
{
    const QString file = testsupport::tempFilePath(QStringLiteral("sign.js"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The interval keeps running after the load, so only the time limit can end it; the
        // console line comes before the load message.
        out.write("function sign(data) { return btoa(navigator.userAgent + '|' + data); }\n"
                  "var ticks = 0; setInterval(function () { ticks++; }, 400);\n"
                  "console.log('loaded', typeof window);\n");
    }
    const auto r = runCli({"js", "--browser", "--user-agent", "Agent/2", "--time-limit", "1000", "--load", file,
                           "--procedures", "--eval", "sign('x')", "--eval", "ticks", "--eval", "btoa('中')"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QString out = QString::fromUtf8(r.out);
    // Expected start: the console line, load success, the single procedure sign, then sign('x') as
    // Base64 of the user agent, a bar and the argument, ticks as an integer, and btoa('中') failing
    // with InvalidCharacterError since that character is outside Latin-1.
    EXPECT_TRUE(out.startsWith(QStringLiteral("----> console.log：loaded object\r\n----> 代码加载成功！\r\nsign\r\n"
                                              "----> 执行成功\r\n----> 返回类型：文本型\r\n              ")
                               + QString::fromLatin1(QByteArray("Agent/2|x").toBase64())
                               + QStringLiteral("\r\n----> 执行成功\r\n----> 返回类型：整数型\r\n              4\r\n"
                                                "----> 执行出错\r\n---> 发生错误：InvalidCharacterError: ")))
        << out.toStdString();
    // Without --browser the names are unknown, and the error says how to have them.
    const auto plain = runCli({"js", "--eval", "navigator.userAgent"});
    EXPECT_TRUE(QString::fromUtf8(plain.out).contains(
        QStringLiteral("Can't find variable: navigator（这是浏览器里的名字：勾选“浏览器环境”，"
                       "命令行用 --browser，即可使用）")));
    // --user-agent without --browser, a negative or non-numeric --time-limit, and --browser with
    // --snippet are all rejected before anything runs.
    for (const QStringList& args :
         {QStringList {"js", "--user-agent", "x", "--eval", "1"}, QStringList {"js", "--time-limit", "-5"},
          QStringList {"js", "--time-limit", "soon"}, QStringList {"js", "--browser", "--snippet", "a"}}) {
        const auto bad = runCli(args);
        EXPECT_EQ(bad.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(bad.out.isEmpty());
        EXPECT_FALSE(bad.err.isEmpty());
    }
}

TEST(CliJs, TimeLimitEndsARunawayExpression)
{
    // The first eval never ends and is stopped after 300 ms; the second eval still runs and the
    // exit code stays 0.
    const auto r = runCli({"js", "--time-limit", "300", "--eval", "for (;;) {}", "--eval", "6*7"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(r.out),
              QStringLiteral(
                  "----> 执行出错\r\n---> 发生错误：Script stopped: it ran longer than the time limit of 300 ms\r\n"
                  "             错误号：18\r\n             行：0\r\n             字符：0\r\n             代码：\r\n"
                  "----> 执行成功\r\n----> 返回类型：整数型\r\n              42\r\n"));
}

TEST(CliJs, SnippetPrintsTheRoutineAndNothingElse)
{
    // {b} in the expression becomes a parameter b of the generated routine and is put into the
    // text at run time by 子文本替换.
    const auto r = runCli({"js", "--snippet", "OX(\"a\",{b})"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // Each double quote of the expression is written as a #引号 join, so the routine's text constant
    // holds it.
    EXPECT_EQ(QString::fromUtf8(r.out),
              QStringLiteral(".版本 2\r\n\r\n.子程序 JS计算, 变体型\r\n.参数 b, 文本型\r\n"
                             ".局部变量 js, _Jscript\r\n.局部变量 result, 变体型\r\n.局部变量 str, 文本型\r\n\r\n"
                             "js.SetLanguage (“JScript”)\r\njs.ExecuteStatement (“此处常量值”)\r\n"
                             "str=\"OX(\" + #引号 + \"a\" + #引号 + \",{b})\"\r\n"
                             "str = 子文本替换 (str, \"{b}\", b, , , 真)\r\n"
                             "result ＝ js.Eval (str)\r\n返回 (result)"));
    // Standard error stays empty; the routine text is the only output.
    EXPECT_TRUE(r.err.isEmpty());
}

} // namespace
