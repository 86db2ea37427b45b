#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Every subcommand lives in its own file in this folder and registers itself with
// LANZHOU_CLI_COMMAND; main() dispatches on the first argument.
namespace cli {

using CommandFn = int (*)(const QStringList& args);

struct Command {
    const char* name;
    const char* usage;   // one line: arguments after the name
    const char* summary; // one line: what it does
    CommandFn run;
};

bool registerCommand(const Command& command);
const QList<Command>& commands();

// Exit codes shared by all subcommands.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Prints "lanzhou-cli NAME: MESSAGE" on standard error and returns code.
int fail(const char* name, const QString& message, int code);

// Reads FILE, or standard input when path is empty or "-". False with a message on failure.
bool readInput(const QString& path, QByteArray* out, QString* error);

// Writes bytes to standard output unchanged.
void writeOut(const QByteArray& bytes);

} // namespace cli

#define LANZHOU_CLI_CONCAT2(a, b) a##b
#define LANZHOU_CLI_CONCAT(a, b) LANZHOU_CLI_CONCAT2(a, b)
#define LANZHOU_CLI_COMMAND(name, usage, summary, fn) \
    static const bool LANZHOU_CLI_CONCAT(kRegistered_, __LINE__) = ::cli::registerCommand({name, usage, summary, fn})
