#pragma once

// What lanzhou-cli and its command modules agree on. lanzhou-cli itself uses no Qt: loading
// Qt costs more than hashing or encoding megabytes on the byte path, so only a module that
// needs Qt loads it (command_p.h gives such modules their Qt entry).
//
// Every subcommand lives in its own file in this folder, cmd_NAME.cpp, built as a module of
// its own, lanzhou-cli-commands/NAME.so. A command may also have a fast module,
// lanzhou-cli-commands/fast/NAME.so from fast_NAME.cpp, which runs first and takes the cases
// it can do without Qt; it declines the others, and the full module runs them.
namespace cli {

struct Command {
    const char* name;
    const char* usage; // one line: arguments after the name
    const char* summary; // one line: what it does
    // The program's own command line: argv[0] the program, argv[1] the command's name, its
    // arguments after that.
    int (*run)(int argc, char** argv);
};

// The one symbol a command module exports, defined by LANZHOU_CLI_ENTRY (or by
// LANZHOU_CLI_COMMAND, see command_p.h).
constexpr char kEntrySymbol[] = "lanzhou_cli_command";
using EntryFn = const Command* (*)();

// Exit codes shared by all subcommands.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A fast module's answer for a case it leaves to the full module. It has then written
// nothing and consumed nothing: a file given as standard input is back at the offset where
// it was.
constexpr int kDeclined = -1;

} // namespace cli

#define LANZHOU_CLI_ENTRY(name, usage, summary, runFn)                                                                 \
    extern "C" __attribute__((visibility("default"))) const ::cli::Command* lanzhou_cli_command()                      \
    {                                                                                                                  \
        static const ::cli::Command command {name, usage, summary, runFn};                                             \
        return &command;                                                                                               \
    }                                                                                                                  \
    static_assert(true, "")
