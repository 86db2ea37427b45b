/*
 * Implements the json command, the JSON browser without a window. runJson declares the tree,
 * paths, search, value and snippet subcommands with CLI11 and, under cli::runWithQt, dispatches to
 * one: snippet needs no input, value parses PATH before reading any, and the others read and parse
 * the input through parseInput. walkAll drives a depth-first walk that, with --expand-strings,
 * descends into JSON held in string leaves, sharing one vector of path steps and one stack of
 * expanded depths so each visit sees its whole path. Output collects lines and writes them to
 * standard output in large blocks.
 */
#include "cli/command_p.h"
#include "json/json_browser.h"
#include "json/json_native.h"
#include "json/json_path.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace {

constexpr char kName[] = "json";

// Parses the input as the page's "解析" does; prints the page's error line and gives no tree
// when it fails, and says on standard error what was set aside to read it.
std::shared_ptr<const JsonNativeTree> parseInput(const QString& file, int* exitCode)
{
    QByteArray text;
    QString error;
    if (!cli::readInput(file, &text, &error)) {
        *exitCode = cli::fail(kName, error, cli::kExitFailed);
        return {};
    }
    JsonNativeParse parsed = parseJsonNative(text);
    // The input bytes are not needed past parsing, so this function's reference to them is dropped
    // before the tree is returned.
    text.clear();
    if (!parsed.ok) {
        // The error line goes to standard error as UTF-8 with a newline, written directly rather
        // than through cli::fail.
        const QByteArray line = parsed.errorLine.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        *exitCode = cli::kExitFailed;
        return {};
    }
    if (!parsed.setAside.isEmpty())
        cli::warn(kName, parsed.setAside);
    return std::move(parsed.tree);
}

// Output gathered a megabyte at a time.
class Output {
public:
    // Flushing here means whatever is pending is written when an Output leaves scope, on every
    // return path of its owner.
    ~Output() { flush(); }
    QByteArray& bytes() { return m_bytes; }
    void endLine()
    {
        m_bytes += '\n';
        // The check follows each whole line, so a flush never splits a line, and the buffer can
        // pass 1,048,576 bytes by the length of its last line.
        if (m_bytes.size() > (1 << 20))
            flush();
    }
    void flush()
    {
        std::fwrite(m_bytes.constData(), 1, size_t(m_bytes.size()), stdout);
        m_bytes.clear();
    }

private:
    QByteArray m_bytes;
};

// A node met by the walk, with the steps of its path (across strings holding JSON).
struct Visit {
    // The document the node belongs to, which for nodes inside an expanded string is the inner
    // tree, not the input's.
    const JsonNativeTree* tree;
    const JsonNativeStep* step;
    int depth; // counting the levels of the documents around it
};

// Walks the tree, and with expand the JSON held in its strings right after each such string.
void walkAll(const JsonNativeTree& tree, int depthBefore, bool expand, std::vector<JsonPathStep>* steps,
             std::vector<size_t>* parsedAt, const std::function<void(const Visit&)>& visit)
{
    walkJsonNative(tree, [&](const JsonNativeStep& step) {
        // step.depth counts within its own tree; adding depthBefore, the depth of the string that
        // holds it, places it in the whole. A member at step depth 1 inside a string at depth 2
        // gets depth 3.
        const int depth = depthBefore + step.depth;
        if (steps) {
            // Cutting the steps to depth - 1 before pushing keeps them as exactly the path from
            // the root to this node, whatever was visited before; a node at depth 1 leaves one
            // step.
            steps->resize(size_t(depth - 1));
            JsonPathStep s;
            s.isIndex = !step.isMember;
            if (step.isMember)
                s.name = tree.name(step.node);
            else
                s.index = step.index;
            steps->push_back(std::move(s));
            // parsedAt holds the depths of strings whose JSON was opened; entries at this depth or
            // deeper belong to strings off the current path. After a string at depth 2 is
            // expanded, its contents at depth 3 keep entry 2, and its next sibling at depth 2
            // removes it. parsedAt must be non-null whenever steps is.
            while (!parsedAt->empty() && parsedAt->back() >= size_t(depth))
                parsedAt->pop_back();
        }
        visit({&tree, &step, depth});
        // The string is visited before its contents, so they follow it in tree order, and the
        // inner walk continues the same steps and parsedAt from this node's depth.
        if (expand && step.kind == JsonNodeKind::Leaf) {
            const std::shared_ptr<const JsonNativeTree> inner = jsonInString(tree, step.node, step.isMember);
            if (inner) {
                if (parsedAt)
                    parsedAt->push_back(size_t(depth));
                walkAll(*inner, depth, expand, steps, parsedAt, visit);
            }
        }
        return true;
    });
}

