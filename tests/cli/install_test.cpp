/*
 * Installs the build tree into a fresh prefix with cmake --install, then checks what landed there
 * and that the installed companion works from that place. filesUnder lists the prefix's files so
 * the test can split them into command modules, found by folder and .so suffix, and everything
 * else, which must equal a fixed list. The companion is then run from the prefix for a digest and
 * for help, and the desktop entry's Exec and Icon lines are checked.
 */
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using testsupport::ProcessResult;
using testsupport::runProgram;

// Every file under the folder, as paths relative to it, sorted.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    // QDir::Files with Subdirectories walks every level but yields only files, so empty folders
    // add nothing to the list.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // Sorting makes the comparison with the expected list independent of the order the file system
    // returns entries in.
    files.sort();
    return files;
}

TEST(Install, PutsTheProgramsTheirModulesAndTheDesktopEntryInPlace)
{
    const QString prefix = testsupport::tempFilePath(QStringLiteral("prefix"));
    const ProcessResult install
        = runProgram(QStringLiteral(LANZHOU_CMAKE_COMMAND), {"--install", LANZHOU_BINARY_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();

    QStringList modules;
    QStringList others;
    for (const QString& file : filesUnder(prefix)) {
        // A module is any .so under a lib-prefixed folder's lanzhou/lanzhou-cli-commands/; only
        // its file name is kept, so the exact lib folder name does not matter.
        if (file.startsWith(QLatin1String("lib")) && file.contains(QLatin1String("/lanzhou/lanzhou-cli-commands/"))
            && file.endsWith(QLatin1String(".so")))
            modules << file.section(QLatin1Char('/'), -1);
        else
            others << file;
    }
    // Exact equality: any extra installed file outside the module folder fails the test.
    EXPECT_EQ(others, QStringList({"bin/lanzhou", "bin/lanzhou-cli", "share/applications/lanzhou.desktop",
                                   "share/icons/hicolor/scalable/apps/lanzhou.svg"}));
    EXPECT_TRUE(modules.contains(QStringLiteral("convert.so"))) << modules.join(' ').toStdString();

    // The installed companion finds its modules from where it was installed.
    const ProcessResult md5 = runProgram(prefix + QStringLiteral("/bin/lanzhou-cli"), {"convert", "md5"}, "abc");
    EXPECT_EQ(md5.exitCode, 0) << md5.err.toStdString();
    // The uppercase hex digest of the three input bytes abc, which needs the convert module to
    // have been loaded from the installed place.
    EXPECT_EQ(md5.out, "900150983CD24FB0D6963F7D28E17F72");
    const ProcessResult help = runProgram(prefix + QStringLiteral("/bin/lanzhou-cli"), {"--help"});
    EXPECT_FALSE(help.out.contains("cannot be loaded")) << help.out.toStdString();

    QFile entry(prefix + QStringLiteral("/share/applications/lanzhou.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The surrounding newlines make each key match a whole line, so a longer value or a path would
    // not pass.
    EXPECT_TRUE(text.contains("\nExec=lanzhou\n"));
    EXPECT_TRUE(text.contains("\nIcon=lanzhou\n"));
}

} // namespace
