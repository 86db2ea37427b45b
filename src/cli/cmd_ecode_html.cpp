/*
 * Implements the ecode-html command. It reads Easy Language source as text and turns its LF line
 * ends into CR LF. A renderer loads it, in full or as declarations only, and the resulting HTML is
 * printed. The load result only adds a message; it does not change the exit status.
 */
#include "cli/command_p.h"
#include "http/ecode_html_renderer.h"

namespace {

constexpr const char* kName = "ecode-html";

// Files written on this system usually end their lines with LF alone; the renderer reads
// lines as the IDE copies them, ended by CR LF.
QString withCrLf(const QString& text)
{
    QString out;
    // Reserves about one extra character per 16 for the CRs that will be added.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A CR is added before each LF that lacks one, so "a\nb\r\n" becomes "a\r\nb\r\n".
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += u'\r';
        out += text[i];
    }
    return out;
}

int render(const QString& path, bool declarationsOnly)
{
    QString text;
    QString error;
    if (!cli::readTextInput(path, &text, &error))
        return cli::fail(kName, error, cli::kExitFailed);

    EcodeHtmlRenderer renderer;
    // The second argument is 1 for declarations only and 0 otherwise.
    if (!renderer.load(withCrLf(text), declarationsOnly ? 1 : 0))
        cli::fail(kName, QStringLiteral("conversion stopped at line %1").arg(renderer.fatalLine()), cli::kExitOk);
    cli::writeText(renderer.html(false));
    return cli::kExitOk;
}

int run(cli::CommandLine& line)
{
    std::string path;
    bool declarationsOnly = false;
    CLI::App& app = line.app();
    app.add_option("FILE", path, "the source, UTF-8 (standard input when absent or -)");
    app.add_flag("--declarations-only", declarationsOnly, "only the declarations: no locals, code or library list");
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    return cli::runWithQt(line, [&] { return render(cli::qText(path), declarationsOnly); });
}

} // namespace

LANZHOU_CLI_COMMAND(kName, "[--declarations-only] [FILE]",
                    "renders Easy Language source (UTF-8) as the coloured HTML of the code view", run);
