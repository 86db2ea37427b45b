#include "cli/command_p.h"
#include "http/ecode_html_renderer.h"

namespace {

constexpr const char* kName = "ecode-html";

// Files written on this system usually end their lines with LF alone; the renderer reads
// lines as the IDE copies them, ended by CR LF.
QString withCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += u'\r';
        out += text[i];
    }
    return out;
}

int run(const QStringList& args)
{
    int declarationsOnly = 0;
    QString path;
    bool havePath = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--declarations-only")) {
            declarationsOnly = 1;
        } else if (arg.startsWith(QLatin1String("--")) || (arg.startsWith(u'-') && arg != QLatin1String("-"))) {
            return cli::fail(kName, QStringLiteral("unknown option %1").arg(arg), cli::kExitUsage);
        } else if (havePath) {
            return cli::fail(kName, QStringLiteral("only one FILE may be given"), cli::kExitUsage);
        } else {
            path = arg;
            havePath = true;
        }
    }

    QString text;
    QString error;
    if (!cli::readTextInput(path, &text, &error))
        return cli::fail(kName, error, cli::kExitFailed);

    EcodeHtmlRenderer renderer;
    if (!renderer.load(withCrLf(text), declarationsOnly))
        cli::fail(kName, QStringLiteral("conversion stopped at line %1").arg(renderer.fatalLine()), cli::kExitOk);
    cli::writeText(renderer.html(false));
    return cli::kExitOk;
}

} // namespace

LANZHOU_CLI_COMMAND(kName, "[--declarations-only] [FILE]",
                    "renders Easy Language source (UTF-8) as the coloured HTML of the code view", run);
