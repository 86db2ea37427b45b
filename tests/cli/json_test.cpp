/*
 * Checks the json command: its tree and path listings, value lookups, the generated snippet, parse
 * errors with line and column, searching, and argument checks. Input is a file written to the temp
 * folder, or standard input when no file is given. One test cross-checks four path notations
 * against each other and, when node and jq can be run, against those tools; runPeer runs them and
 * gives nothing when they cannot be run. The exit codes checked are 0 for success, 1 for a
 * document, file or search failure and 2 for a usage mistake.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <optional>

namespace {

using testsupport::runCli;

// Keys are chosen so paths need different forms: nested arrays, a hyphen, the reserved word
// default, a non-ASCII name and the numeric-looking key 2.
const QByteArray kDocument = R"({"a":{"b":[1,{"c":2}]},"x-y":{"z":"v"},"default":[],"名字":null,"2":true})";

TEST(CliJson, TreeAndPathsAreThoseTheBrowserShows)
{
    const QString file = testsupport::writeTempFile(QStringLiteral("doc.json"), kDocument);
    const auto tree = runCli({"json", "tree", file});
    EXPECT_EQ(tree.exitCode, 0) << tree.err.constData();
    // The key 2 comes first, ahead of a, as the engine orders index-like names; array items appear
    // as 数组 followed by their index.
    EXPECT_EQ(QString::fromUtf8(tree.out),
              QStringLiteral("JSON\n  2\n  a\n    b\n      数组:0\n      数组:1\n        c\n"
                             "  x-y\n    z\n  default\n  名字\n"));
    const auto paths = runCli({"json", "paths"}, kDocument); // standard input
    EXPECT_EQ(paths.exitCode, 0);
    // Names that are not plain identifiers, and the reserved word default, take the bracket-quoted
    // form, while 名字 stays dotted.
    EXPECT_EQ(QString::fromUtf8(paths.out),
              QStringLiteral("JSON\nJSON['2']\nJSON.a\nJSON.a.b\nJSON.a.b[0]\nJSON.a.b[1]\nJSON.a.b[1].c\n"
                             "JSON['x-y']\nJSON['x-y'].z\nJSON['default']\nJSON.名字\n"));
    // Bare member names are repaired, as the page repairs them.
    EXPECT_EQ(runCli({"json", "tree"}, "[{a: 1}]").out, QByteArray("JSON\n  数组:0\n    a\n"));
}

TEST(CliJson, ValueAndSnippetOfAPath)
{
    const auto value = runCli({"json", "value", "JSON['x-y']"}, kDocument);
    EXPECT_EQ(value.exitCode, 0);
    // An object comes back indented by four spaces with CRLF line ends; a path to nothing prints
    // nothing at all.
    EXPECT_EQ(value.out, QByteArray("{\r\n    \"z\": \"v\"\r\n}"));
    EXPECT_EQ(runCli({"json", "value", "JSON.a.b[1].c"}, kDocument).out, QByteArray("2"));
    EXPECT_EQ(runCli({"json", "value", "JSON.nothing"}, kDocument).out, QByteArray());
    // Numbers as the document writes them, not as a double rounds them.
    const QByteArray numbers = R"({"id":12345678901234567891,"n":-5,"big":[1E+400,-9007199254740993]})";
    // Neither 12345678901234567891 nor -9007199254740993, one past 2^53 in size, fits a double
    // exactly, and 1E+400 is beyond its range; all come back as written.
    EXPECT_EQ(runCli({"json", "value", "JSON.id"}, numbers).out, QByteArray("12345678901234567891"));
    EXPECT_EQ(runCli({"json", "value", "JSON.n"}, numbers).out, QByteArray("-5"));
    // Array items are written on one line, joined by a comma and a space.
    EXPECT_EQ(runCli({"json", "value", "JSON.big"}, numbers).out, QByteArray("[1E+400, -9007199254740993]"));

    // No document is given: the routine is built from the path alone, with the leading JSON
    // dropped.
    const auto snippet = runCli({"json", "snippet", "JSON.a.b[1].c"});
    EXPECT_EQ(snippet.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(snippet.out),
              QStringLiteral(".版本 2\r\n\r\n.局部变量 json, _JSON\r\n.局部变量 变体, 变体型\r\n\r\njson.Init (真)\r\n"
                             "json.Parse (#常量1)\r\n变体 ＝ json.EvaString (\".a.b[1].c\")\r\n"));
}

TEST(CliJson, ATextThatDoesNotParseSaysWhereAndExitsOne)
{
    const struct {
        QByteArray input;
        const char* line;
    } cases[] = {
        {"{\"a\":1,\n \"b\" 2}", "解析Json出错! 第2行第6列：意外的字符“2”\n"},
        {"123", "解析Json出错! 第1行第1列：顶层的值不是对象或数组\n"},
        {"", "解析Json出错! 第1行第1列：文本意外结束\n"},
    };
    // Each bad text goes through both tree and value, so both must give the same message, line and
    // column, and print nothing on standard output.
    for (const auto& c : cases) {
        for (const QStringList& args : {QStringList {"json", "tree"}, QStringList {"json", "value", "JSON"}}) {
            const auto r = runCli(args, c.input);
            EXPECT_EQ(r.exitCode, 1) << c.input.constData();
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_EQ(QString::fromUtf8(r.err), QString::fromUtf8(c.line));
        }
    }
}

// Runs a peer program with the arguments; its standard output, or nothing when it is not
// installed (the peers come with `scripts/install-deps bench`).
std::optional<QByteArray> runPeer(const QString& program, const QStringList& args)
{
    // A program that cannot start makes waitForFinished fail, giving nullopt, as does a crash; a
    // normal non-zero exit fails the test but its output is still returned.
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

TEST(CliJson, PathsOfEveryNotationLeadNodeAndJqToTheSameValues)
{
    // Every leaf holds a text of its own, so that a path reaching the wrong node shows.
    const QByteArray document = R"({"plain":"v1","x-y":"v2","it's":"v3","a\"b":"v4","back\\slash":"v5","$d":"v6",)"
                                R"("1st":"v7","2":"v8","default":"v9","class":"v10","名字":"v11","if":"v12",)"
                                R"("a b":{"in":"v13"},"list":[{"":"v14"},"v15"],"tab\there":"v16","ünï":"v17"})";
    const QString file = testsupport::writeTempFile(QStringLiteral("names.json"), document);
    QList<QStringList> byNotation;
    // Index 0 of the list, e, is the JSON-rooted form used elsewhere in this file; all four lists
    // give the nodes in the same order, so index i names one node in each.
    for (const char* notation : {"e", "js", "jsonpath", "jq"}) {
        const auto r = runCli({"json", "paths", "--notation", notation, file});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        QStringList paths = QString::fromUtf8(r.out).split(u'\n'); // js writes the root as an empty line
        // The output ends with a newline, so the split leaves an empty last item, removed here;
        // the js root's own empty line stays.
        EXPECT_EQ(paths.takeLast(), "");
        byNotation << paths;
    }
    const QStringList& e = byNotation[0];
    // Our own reading of each notation's path gives each node's value.
    QStringList ours;
    // Every path of every notation is read back with value; the e answer is stored and the other
    // three must match it.
    for (int i = 0; i < e.size(); ++i) {
        for (const QStringList& paths : byNotation) {
            const auto r = runCli({"json", "value", paths[i], file});
            EXPECT_EQ(r.exitCode, 0) << paths[i].toStdString();
            // Comparing addresses picks out the first list, the e one.
            if (&paths == &byNotation[0])
                ours << QString::fromUtf8(r.out);
            else
                EXPECT_EQ(QString::fromUtf8(r.out), ours.last()) << paths[i].toStdString();
        }
    }
    // Node.js evaluates the e and js paths; jq reads its own. Leaves are compared (jq keeps
    // an object's members in the order written, the engine puts index names first).
    QString script = QStringLiteral("const JSON_ = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
                                    "const lines = [];");
    for (int i = 0; i < e.size(); ++i) {
        const QString js = byNotation[1][i];
        // A js path has no root: empty means the root itself, one starting with a bracket follows
        // JSON_ directly, anything else is joined with a dot.
        const QString fromJs = js.isEmpty() ? "JSON_" : js.startsWith(u'[') ? "JSON_" + js : "JSON_." + js;
        // The e path's first four characters, JSON, become JSON_ so the global JSON used to parse
        // and stringify stays reachable; each line holds the two stringified values split by a
        // tab.
        script += QStringLiteral("lines.push(JSON.stringify(%1) + '\\t' + JSON.stringify(%2));")
                      .arg(QString(e[i]).replace(0, 4, "JSON_"), fromJs);
    }
    script += QStringLiteral("console.log(lines.join('\\n'));");
    const auto node = runPeer("node", {"-e", script, file});
    // jq gets all paths as one comma-separated filter and prints each result compactly on its own
    // line, in path order.
    const auto jq = runPeer("jq", {"-c", byNotation[3].join(", "), file});
    // The skip comes after the notation checks above, so those still count when the tools are
    // absent.
    if (!node || !jq)
        GTEST_SKIP() << "node or jq is not installed";
    const QStringList nodeLines = QString::fromUtf8(*node).split(u'\n', Qt::SkipEmptyParts);
    const QStringList jqLines = QString::fromUtf8(*jq).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(nodeLines.size(), e.size());
    ASSERT_EQ(jqLines.size(), e.size());
    int leaves = 0;
    for (int i = 0; i < e.size(); ++i) {
        const QStringList pair = nodeLines[i].split(u'\t');
        EXPECT_EQ(pair[0], pair[1]) << e[i].toStdString();
        // Every leaf holds text, so only string results are compared with jq and with our own;
        // objects may list members in another order.
        if (!pair[0].startsWith(u'"'))
            continue;
        ++leaves;
        EXPECT_EQ(jqLines[i], pair[0]) << byNotation[3][i].toStdString();
        EXPECT_EQ(ours[i], pair[0]) << e[i].toStdString();
    }
    // Seventeen leaves, v1 to v17, so each distinct text was reached once.
    EXPECT_EQ(leaves, 17);
}

TEST(CliJson, SearchPrintsThePathOfEveryHitAndExitsOneWithoutAny)
{
    // The document is wrapped in a cb(...) call and the key s holds JSON as a string.
    const QByteArray document = R"(cb({"b":{"Name":"x"},"2":"NAME","s":"{\"name\":1}"}))";
    const auto hits = runCli({"json", "search", "name", "--notation", "jq"}, document);
    EXPECT_EQ(hits.exitCode, 0);
    // Hits match keys or values without regard to case, the key Name, the value NAME and the text
    // holding name, listed in document order with 2 first.
    EXPECT_EQ(hits.out, QByteArray(".[\"2\"]\n.b.Name\n.s\n"));
    EXPECT_TRUE(hits.err.contains("已略去：函数调用 cb(…)")) << hits.err.constData();
    // --expand-strings parses string values that hold JSON, reports hits inside them after an
    // arrow, and shows their members as children in the tree.
    const auto inside = runCli({"json", "search", "NAME", "--expand-strings"}, document);
    EXPECT_EQ(inside.out, QByteArray("JSON['2']\nJSON.b.Name\nJSON.s\nJSON.s → JSON.name\n"));
    EXPECT_EQ(runCli({"json", "tree", "--expand-strings"}, document).out,
              QByteArray("JSON\n  2\n  b\n    Name\n  s\n    name\n"));
    // No hit gives exit 1, nothing on standard output and a message on standard error.
    const auto none = runCli({"json", "search", "nowhere"}, document);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_FALSE(none.err.isEmpty());
}

TEST(CliJson, BadArgumentsExitTwo)
{
    // A missing subcommand or argument, an unknown subcommand, two files, an unknown notation and
    // a malformed path are usage errors.
    for (const QStringList& args :
         {QStringList {"json"}, QStringList {"json", "bogus"}, QStringList {"json", "value"},
          QStringList {"json", "snippet"}, QStringList {"json", "tree", "a", "b"}, QStringList {"json", "search"},
          QStringList {"json", "paths", "--notation", "xpath"}, QStringList {"json", "value", "JSON[x]"}}) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // A missing file is a run failure with exit 1, not a usage error.
    EXPECT_EQ(runCli({"json", "tree", "/nonexistent/x.json"}).exitCode, 1);
}

} // namespace
