#include "support/test_support.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// What /proc tells of a running process: whether it maps the file, and how many bytes it has
// read so far.
bool mapsFile(qint64 pid, const QString& path)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

qint64 bytesRead(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return 0;
}

// A file cut to nothing while a command reads it: a mapped file's pages then vanish under the
// reader (SIGBUS); read, the file just ends early. The file is cut once the command has mapped
// it or read a good part of it.
TEST(CliInput, AFileCutShortWhileItIsReadEndsTheCommandWithoutASignal)
{
    constexpr qsizetype kSize = 64 * 1024 * 1024;
    const struct {
        QStringList args;
        QByteArray line;
    } cases[] = {
        {{"ecode-html"}, "' 注释行，一行又一行\n"},
        {{"js", "--load"}, "// 注释行，一行又一行\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QByteArray content;
        content.reserve(kSize + c.line.size());
        while (content.size() < kSize)
            content += c.line;
        const QString path = testsupport::writeTempFile(QStringLiteral("shrinking.txt"), content);
        content.clear();

        QProcess process;
        process.start(QStringLiteral(LANZHOU_CLI_PATH), c.args + QStringList {path});
        ASSERT_TRUE(process.waitForStarted());
        const qint64 pid = process.processId();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return process.state() != QProcess::Running || mapsFile(pid, path) || bytesRead(pid) > kSize / 8; },
            60000));
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 0), 0);

        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "signal " << process.exitCode();
        EXPECT_LE(process.exitCode(), 1);
        EXPECT_LE(process.readAllStandardError().count('\n'), 1);
    }
}

} // namespace
