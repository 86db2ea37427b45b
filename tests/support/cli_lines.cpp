/*
 * Runs a lanzhou-cli command as a child process and hands its standard output to a test one line
 * at a time. skipTo is built on nextLine, and a null result from nextLine, not an empty one, means
 * output has stopped, so a blank line never ends a search.
 */
#include "support/cli_lines.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace testsupport {

CliLines::CliLines(const QString& command, const QStringList& args, Blanks blanks)
    : m_blanks(blanks)
{
    m_process.start(QStringLiteral(LANZHOU_CLI_PATH), QStringList {command} + args);
    m_process.waitForStarted();
}

CliLines::~CliLines()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString CliLines::nextLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine() && !deadline.hasExpired()) {
        // Leaves the loop early once the process has ended and nothing more can come, instead of
        // waiting out the deadline.
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())) && m_process.state() == QProcess::NotRunning)
            break;
    }
    if (!m_process.canReadLine())
        return QString();
    QString line = QString::fromUtf8(m_process.readLine());
    line.chop(1);
    // A log line starts with a date and time followed by an arrow; removing it lets patterns match
    // the message alone.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d -> "));
    line.remove(stamp);
    return m_blanks == Blanks::Trimmed ? line.trimmed() : line;
}

QRegularExpressionMatch CliLines::skipTo(const QString& pattern)
{
    const QRegularExpression wanted(QStringLiteral("^") + pattern + QStringLiteral("$"));
    for (QString line = nextLine(); !line.isNull(); line = nextLine()) {
        const QRegularExpressionMatch match = wanted.match(line);
        if (match.hasMatch())
            return match;
    }
    return QRegularExpressionMatch();
}

void CliLines::write(const QByteArray& input)
{
    m_process.write(input);
    m_process.waitForBytesWritten();
}

int CliLines::exitCode(int timeoutMs)
{
    if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

} // namespace testsupport
