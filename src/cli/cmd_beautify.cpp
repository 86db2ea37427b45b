#include "cli/command.h"
#include "script/beautify_script.h"

namespace {

int runBeautify(const QStringList& args)
{
    if (args.size() > 1)
        return cli::fail("beautify", QStringLiteral("expected at most one FILE"), cli::kExitUsage);
    QByteArray input;
    QString error;
    if (!cli::readInput(args.value(0), &input, &error))
        return cli::fail("beautify", error, cli::kExitFailed);
    // Each form is let go as soon as the next exists: bundles run to megabytes.
    QString text = QString::fromUtf8(input);
    input = QByteArray();
    QString formatted = BeautifyScript(text);
    text = QString();
    const QByteArray bytes = formatted.toUtf8();
    formatted = QString();
    cli::writeOut(bytes);
    return cli::kExitOk;
}

} // namespace

LANZHOU_CLI_COMMAND("beautify", "[FILE]", "prints the script or JSON of FILE (or standard input) reformatted, CR LF line breaks",
                    runBeautify);
