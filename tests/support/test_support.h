#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs lanzhou-cli with the arguments and the given standard input, waiting up to timeoutMs.
ProcessResult runCli(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 60000);

// How runCliOnFile gives lanzhou-cli its file: by its path, or as standard input.
enum class FileGiven { Path, StandardInput };

// Runs lanzhou-cli on a file, named after the arguments or as standard input (a regular file
// there, unlike runCli's pipe); environment, when given, is the process's; stdoutFile, when
// given, receives the standard output.
ProcessResult runCliOnFile(QStringList args, const QString& file, FileGiven given,
                           const QProcessEnvironment& environment = {}, const QString& stdoutFile = {});

// Runs any program the same way.
ProcessResult runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                         int timeoutMs = 60000);

// Waits up to timeoutMs for a started process to end and collects its exit code and output; a
// process still running then is killed and gives exit code -1 and no output.
ProcessResult finishProcess(QProcess& process, int timeoutMs = 60000);

// A file in a fresh temporary folder that lives until the process ends.
QString tempFilePath(const QString& name);

// Writes bytes to a fresh temporary file and returns its path.
QString writeTempFile(const QString& name, const QByteArray& content);

// Turns the event loop until the condition holds or the time runs out; true when it held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace testsupport
