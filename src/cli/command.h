#pragma once

#include "cli/command_entry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The Qt side of the command modules: a command that works with Qt types declares itself
// with LANZHOU_CLI_COMMAND and gets its arguments as a QStringList, inside a
// QCoreApplication that its module sets up.
namespace cli {

using CommandFn = int (*)(const QStringList& args);

// Runs fn inside a QCoreApplication with the command's arguments (argv[2] onwards).
int runWithQt(int argc, char** argv, CommandFn fn);

// Prints "lanzhou-cli NAME: MESSAGE" on standard error and returns code.
int fail(const char* name, const QString& message, int code);

// Prints "lanzhou-cli NAME: warning: MESSAGE" on standard error; the exit status is the
// caller's as before.
void warn(const char* name, const QString& message);

// Reads FILE, or standard input when path is empty or "-". False with a message on failure.
bool readInput(const QString& path, QByteArray* out, QString* error);

// Reads FILE (or standard input, as readInput) as UTF-8 text, without a byte-order mark.
bool readTextInput(const QString& path, QString* out, QString* error);

// Writes bytes to standard output unchanged.
void writeOut(const QByteArray& bytes);

// Writes text to standard output as UTF-8, a piece at a time: outputs run to megabytes, and
// a whole second copy of them would cost more than encoding them.
void writeText(QStringView text);

} // namespace cli

#define LANZHOU_CLI_COMMAND(name, usage, summary, fn)                                       \
    static int lanzhouCliRunWithQt(int argc, char** argv)                                  \
    {                                                                                      \
        return ::cli::runWithQt(argc, argv, fn);                                           \
    }                                                                                      \
    LANZHOU_CLI_ENTRY(name, usage, summary, lanzhouCliRunWithQt)