void appendName(QByteArray& out, const JsonNativeTree& tree, JsonNativeTree::Node node)
{
    const QByteArrayView raw = tree.rawName(node);
    // Only names holding a backslash escape are decoded; all others are copied as their raw bytes.
    if (raw.contains('\\'))
        out += tree.name(node).toUtf8();
    else
        out += raw;
}

// Prints one line per node: its text (tree) or its path (paths), in tree order.
int printNodes(const QString& file, bool paths, JsonNotation notation, bool expand)
{
    int exitCode = cli::kExitOk;
    const auto tree = parseInput(file, &exitCode);
    if (!tree)
        return exitCode;
    Output out;
    std::vector<JsonPathStep> steps;
    std::vector<size_t> parsedAt;
    out.bytes() += (paths ? jsonPathText({}, notation) : kJsonRootText).toUtf8();
    out.endLine();
    const QByteArray element = QStringLiteral("数组:").toUtf8();
    walkAll(*tree, 0, expand, paths ? &steps : nullptr, &parsedAt, [&](const Visit& v) {
        QByteArray& bytes = out.bytes();
        if (paths) {
            bytes += jsonPathText(steps, notation, parsedAt).toUtf8();
        } else {
            // One static run of spaces serves every line; the indent is two blanks a level, cut at
            // the buffer's size, so depth 3 gets six blanks.
            static const QByteArray blanks(2 * (kJsonBrowserMaxDepth + 1) * 8, ' ');
            bytes.append(blanks.constData(), std::min(qsizetype(v.depth) * 2, blanks.size()));
            if (v.step->isMember) {
                appendName(bytes, *v.tree, v.step->node);
            } else {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, v.step->index).ptr;
                bytes.append(element).append(digits, end - digits);
            }
        }
        out.endLine();
    });
    return cli::kExitOk;
}

int printSearch(const QString& file, const QString& text, JsonNotation notation, bool expand)
{
    int exitCode = cli::kExitOk;
    const auto tree = parseInput(file, &exitCode);
    if (!tree)
        return exitCode;
    Output out;
    int found = 0;
    std::vector<JsonPathStep> steps;
    std::vector<size_t> parsedAt;
    // Without expansion the matches come from searchJsonNative and each path is rebuilt from the
    // hit's ancestry, reusing one levels vector; with it, every node of every nested document is
    // tested, in its own tree, as the walk meets it.
    if (!expand) {
        const std::vector<JsonNativeTree::Node> hits = searchJsonNative(*tree, text);
        std::vector<JsonNativeLevel> levels;
        for (const JsonNativeTree::Node hit : hits) {
            jsonNativeAncestry(*tree, hit, &levels);
            out.bytes() += jsonPathText(jsonNativeSteps(*tree, levels), notation).toUtf8();
            out.endLine();
        }
        found = int(hits.size());
    } else {
        const JsonNativeMatcher matcher(text);
        walkAll(*tree, 0, true, &steps, &parsedAt, [&](const Visit& v) {
            if (matcher.matches(*v.tree, v.step->node, v.step->isMember)) {
                out.bytes() += jsonPathText(steps, notation, parsedAt).toUtf8();
                out.endLine();
                ++found;
            }
        });
    }
    out.flush();
    // No match at all is reported through cli::fail with kExitFailed, although the input parsed.
    if (found == 0)
        return cli::fail(kName, QStringLiteral("nothing contains “%1”").arg(text), cli::kExitFailed);
    return cli::kExitOk;
}

