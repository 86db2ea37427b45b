#include "cli/command_p.h"
#include "script/script_console.h"
#include "script/script_host.h"
#include "script/script_snippet.h"

namespace {

// Loads the file into a fresh host like the script page's load button, then lists the
// functions and evaluates each expression like its run button, printing the page's log.
int runJs(const QStringList& args)
{
    QString file;
    bool hasFile = false;
    bool listProcedures = false;
    QStringList expressions;
    QString snippet;
    bool hasSnippet = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--procedures")) {
            listProcedures = true;
        } else if (arg == QLatin1String("--load") || arg == QLatin1String("--eval") || arg == QLatin1String("--snippet")) {
            if (i + 1 >= args.size())
                return cli::fail("js", arg + QStringLiteral(" needs a value"), cli::kExitUsage);
            if (arg == QLatin1String("--eval")) {
                expressions.append(args[++i]);
            } else if (arg == QLatin1String("--snippet")) {
                if (hasSnippet)
                    return cli::fail("js", QStringLiteral("--snippet may be given once"), cli::kExitUsage);
                snippet = args[++i];
                hasSnippet = true;
            } else {
                if (hasFile)
                    return cli::fail("js", QStringLiteral("--load may be given once"), cli::kExitUsage);
                file = args[++i];
                hasFile = true;
            }
        } else {
            return cli::fail("js", QStringLiteral("unknown argument '%1'").arg(arg), cli::kExitUsage);
        }
    }

    // The routine "生成易代码" copies: it needs no engine, and nothing else goes with it.
    if (hasSnippet) {
        if (hasFile || listProcedures || !expressions.isEmpty())
            return cli::fail("js", QStringLiteral("--snippet goes alone"), cli::kExitUsage);
        cli::writeText(buildScriptSnippet(snippet));
        return cli::kExitOk;
    }

    ScriptHost host;
    ScriptConsole console(host);
    QString log;
    bool loaded = true;
    if (hasFile) {
        QString code;
        QString error;
        if (!cli::readTextInput(file, &code, &error))
            return cli::fail("js", error, cli::kExitFailed);
        const ScriptLoadResult result = console.LoadScript(code);
        loaded = result.loaded;
        log += result.log;
    }
    cli::writeText(log);
    if (listProcedures) {
        QString names;
        for (const QString& name : console.procedures())
            names += name + QStringLiteral("\r\n");
        cli::writeText(names);
    }
    for (const QString& expression : expressions)
        cli::writeText(console.RunExpression(expression));
    return loaded ? cli::kExitOk : cli::kExitFailed;
}

} // namespace

LANZHOU_CLI_COMMAND("js", "[--load FILE] [--procedures] [--eval EXPR]... | --snippet EXPR",
                    "loads FILE (UTF-8) into the script engine, lists its functions, evaluates each EXPR; prints the "
                    "script page's log (exit 1 when the load fails); --snippet prints the Easy Language routine "
                    "for EXPR",
                    runJs);
