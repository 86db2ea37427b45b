/*
 * Starts the command-line program or any other program under QProcess, gives it its input and
 * gathers its exit code and both outputs into a ProcessResult through finishProcess, where every
 * runner ends. Temporary files all share one folder, made on first use and removed when the test
 * process exits. waitUntil polls a condition while turning the event loop, so that queued signals
 * and deferred deletions happen between checks.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace testsupport {

ProcessResult runProgram(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs)
{
    QProcess process;
    process.start(program, args);
    // A program that never starts gets no input and returns the default result: exit code -1 and
    // empty outputs.
    if (!process.waitForStarted(timeoutMs))
        return ProcessResult();
    process.write(input);
    // Closing the write channel gives the child end of file, so a program that reads standard
    // input to its end can finish.
    process.closeWriteChannel();
    return finishProcess(process, timeoutMs);
}

ProcessResult finishProcess(QProcess& process, int timeoutMs)
{
    ProcessResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // After the kill, the wait has no limit so that the child is reaped before the QProcess is
        // destroyed; whatever it printed is dropped.
        process.waitForFinished();
        return result;
    }
    // A crash also gives -1, so only a normal exit passes its own code to the test.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

ProcessResult runCli(const QStringList& args, const QByteArray& input, int timeoutMs)
{
    return runProgram(QStringLiteral(LANZHOU_CLI_PATH), args, input, timeoutMs);
}

ProcessResult runCliOnFile(QStringList args, const QString& file, FileGiven given,
                           const QProcessEnvironment& environment, const QString& stdoutFile)
{
    QProcess process;
    if (given == FileGiven::Path)
        args << file;
    else
        process.setStandardInputFile(file);
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LANZHOU_CLI_PATH), args);
    // Start failure is not checked here: finishProcess's wait then fails at once and returns the
    // default result.
    return finishProcess(process);
}

QString tempFilePath(const QString& name)
{
    // Made on the first call; the same name always gives the same path, so a later write replaces
    // an earlier file.
    static QTemporaryDir dir;
    return QDir(dir.path()).filePath(name);
}

QString writeTempFile(const QString& name, const QByteArray& content)
{
    const QString path = tempFilePath(name);
    QFile file(path);
    // The path is returned even when the file could not be opened.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents alone does not run deleteLater deletions, so objects waiting for deletion
        // are destroyed here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

} // namespace testsupport
