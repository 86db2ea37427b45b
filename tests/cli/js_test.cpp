#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::runCli;

const QString kSample = QStringLiteral(LANZHOU_TEST_DATA_DIR "/sample.js");

TEST(CliJs, SampleLoadsListsItsFunctionsAndRunsACall)
{
    const auto r
        = runCli({"js", "--load", kSample, "--procedures", "--eval", "OXOX(\"a\",1,\"b\")", "--eval", "OX(1,2,3)"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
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
    const auto r = runCli({"js", "--eval", "encodeURIComponent('中 文')", "--eval", "[1,2]"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(
        QString::fromUtf8(r.out),
        QStringLiteral(
            "----> 执行成功\r\n----> 返回类型：文本型\r\n              %E4%B8%AD%20%E6%96%87\r\n----> 执行成功\r\n"));
    for (const QStringList& args :
         {QStringList {"js", "--eval"}, QStringList {"js", "--bogus"}, QStringList {"js", "--load", "a", "--load", "b"},
          QStringList {"js", "--snippet"}, QStringList {"js", "--snippet", "a", "--snippet", "b"},
          QStringList {"js", "--snippet", "a", "--eval", "b"}}) {
        const auto bad = runCli(args);
        EXPECT_EQ(bad.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(bad.out.isEmpty());
        EXPECT_FALSE(bad.err.isEmpty());
    }
    EXPECT_EQ(runCli({"js", "--load", "/nonexistent/x.js"}).exitCode, 1);
}

TEST(CliJs, SnippetPrintsTheRoutineAndNothingElse)
{
    const auto r = runCli({"js", "--snippet", "OX(\"a\",{b})"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(QString::fromUtf8(r.out),
              QStringLiteral(".版本 2\r\n\r\n.子程序 JS计算, 变体型\r\n.参数 b, 文本型\r\n"
                             ".局部变量 js, _Jscript\r\n.局部变量 result, 变体型\r\n.局部变量 str, 文本型\r\n\r\n"
                             "js.SetLanguage (“JScript”)\r\njs.ExecuteStatement (“此处常量值”)\r\n"
                             "str=\"OX(\" + #引号 + \"a\" + #引号 + \",{b})\"\r\n"
                             "str = 子文本替换 (str, \"{b}\", b, , , 真)\r\n"
                             "result ＝ js.Eval (str)\r\n返回 (result)"));
    EXPECT_TRUE(r.err.isEmpty());
}

} // namespace
