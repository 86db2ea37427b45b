#pragma once

// The command line of a subcommand, read with CLI11, the same way for every command and
// without Qt, so that the fast modules read it as their full modules do. A command declares
// its options and arguments on app(), then calls parse():
//   --help (or -h)      its usage on standard output, status 0;
//   a fault             one line "lanzhou-cli NAME: WHAT" on standard error, status 2.
#include "cli/command_entry_p.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// parse()'s answer when the command goes on with what it read.
constexpr int kParsed = -2;

// Prints "lanzhou-cli NAME: MESSAGE" on standard error, on one line, and returns code.
inline int failLine(std::string_view name, std::string_view message, int code = kExitUsage)
{
    std::string line = "lanzhou-cli ";
    line.append(name).append(": ");
    // CLI11 may break a message over lines; a fault stays on one.
    for (const char c : message) {
        if (c == '\n' || c == '\r') {
            if (!line.ends_with(' '))
                line += ' ';
        } else {
            line += c;
        }
    }
    while (line.ends_with(' '))
        line.pop_back();
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return code;
}

// The usage line the command declares (the one lanzhou-cli --help lists) heads its help;
// a sub-subcommand (json value, ...) gets one from its arguments.
class UsageFormatter : public CLI::Formatter {
public:
    explicit UsageFormatter(std::string usage)
        : m_usage(std::move(usage))
    {
        label("Usage", "usage");
    }

    // The usage line first, where a reader of the terminal looks; then what the command does.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(app);
        std::string text = make_usage(app, std::move(name));
        if (!app->get_description().empty())
            text += "\n" + make_description(app);
        text += make_positionals(app) + make_groups(app, mode) + make_subcommands(app, mode);
        if (const std::string footer = make_footer(app); !footer.empty())
            text += "\n" + footer;
        return text;
    }

    std::string make_usage(const CLI::App* app, std::string name) const override
    {
        if (app->get_parent())
            return CLI::Formatter::make_usage(app, std::move(name));
        return "usage: " + name + (m_usage.empty() ? "" : " " + m_usage) + "\n";
    }

    // A positional argument's name says what it is; its type would only add "TEXT".
    std::string make_option_opts(const CLI::Option* option) const override
    {
        if (option->get_positional())
            return option->get_required() ? " " + get_label("REQUIRED") : std::string();
        return CLI::Formatter::make_option_opts(option);
    }

private:
    std::string m_usage;
};

class CommandLine {
public:
    CommandLine(const char* name, const char* usage, const char* summary, int argc, char** argv)
        : m_name(name)
        , m_app(summary, std::string("lanzhou-cli ") + name)
        , m_argc(argc)
        , m_argv(argv)
    {
        m_app.formatter(std::make_shared<UsageFormatter>(usage));
        m_app.get_formatter()->column_width(24);
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    CLI::App& app() { return m_app; }
    const char* name() const { return m_name; }
    int argc() const { return m_argc; }
    char** argv() const { return m_argv; }

    // Reads the command's arguments (argv[2] onwards): kParsed when the command goes on,
    // otherwise its exit status, with the help or the fault printed.
    int parse()
    {
        try {
            parseArguments();
        } catch (const CLI::CallForHelp&) {
            const std::string text = m_app.help();
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
        } catch (const CLI::RequiredError& error) {
            // An argument that means nothing is told first: it is often why a required one
            // seems missing (http --bogus is no URL).
            const std::vector<std::string> extras = m_app.remaining(true);
            return failLine(m_name, extras.empty() ? error.what() : CLI::ExtrasError(extras).what());
        } catch (const CLI::ParseError& error) {
            return failLine(m_name, error.what());
        }
        return kParsed;
    }

    // As parse(), printing nothing: whether the command goes on. A fast module declines
    // the rest, and its full module prints what it has to.
    bool parsesQuietly()
    {
        try {
            parseArguments();
        } catch (const CLI::Error&) {
            return false;
        }
        return true;
    }

private:
    void parseArguments()
    {
        std::vector<std::string> args;
        for (int i = m_argc - 1; i >= 2; --i)
            args.emplace_back(m_argv[i]);
        m_app.parse(args);
    }

    const char* m_name;
    CLI::App m_app;
    int m_argc;
    char** m_argv;
};

} // namespace cli