int printValue(const QString& file, const QString& path, const JsonNotation* notation)
{
    std::vector<JsonPathStep> steps;
    std::vector<size_t> parsedAt;
    // PATH is checked before any input is read, so a bad path is a usage error even when the input
    // is missing or malformed. A null notation leaves the choice to parseJsonPath.
    if (!parseJsonPath(path, &steps, &parsedAt, notation))
        return cli::fail(kName, QStringLiteral("not a path: %1").arg(path), cli::kExitUsage);
    int exitCode = cli::kExitOk;
    const auto tree = parseInput(file, &exitCode);
    if (!tree)
        return exitCode;
    cli::writeText(jsonNativeValueText(tree, steps, parsedAt));
    return cli::kExitOk;
}

int runJson(cli::CommandLine& line)
{
    std::string file;
    std::string path;
    std::string text;
    std::string notationName = "e";
    bool expand = false;
    CLI::App& app = line.app();
    // Exactly one subcommand must be given, which the dispatch below relies on.
    app.require_subcommand(1);
    const auto fileArgument = [&file](CLI::App* action) {
        action->add_option("FILE", file, "the JSON text, UTF-8 (standard input when absent or -)");
    };
    const auto pathArgument = [&path](CLI::App* action) {
        action->add_option("PATH", path, "a node's path, as `json paths` prints it in any notation")->required();
    };
    const auto notationOption = [&notationName](CLI::App* action) {
        action->add_option("--notation", notationName, "how paths are written: e, js, jsonpath or jq")
            ->check(CLI::IsMember({"e", "js", "jsonpath", "jq"}));
    };
    const auto expandOption = [&expand](CLI::App* action) {
        action->add_flag("--expand-strings", expand, "open the JSON object or array a string holds as its sub-tree");
    };
    CLI::App* tree = app.add_subcommand("tree", "the tree \"Json解析\" shows: one node a line, two blanks a level");
    fileArgument(tree);
    expandOption(tree);
    CLI::App* paths = app.add_subcommand("paths", "the path of every node, one a line, in tree order");
    fileArgument(paths);
    notationOption(paths);
    expandOption(paths);
    CLI::App* search = app.add_subcommand(
        "search", "the path of every node whose name or value contains TEXT (Latin letters in either case)");
    search->add_option("TEXT", text, "the text to find")->required();
    fileArgument(search);
    notationOption(search);
    expandOption(search);
    CLI::App* value = app.add_subcommand("value", "what JsonValueEdit shows for the node at PATH");
    pathArgument(value);
    fileArgument(value);
    // value gets its own --notation so the dispatch can tell whether it was given and otherwise
    // pass no notation.
    value
        ->add_option("--notation", notationName,
                     "the notation PATH is written in (told by how it begins when absent: a js path whose "
                     "first name is JSON, or $ and a step, needs it)")
        ->check(CLI::IsMember({"e", "js", "jsonpath", "jq"}));
    CLI::App* snippet = app.add_subcommand("snippet", "the snippet \"生成易语言代码\" copies for PATH");
    pathArgument(snippet);
    app.footer("Exit 1 when the text does not parse: \"解析Json出错!\" with where it stopped, on standard error; "
               "search exits 1 when nothing contains TEXT.");
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    JsonNotation notation = JsonNotation::E;
    // The return value is ignored; notationName can only be its default or one of the four names
    // IsMember allows.
    jsonNotationFromName(cli::qText(notationName), &notation);
    return cli::runWithQt(line, [&] {
        if (snippet->parsed()) {
            cli::writeText(jsonPathSnippet(cli::qText(path)));
            return int(cli::kExitOk);
        }
        if (value->parsed())
            return printValue(cli::qText(file), cli::qText(path), value->count("--notation") ? &notation : nullptr);
        if (search->parsed())
            return printSearch(cli::qText(file), cli::qText(text), notation, expand);
        // Only tree and paths remain; paths->parsed() selects path lines over the tree's text.
        return printNodes(cli::qText(file), paths->parsed(), notation, expand);
    });
}

} // namespace

LANZHOU_CLI_COMMAND(
    "json", "tree|paths [FILE] | search TEXT [FILE] | value PATH [FILE] | snippet PATH",
    "the JSON browser without a window: the tree, each node's path (in the notation of e, js, JSONPath or jq), "
    "the nodes containing a text, the value at a path (as JsonValueEdit shows it) or the snippet "
    "\"生成易语言代码\" copies; exit 1 when the text does not parse",
    runJson);
