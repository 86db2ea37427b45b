#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Every subcommand lives in its own file in this folder, cmd_NAME.cpp, which is built as a
// module of its own and declares itself with LANZHOU_CLI_COMMAND. main() loads only the module
// of the command asked for, so a command pays only for the libraries it uses: beautify does not
// wait for the script engine, libcurl or Qt Gui to load.
namespace cli {

using CommandFn = int (*)(const QStringList& args);

struct Command {
    const char* name;
    const char* usage;   // one line: arguments after the name
    const char* summary; // one line: what it does
    CommandFn run;
};

// The one symbol a command module exports, defined by LANZHOU_CLI_COMMAND.
constexpr char kEntrySymbol[] = "lanzhou_cli_command";
using EntryFn = const Command* (*)();

// Exit codes shared by all subcommands.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Prints "lanzhou-cli NAME: MESSAGE" on standard error and returns code.
int fail(const char* name, const QString& message, int code);

// Prints "lanzhou-cli NAME: warning: MESSAGE" on standard error; the exit status is the
// caller's as before.
void warn(const char* name, const QString& message);

// Reads FILE, or standard input when path is empty or "-". False with a message on failure.
bool readInput(const QString& path, QByteArray* out, QString* error);

// Reads FILE (or standard input, as readInput) as UTF-8 text, without a byte-order mark.
bool readTextInput(const QString& path, QString* out, QString* error);

// As readTextInput, into memory of the caller's: buffer(n) gives room for n characters,
// of which the text fills the first *size.
bool readTextInto(const QString& path, const std::function<QChar*(qsizetype)>& buffer, qsizetype* size, QString* error);

// Writes bytes to standard output unchanged.
void writeOut(const QByteArray& bytes);

// Writes text to standard output as UTF-8, a piece at a time: outputs run to megabytes, and
// a whole second copy of them would cost more than encoding them.
void writeText(QStringView text);

} // namespace cli

#define LANZHOU_CLI_COMMAND(name, usage, summary, fn)                                       \
    extern "C" __attribute__((visibility("default"))) const ::cli::Command* lanzhou_cli_command() \
    {                                                                                      \
        static const ::cli::Command command{name, usage, summary, fn};                     \
        return &command;                                                                   \
    }                                                                                      \
    static_assert(true, "")
