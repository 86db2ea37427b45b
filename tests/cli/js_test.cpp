#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::runCli;

const QString kSample = QStringLiteral(LANZHOU_TEST_DATA_DIR "/sample.js");

TEST(CliJs, SampleLoadsListsItsFunctionsAndRunsACall)
{
    const auto r = runCli({"js", "--load", kSample, "--procedures", "--eval", "OXOX(\"a\",1,\"b\")", "--eval", "OX(1,2,3)"});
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
    const auto r = runCli({"js", "--load", QStringLiteral(LANZHOU_TEST_DATA_DIR "/script/load_error.js"), "--procedures",
                           "--eval", "typeof ok"});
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
    EXPECT_EQ(QString::fromUtf8(r.out),
              QStringLiteral("----> 执行成功\r\n----> 返回类型：文本型\r\n              %E4%B8%AD%20%E6%96%87\r\n----> 执行成功\r\n"));
    for (const QStringList& args : {QStringList{"js", "--eval"}, QStringList{"js", "--bogus"},
                                    QStringList{"js", "--load", "a", "--load", "b"}}) {
        const auto bad = runCli(args);
        EXPECT_EQ(bad.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(bad.out.isEmpty());
        EXPECT_FALSE(bad.err.isEmpty());
    }
    EXPECT_EQ(runCli({"js", "--load", "/nonexistent/x.js"}).exitCode, 1);
}

} // namespace
