#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::runCli;

TEST(CliBeautify, FormatsStandardInputAndFilesAlike)
{
    const QByteArray source = "// 注释\r\nfunction f(a,b){var s='中文';return a+b}\n";
    const QByteArray expected = "// 注释\r\nfunction f(a, b) {\r\n    var s = '中文';\r\n    return a + b\r\n}";
    const testsupport::ProcessResult fromStdin = runCli({"beautify"}, source);
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err.toStdString();
    EXPECT_EQ(fromStdin.out, expected);
    const testsupport::ProcessResult dash = runCli({"beautify", "-"}, source);
    EXPECT_EQ(dash.out, expected);
    const QString path = testsupport::writeTempFile("input.js", source);
    const testsupport::ProcessResult fromFile = runCli({"beautify", path});
    EXPECT_EQ(fromFile.exitCode, 0);
    EXPECT_EQ(fromFile.out, expected);
}

// The result is written a piece at a time; a character outside the BMP that a piece's end
// would cut in two is written whole (here the first piece ends inside the string).
TEST(CliBeautify, LargeOutputKeepsEveryCharacterAcrossPieces)
{
    QByteArray emoji;
    for (int i = 0; i < 40000; ++i)
        emoji += "\xF0\x9F\x98\x80";
    const QByteArray source = "x=\"" + emoji + "\";y=1";
    const testsupport::ProcessResult r = runCli({"beautify"}, source);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out == "x = \"" + emoji + "\";\r\ny = 1");
}

// --unescape writes string literals' escapes as their characters, from a file (the fast
// module) and from a pipe (the full one) alike; without it they stay.
TEST(CliBeautify, UnescapeWritesEscapesAsCharacters)
{
    const QByteArray source = "var a='\\x41\\u4f60\\x27\\u2028',b=\"\\u{1F600}\"";
    const QByteArray expected = "var a = 'A\xE4\xBD\xA0\\x27\\u2028',\r\n    b = \"\xF0\x9F\x98\x80\"";
    const QString path = testsupport::writeTempFile("escaped.js", source);
    for (const testsupport::ProcessResult& r :
         {runCli({"beautify", "--unescape", path}), runCli({"beautify", "--unescape"}, source)}) {
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, expected);
    }
    EXPECT_EQ(runCli({"beautify", path}).out, "var a = '\\x41\\u4f60\\x27\\u2028',\r\n    b = \"\\u{1F600}\"");
}

TEST(CliBeautify, EmptyInputGivesEmptyOutput)
{
    const testsupport::ProcessResult r = runCli({"beautify"}, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
}

TEST(CliBeautify, EndlessNestingComesBackAsItStands)
{
    const QByteArray braces(100000, '{');
    const testsupport::ProcessResult r = runCli({"beautify"}, braces);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out == braces);
    EXPECT_TRUE(r.err.startsWith("lanzhou-cli beautify: warning: ")) << r.err.toStdString();
}

TEST(CliBeautify, UnusableArgumentsFailWithAMessage)
{
    const testsupport::ProcessResult missing = runCli({"beautify", "/nonexistent/lanzhou/none.js"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.startsWith("lanzhou-cli beautify: ")) << missing.err.toStdString();
    const testsupport::ProcessResult tooMany = runCli({"beautify", "a.js", "b.js"});
    EXPECT_EQ(tooMany.exitCode, 2);
    EXPECT_FALSE(tooMany.err.isEmpty());
}

} // namespace
