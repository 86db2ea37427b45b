/*
 * Runs lanzhou-cli ecode-html as a child process on a sample module from the test data folder and
 * checks the HTML it prints. dataPath and readData give the same bytes as a path or as standard
 * input, so the outputs can be compared byte for byte. Other tests cover --declarations-only, a
 * line that stops conversion, empty input, and argument errors.
 */
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString dataPath(const char* name)
{
    return QStringLiteral(LANZHOU_TEST_DATA_DIR "/ecode/") + QLatin1String(name);
}

QByteArray readData(const char* name)
{
    QFile file(dataPath(name));
    // A file that cannot be opened gives an empty array. The test then fails on the output
    // comparison rather than here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EcodeHtmlCli, RendersAModuleFromFileOrStandardInput)
{
    // The run by path is the reference. The standard-input run and the CR LF run must print
    // exactly these bytes.
    const testsupport::ProcessResult fromFile = testsupport::runCli({"ecode-html", dataPath("module.e")});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.constData();
    EXPECT_TRUE(fromFile.err.isEmpty());
    const QString html = QString::fromUtf8(fromFile.out);
    EXPECT_TRUE(html.startsWith("<table border=0 cellpadding=4 cellspacing=1 bgcolor=#999999 "
                                "style='font-size: 9pt;color: #000000;'><tr style='background-color:#F0F0F0;'>"
                                "<td>程序集名</td>"));
    EXPECT_TRUE(html.contains("<tr><td height=22><font color=#0000FF>计次循环首&nbsp;</font>(次数,&nbsp;i)</td></tr>"));
    EXPECT_TRUE(html.contains("计数&nbsp;＋&nbsp;1&nbsp;&nbsp;&#39;<font color=#008000>&nbsp;累加</font>"));
    EXPECT_TRUE(html.contains("信息框&nbsp;(<font color=#008080>“完成”</font>,&nbsp;0,&nbsp;)"));
    EXPECT_TRUE(html.contains("krnln</td><td><font color=#008000>(系统核心支持库)</font>"));
    EXPECT_TRUE(html.endsWith("</table>"));
    EXPECT_FALSE(html.contains("lanzhou.example.org")); // never the credit footer

    // With no path argument the command reads standard input.
    const testsupport::ProcessResult fromStdin = testsupport::runCli({"ecode-html"}, readData("module.e"));
    EXPECT_EQ(fromStdin.exitCode, 0);
    EXPECT_EQ(fromStdin.out, fromFile.out);

    // The IDE's own CR LF lines and a leading byte-order mark read the same as LF lines.
    QByteArray crlf = readData("module.e");
    crlf.replace("\n", "\r\n");
    // "-" names standard input explicitly. The three prefixed bytes are the UTF-8 byte-order mark.
    const testsupport::ProcessResult fromCrLf = testsupport::runCli({"ecode-html", "-"}, "\xEF\xBB\xBF" + crlf);
    EXPECT_EQ(fromCrLf.out, fromFile.out);
}

TEST(EcodeHtmlCli, DeclarationsOnlyLeavesOutLocalsCodeAndLibraries)
{
    const testsupport::ProcessResult result
        = testsupport::runCli({"ecode-html", "--declarations-only", dataPath("module.e")});
    ASSERT_EQ(result.exitCode, 0);
    const QString html = QString::fromUtf8(result.out);
    EXPECT_TRUE(html.contains("程序集名"));
    // Declarations and their indented parameters stay. No local variables, no code rows (which
    // carry height=22) and no library list may appear.
    EXPECT_TRUE(html.contains("<td>  次数</td>"));
    EXPECT_FALSE(html.contains("静态"));
    EXPECT_FALSE(html.contains("height=22"));
    EXPECT_FALSE(html.contains("支持库列表"));
}

TEST(EcodeHtmlCli, FatalLineStillPrintsTheErrorBox)
{
    // A fatal line still exits 0 but prints the narrower error table. Standard error names the
    // line.
    const testsupport::ProcessResult result = testsupport::runCli({"ecode-html", dataPath("global_variable.e")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.startsWith("<table width=400 "));
    EXPECT_TRUE(QString::fromUtf8(result.out).contains("转换过程中遇到致命错误"));
    EXPECT_TRUE(result.err.contains("line 2")) << result.err.constData();
}

TEST(EcodeHtmlCli, EmptyInputGivesEmptyOutput)
{
    const testsupport::ProcessResult result = testsupport::runCli({"ecode-html"}, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.isEmpty());
}

TEST(EcodeHtmlCli, UnusableArguments)
{
    // Exit 2 marks a usage error (an unknown switch or two paths). Exit 1 marks a path that cannot
    // be read.
    struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{"ecode-html", "--bogus"}, 2},
        {{"ecode-html", dataPath("module.e"), dataPath("module.e")}, 2},
        {{"ecode-html", dataPath("no-such-file.e")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const testsupport::ProcessResult result = testsupport::runCli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_TRUE(result.err.startsWith("lanzhou-cli ecode-html: ")) << result.err.constData();
    }
}

} // namespace
