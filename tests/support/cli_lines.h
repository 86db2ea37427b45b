#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>

namespace testsupport {

// A lanzhou-cli command running beside the test, its standard output read a line at a time.
class CliLines {
public:
    // Whether blanks around a line are kept (a hex line of the udp command ends in one).
    enum class Blanks { Kept, Trimmed };

    CliLines(const QString& command, const QStringList& args, Blanks blanks = Blanks::Kept);
    ~CliLines();
    CliLines(const CliLines&) = delete;
    CliLines& operator=(const CliLines&) = delete;

    // The next line of standard output, time stamp taken off a log line; empty when none comes.
    QString nextLine(int timeoutMs = 10000);
    // Skips lines up to the one that matches the pattern whole; its match, or an empty match.
    QRegularExpressionMatch skipTo(const QString& pattern);
    void write(const QByteArray& input);
    void endInput() { m_process.closeWriteChannel(); }
    // The exit status; -1 when the command did not end normally in time.
    int exitCode(int timeoutMs);
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    const Blanks m_blanks;
};

} // namespace testsupport
