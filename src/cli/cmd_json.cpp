#include "cli/command_p.h"
#include "json/json_browser.h"
#include "json/json_document.h"
#include "json/json_path.h"
#include "json/json_tree.h"

#include <cstdio>
#include <string>

namespace {

constexpr char kName[] = "json";

// Parses the input as the page's "解析" does; prints the page's error line and gives false
// when it fails.
bool parseInput(const QString& file, JsonDocument* document, int* exitCode)
{
    QByteArray text;
    QString error;
    if (!cli::readInput(file, &text, &error)) {
        *exitCode = cli::fail(kName, error, cli::kExitFailed);
        return false;
    }
    document->Init();
    // The UTF-8 text is parsed a piece at a time, as the page parses a long text: neither a
    // decoded copy of it nor a copy in the engine is ever made.
    const JsonBrowserParse parsed = parseUtf8ForBrowser(*document, text, [](qint64, qint64) { return true; });
    if (!parsed.ok) {
        const QByteArray line = parsed.errorLine.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        *exitCode = cli::kExitFailed;
        return false;
    }
    return true;
}

// Prints one line per node: its text (tree) or its path (paths), in tree order.
int printNodes(const QString& file, bool paths)
{
    JsonDocument document;
    int exitCode = cli::kExitOk;
    if (!parseInput(file, &document, &exitCode))
        return exitCode;

    QString out;
    std::vector<qsizetype> prefix; // paths: where each level's path ends in `path`
    QString path = kJsonRootText;
    out += kJsonRootText + QLatin1Char('\n');
    const auto flush = [&out](bool force) {
        if (force || out.size() > 1024 * 1024) {
            cli::writeText(out);
            out.clear();
        }
    };
    JsonNodeKind rootKind = JsonNodeKind::Leaf;
    const bool walked = JsonTree(document).walk(&rootKind, [&](const JsonWalkNode& node) {
        if (paths) {
            prefix.resize(size_t(node.depth));
            path.truncate(node.depth == 1 ? kJsonRootText.size() : prefix[size_t(node.depth) - 2]);
            path += node.isMember ? jsonMemberStep(node.name.toString()) : jsonElementStep(node.index);
            prefix[size_t(node.depth) - 1] = path.size();
            out += path;
        } else {
            out += QString(node.depth * 2, u' ');
            if (node.isMember)
                out += node.name;
            else
                out += jsonElementText(node.index);
        }
        out += QLatin1Char('\n');
        flush(false);
    });
    flush(true);
    if (!walked)
        return cli::fail(kName, QStringLiteral("the script engine could not walk the document"), cli::kExitFailed);
    return cli::kExitOk;
}

int printValue(const QString& file, const QString& path)
{
    JsonDocument document;
    int exitCode = cli::kExitOk;
    if (!parseInput(file, &document, &exitCode))
        return exitCode;
    cli::writeText(jsonValueText(document, path));
    return cli::kExitOk;
}

int runJson(cli::CommandLine& line)
{
    std::string file;
    std::string path;
    CLI::App& app = line.app();
    app.require_subcommand(1);
    const auto fileArgument = [&file](CLI::App* action) {
        action->add_option("FILE", file, "the JSON text, UTF-8 (standard input when absent or -)");
    };
    const auto pathArgument = [&path](CLI::App* action) {
        action->add_option("PATH", path, "a node's path, as `json paths` prints it")->required();
    };
    CLI::App* tree = app.add_subcommand("tree", "the tree \"Json解析\" shows: one node a line, two blanks a level");
    fileArgument(tree);
    CLI::App* paths = app.add_subcommand("paths", "the path of every node, one a line, in tree order");
    fileArgument(paths);
    CLI::App* value = app.add_subcommand("value", "what JsonValueEdit shows for the node at PATH");
    pathArgument(value);
    fileArgument(value);
    CLI::App* snippet = app.add_subcommand("snippet", "the snippet \"生成易语言代码\" copies for PATH");
    pathArgument(snippet);
    app.footer("Exit 1 when the text does not parse: \"解析Json出错!\" with where it stopped, on standard error.");
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    return cli::runWithQt(line, [&] {
        if (snippet->parsed()) {
            cli::writeText(jsonPathSnippet(cli::qText(path)));
            return int(cli::kExitOk);
        }
        if (value->parsed())
            return printValue(cli::qText(file), cli::qText(path));
        return printNodes(cli::qText(file), paths->parsed());
    });
}

} // namespace

LANZHOU_CLI_COMMAND(
    "json", "tree|paths [FILE] | value PATH [FILE] | snippet PATH",
    "the JSON browser without a window: the tree, each node's path, the value at a path (as "
    "JsonValueEdit shows it) or the snippet \"生成易语言代码\" copies; exit 1 when the text does not parse",
    runJson);
