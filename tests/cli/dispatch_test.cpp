#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::runCli;

TEST(CliDispatch, HelpListsEveryCommandModule)
{
    const testsupport::ProcessResult help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : {"beautify", "convert", "ecode-html", "http", "js", "tcp"})
        EXPECT_TRUE(help.out.contains(QByteArray("\n  ") + command + " ")) << command;
    EXPECT_FALSE(help.out.contains("cannot be loaded")) << help.out.toStdString();

    const testsupport::ProcessResult bare = runCli({});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.err, help.out);

    const testsupport::ProcessResult version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("lanzhou-cli ")) << version.out.toStdString();
}

TEST(CliDispatch, OnlyPlainCommandNamesAreLookedUp)
{
    for (const char* name : {"nope", "../lanzhou-cli-commands/js", "/js", "JS", "js.so", ""}) {
        const testsupport::ProcessResult r = runCli({name});
        EXPECT_EQ(r.exitCode, 2) << name;
        EXPECT_TRUE(r.err.startsWith("lanzhou-cli: unknown command")) << name << ": " << r.err.toStdString();
    }
}

// Output is encoded a piece at a time; a surrogate pair on a piece's edge must stay whole.
TEST(CliDispatch, LongOutputKeepsCharactersOutsideTheBasicPlane)
{
    for (int as : {32765, 32766, 32767}) {
        const QByteArray source = "'" + QByteArray(as, 'a') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80'";
        const testsupport::ProcessResult r = runCli({"beautify"}, source);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, source) << as;
    }
}

} // namespace
