/*
 * Runs the CLI to check how commands are dispatched: the help listing, a bare call, --version, and
 * the refusal of names that are not plain command names. It also checks that each listed command
 * answers help and refuses an unknown option, and that surrogate pairs stay whole near a piece
 * edge.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::runCli;

TEST(CliDispatch, HelpListsEveryCommandModule)
{
    const testsupport::ProcessResult help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The match needs a new line, two spaces of indent, the name, and then a space, so a name that
    // only appears inside a description does not count.
    for (const char* command : {"beautify", "convert", "ecode-html", "history", "http", "js", "tcp"})
        EXPECT_TRUE(help.out.contains(QByteArray("\n  ") + command + " ")) << command;
    EXPECT_FALSE(help.out.contains("cannot be loaded")) << help.out.toStdString();

    // With no arguments the same help text goes to stderr instead, with status 2.
    const testsupport::ProcessResult bare = runCli({});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.err, help.out);

    const testsupport::ProcessResult version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("lanzhou-cli ")) << version.out.toStdString();
}

TEST(CliDispatch, OnlyPlainCommandNamesAreLookedUp)
{
    // Relative and absolute paths, another letter case, a file suffix and the empty name all count
    // as unknown commands.
    for (const char* name : {"nope", "../lanzhou-cli-commands/js", "/js", "JS", "js.so", ""}) {
        const testsupport::ProcessResult r = runCli({name});
        EXPECT_EQ(r.exitCode, 2) << name;
        EXPECT_TRUE(r.err.startsWith("lanzhou-cli: unknown command")) << name << ": " << r.err.toStdString();
    }
}

// Every command the listing shows answers --help (and -h) with its usage on standard output,
// and an unknown option with one line on standard error and status 2, before it does
// anything else.
TEST(CliDispatch, EveryCommandAnswersHelpAndRefusesAnUnknownOption)
{
    const QList<QByteArray> listing = runCli({"--help"}).out.split('\n');
    QStringList commands;
    for (const QByteArray& line : listing) {
        // Exactly two spaces of indent mark a command line, and deeper indents are skipped. mid
        // takes the name up to the next space, so "  js …" gives "js".
        if (line.startsWith("  ") && !line.startsWith("   "))
            commands.append(QString::fromUtf8(line.mid(2, line.indexOf(' ', 2) - 2)));
    }
    // The full listing, in order, includes json and udp, which the first test does not check for.
    EXPECT_EQ(commands,
              QStringList({"beautify", "convert", "ecode-html", "history", "http", "js", "json", "tcp", "udp"}));
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        for (const char* help : {"--help", "-h"}) {
            const testsupport::ProcessResult r = runCli({command, help});
            EXPECT_EQ(r.exitCode, 0) << help;
            EXPECT_TRUE(r.out.startsWith("usage: lanzhou-cli " + command.toUtf8() + " ")) << r.out.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
        // "{}" on stdin gives any command that reads input something to read, so status 2 must
        // come from the option alone.
        const testsupport::ProcessResult bogus = runCli({command, "--no-such-option"}, "{}");
        EXPECT_EQ(bogus.exitCode, 2);
        EXPECT_TRUE(bogus.out.isEmpty());
        EXPECT_TRUE(bogus.err.startsWith("lanzhou-cli " + command.toUtf8() + ": ")) << bogus.err.toStdString();
        EXPECT_TRUE(bogus.err.contains("--no-such-option")) << bogus.err.toStdString();
        EXPECT_EQ(bogus.err.count('\n'), 1) << bogus.err.toStdString();
    }
}

// Output is encoded a piece at a time; a surrogate pair on a piece's edge must stay whole.
TEST(CliDispatch, LongOutputKeepsCharactersOutsideTheBasicPlane)
{
    // Counting the opening quote, the first surrogate pair starts at UTF-16 unit 32766, 32767 or
    // 32768 in turn, so a piece edge in that range falls before, inside or after a pair.
    for (int as : {32765, 32766, 32767}) {
        const QByteArray source = "'" + QByteArray(as, 'a') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80'";
        const testsupport::ProcessResult r = runCli({"beautify"}, source);
        EXPECT_EQ(r.exitCode, 0);
        // Beautify leaves a lone string literal as it is, so any lost or doubled unit shows as a
        // difference from the input.
        EXPECT_EQ(r.out, source) << as;
    }
}

} // namespace
