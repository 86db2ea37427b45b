#include "cli/command_p.h"
#include "script/beautify_script.h"

namespace {

int runBeautify(const QStringList& args)
{
    if (args.size() > 1)
        return cli::fail("beautify", QStringLiteral("expected at most one FILE"), cli::kExitUsage);
    QString text;
    QString error;
    if (!cli::readTextInput(args.value(0), &text, &error))
        return cli::fail("beautify", error, cli::kExitFailed);
    bool laidOut = true;
    const QString formatted = BeautifyScript(text, &laidOut);
    text = QString(); // bundles run to megabytes
    if (!laidOut)
        cli::warn("beautify", QStringLiteral("nested too deeply or too large once laid out; printed as it stands"));
    cli::writeText(formatted);
    return cli::kExitOk;
}

} // namespace

LANZHOU_CLI_COMMAND("beautify", "[FILE]", "prints the script or JSON of FILE (or standard input) reformatted, CR LF line breaks",
                    runBeautify);
