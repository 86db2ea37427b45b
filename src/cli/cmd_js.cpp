/*
 * Implements the js command. runJs declares the options with CLI11, records after parsing whether
 * --load and --snippet were given, and runs runScript under cli::runWithQt. runScript either
 * prints the snippet and stops, or builds a ScriptHost with a ScriptConsole over it, applies the
 * settings, loads the file, and then writes the load log, the procedure names and each
 * expression's result, in that order. Only the load decides the exit status.
 */
#include "cli/command_p.h"
#include "script/script_console.h"
#include "script/script_host.h"
#include "script/script_snippet.h"

#include <limits>
#include <string>
#include <vector>

namespace {

// Filled by CLI11 while parsing; hasFile and hasSnippet are set from the option counts afterwards,
// so an empty FILE or EXPR argument still counts as given.
struct JsOptions {
    std::string file;
    bool listProcedures = false;
    std::vector<std::string> expressions;
    std::string snippet;
    bool hasFile = false;
    bool hasSnippet = false;
    // browser and timeLimitMs are bound straight into these settings, while the user agent is
    // parsed into a std::string and copied in by runScript.
    ScriptSettings settings;
    std::string userAgent;
};

// Loads the file into a fresh host like the script page's load button, then lists the
// functions and evaluates each expression like its run button, printing the page's log.
int runScript(const JsOptions& options)
{
    // The routine "生成易代码" copies: it needs no engine, and nothing else goes with it.
    if (options.hasSnippet) {
        cli::writeText(buildScriptSnippet(cli::qText(options.snippet)));
        return cli::kExitOk;
    }

    ScriptHost host;
    ScriptConsole console(host);
    ScriptSettings settings = options.settings;
    settings.userAgent = cli::qText(options.userAgent);
    // Applied before the load, so the browser environment and the time limit govern the load as
    // well as each expression.
    console.applySettings(settings);
    // The environment is made with the fresh scope that a load starts with.
    if (!options.hasFile)
        host.Reset();
    QString log;
    // Stays true without --load, so a run of expressions alone exits with kExitOk.
    bool loaded = true;
    if (options.hasFile) {
        QString code;
        QString error;
        if (!cli::readTextInput(cli::qText(options.file), &code, &error))
            return cli::fail("js", error, cli::kExitFailed);
        const ScriptLoadResult result = console.LoadScript(code);
        loaded = result.loaded;
        log += result.log;
    }
    // Written even when the load failed, and before anything else; without --load it is empty.
    cli::writeText(log);
    if (options.listProcedures) {
        QString names;
        // Each name is followed by CRLF, and all of them go out in one write.
        for (const QString& name : console.procedures())
            names += name + QStringLiteral("\r\n");
        cli::writeText(names);
    }
    // Expressions run in command-line order against the same console, each result written before
    // the next one runs.
    for (const std::string& expression : options.expressions)
        cli::writeText(console.RunExpression(cli::qText(expression)));
    return loaded ? cli::kExitOk : cli::kExitFailed;
}

int runJs(cli::CommandLine& line)
{
    JsOptions options;
    CLI::App& app = line.app();
    CLI::Option* load = app.add_option("--load", options.file, "loads FILE (UTF-8) as the page's load button does")
                            ->type_name("FILE");
    CLI::Option* procedures = app.add_flag("--procedures", options.listProcedures, "lists the script's functions");
    // allow_extra_args(false) makes each --eval take exactly one EXPR, so several expressions need
    // the option repeated.
    CLI::Option* eval
        = app.add_option("--eval", options.expressions, "evaluates EXPR as the run button does (repeatable)")
              ->type_name("EXPR")
              ->allow_extra_args(false);
    CLI::Option* snippet
        = app.add_option("--snippet", options.snippet, "prints the Easy Language routine for EXPR; goes alone")
              ->type_name("EXPR");
    CLI::Option* browser = app.add_flag("--browser", options.settings.browser,
                                        "runs scripts in the browser-like environment (window, navigator, document, "
                                        "atob/btoa, timers, …), as the page's \"浏览器环境\" switch does");
    CLI::Option* userAgent
        = app.add_option("--user-agent", options.userAgent, "navigator.userAgent of the browser environment")
              ->type_name("UA")
              ->needs(browser);
    CLI::Option* timeLimit
        = app.add_option("--time-limit", options.settings.timeLimitMs,
                         "time limit of the load and of each EXPR in milliseconds, 0 for none (default 10000)")
              ->type_name("MS")
              ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    // Every other option is excluded, so CLI11 rejects --snippet in any combination; runScript
    // relies on this when it returns before building a host.
    snippet->excludes(load)
        ->excludes(procedures)
        ->excludes(eval)
        ->excludes(browser)
        ->excludes(userAgent)
        ->excludes(timeLimit);
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    options.hasFile = load->count() > 0;
    options.hasSnippet = snippet->count() > 0;
    // options is captured by reference, and the lambda's result is what runJs returns.
    return cli::runWithQt(line, [&options] { return runScript(options); });
}

} // namespace

LANZHOU_CLI_COMMAND("js",
                    "[--browser [--user-agent UA]] [--time-limit MS] [--load FILE] [--procedures] [--eval EXPR]... | "
                    "--snippet EXPR",
                    "loads FILE (UTF-8) into the script engine, lists its functions, evaluates each EXPR; prints the "
                    "script page's log (exit 1 when the load fails); --browser runs them in a browser-like "
                    "environment, --time-limit bounds each; --snippet prints the Easy Language routine for EXPR",
                    runJs);
