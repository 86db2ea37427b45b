#include "convert/ansi.h"
#include "script/beautify_script.h"
#include "json/json_browser.h"
#include "json/json_path.h"
#include "json/json_sample.h"
#include "json/json_tree.h"
#include "json/json_tree_model.h"

#include <gtest/gtest.h>

#include <QFont>

namespace {

JsonDocument browsed(const QString& text)
{
    JsonDocument document;
    document.Init();
    const JsonBrowserParse parsed = parseForBrowser(document, text);
    EXPECT_TRUE(parsed.ok) << parsed.errorLine.toStdString();
    return document;
}

// Every node as "path = text", in tree order, from one walk.
QStringList walked(const JsonDocument& document, JsonNodeKind* rootKind = nullptr)
{
    QStringList lines;
    QStringList paths {kJsonRootText};
    JsonNodeKind kind = JsonNodeKind::Leaf;
    EXPECT_TRUE(JsonTree(document).walk(&kind, [&](const JsonWalkNode& node) {
        paths.resize(node.depth);
        const QString name = node.name.toString();
        paths.append(paths.last() + (node.isMember ? jsonMemberStep(name) : jsonElementStep(node.index)));
        lines.append(paths.last() + QStringLiteral(" = ") + (node.isMember ? name : jsonElementText(node.index)));
    }));
    if (rootKind)
        *rootKind = kind;
    return lines;
}

TEST(JsonPath, StepsKeepIdentifiersDottedAndBracketTheRest)
{
    const struct {
        const char* name;
        const char* step;
    } cases[] = {
        {"a", ".a"},
        {"$ok_1", ".$ok_1"},
        {"名字", ".名字"},
        {"JSON", ".JSON"},
        {"x-y", "['x-y']"},
        {"a b", "['a b']"},
        {"1st", "['1st']"},
        {"", "['']"},
        {"it's", "['it\\'s']"},
        {"a\"b", "['a\"b']"},
        {"back\\slash", "['back\\\\slash']"},
        {"two\r\nlines", "['two\\r\\nlines']"},
        {"数组:1", "['数组:1']"},
        {"default", "['default']"},
        {"class", "['class']"},
        {"new", "['new']"},
        {"true", "['true']"},
        {"defaults", ".defaults"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonMemberStep(QString::fromUtf8(c.name)), QString::fromUtf8(c.step)) << c.name;
    EXPECT_EQ(jsonElementStep(12), "[12]");
    EXPECT_EQ(jsonElementText(3), "数组:3");
    EXPECT_EQ(jsonExpressionTail("JSON.JSON.a"), ".JSON.a");
    EXPECT_EQ(jsonExpressionTail("JSON"), "");
    EXPECT_EQ(jsonExpressionTail(".a"), ".a");
}

TEST(JsonPath, SnippetReadsThePathWithTheJsonClass)
{
    EXPECT_EQ(jsonPathSnippet("JSON.a.b[1].c"),
              QStringLiteral(".版本 2\r\n\r\n.局部变量 json, _JSON\r\n.局部变量 变体, 变体型\r\n\r\njson.Init (真)\r\n"
                             "json.Parse (#常量1)\r\n变体 ＝ json.EvaString (\".a.b[1].c\")\r\n"));
    EXPECT_TRUE(jsonPathSnippet("JSON['a\"b'].JSON")
                    .endsWith(QStringLiteral("变体 ＝ json.EvaString (\"['a\" + #引号 + \"b'].JSON\")\r\n")));
}

TEST(JsonTree, WalkGivesEveryNodeByItsRealTypeInForInOrder)
{
    JsonNodeKind root = JsonNodeKind::Leaf;
    const QStringList lines = walked(
        browsed(QStringLiteral(R"({"a":{"b":[1,{"c":2}]},"length":{"length":2},"e":[],"b":1,"2":{},"b":[[]]})")),
        &root);
    EXPECT_EQ(root, JsonNodeKind::Object);
    EXPECT_EQ(lines, (QStringList {
                         "JSON['2'] = 2",
                         "JSON.a = a",
                         "JSON.a.b = b",
                         "JSON.a.b[0] = 数组:0",
                         "JSON.a.b[1] = 数组:1",
                         "JSON.a.b[1].c = c",
                         "JSON.length = length",
                         "JSON.length.length = length",
                         "JSON.e = e",
                         "JSON.b = b",
                         "JSON.b[0] = 数组:0",
                     }));
    walked(browsed(QStringLiteral("[]")), &root);
    EXPECT_EQ(root, JsonNodeKind::EmptyArray);
}

TEST(JsonTree, ChildrenAreListedAPartAtATime)
{
    struct Listed {
        JsonNodeKind kind;
        QString name;
        int node;
    };
    JsonDocument document = browsed(QStringLiteral(R"({"a":[1,[2],{"k":3},[]],"b":"x"})"));
    JsonTree tree(document);
    const auto list = [&tree](int node, bool ofObject, qint64 start, qint64 count) {
        std::vector<Listed> out;
        EXPECT_TRUE(tree.children(node, ofObject, start, count, [&out](const JsonChild& c) {
            out.push_back({c.kind, c.name.toString(), c.node});
        }));
        return out;
    };
    EXPECT_EQ(tree.root(), JsonNodeKind::Object);
    std::vector<Listed> children = list(0, true, 0, 1);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].name, "a");
    EXPECT_EQ(children[0].kind, JsonNodeKind::Array);
    const int a = children[0].node;
    children = list(0, true, 1, 10);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].name, "b");
    EXPECT_EQ(children[0].node, -1);

    const std::vector<Listed> elements = list(a, false, 0, 10);
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].kind, JsonNodeKind::Leaf);
    EXPECT_EQ(elements[1].kind, JsonNodeKind::Array);
    EXPECT_EQ(elements[2].kind, JsonNodeKind::Object);
    EXPECT_EQ(elements[3].kind, JsonNodeKind::EmptyArray);
    const std::vector<Listed> inner = list(elements[2].node, true, 0, 10);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].name, "k");
}

TEST(JsonTreeModel, ListsChildrenAsTheyAreAskedForAndBuildsRealPaths)
{
    // One element more than a listing holds.
    const QString text = QStringLiteral("[") + QStringLiteral("0,").repeated(JsonTreeModel::kListing)
                         + QStringLiteral("{\"x-y\":[{\"数组:1\":true}]}]");
    JsonDocument document = browsed(text);
    JsonTreeModel model;
    model.setDocument(document);
    const QModelIndex root = model.rootIndex();
    EXPECT_EQ(model.data(root).toString(), "JSON");
    EXPECT_TRUE(model.data(root, Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(model.isFilledArray(root));
    EXPECT_EQ(model.rowCount(root), 0);
    ASSERT_TRUE(model.canFetchMore(root));
    model.fetchMore(root);
    EXPECT_EQ(model.rowCount(root), JsonTreeModel::kListing);
    ASSERT_TRUE(model.canFetchMore(root));
    model.fetchMore(root);
    EXPECT_EQ(model.rowCount(root), JsonTreeModel::kListing + 1);
    EXPECT_FALSE(model.canFetchMore(root));

    const QModelIndex last = model.index(JsonTreeModel::kListing, 0, root);
    EXPECT_EQ(model.data(last).toString(), QStringLiteral("数组:%1").arg(JsonTreeModel::kListing));
    model.fetchMore(last);
    const QModelIndex member = model.index(0, 0, last);
    EXPECT_EQ(model.data(member).toString(), "x-y");
    model.fetchMore(member);
    model.fetchMore(model.index(0, 0, member));
    const QModelIndex deepest = model.index(0, 0, model.index(0, 0, member));
    EXPECT_EQ(model.data(deepest).toString(), "数组:1");
    EXPECT_FALSE(model.hasChildren(deepest));
    EXPECT_EQ(model.pathOf(deepest), QStringLiteral("JSON[%1]['x-y'][0]['数组:1']").arg(JsonTreeModel::kListing));
    EXPECT_EQ(model.parent(deepest).parent(), member);
    EXPECT_EQ(jsonValueText(document, model.pathOf(deepest)), "true");

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(JsonBrowser, ValueOfEveryNodeIsItsJsonIndented)
{
    JsonDocument document = browsed(QStringLiteral(
        R"({"x-y":{"z":1},"a b":[1,"xy",{"k":null}],"default":"d","名字":{"1st":-0,"s":"\"\\\u2028"},"e":[]})"));
    const QStringList lines = walked(document);
    ASSERT_EQ(lines.size(), 12);
    for (const QString& line : lines) {
        const QString path = line.section(QStringLiteral(" = "), 0, 0);
        const QString value = jsonValueText(document, path);
        EXPECT_FALSE(value.isEmpty()) << path.toStdString();
        // JSON.stringify writes -0 as 0; the browser shows it as the document writes it.
        QString stringified = BeautifyScript(document.Stringify(jsonExpressionTail(path)));
        if (path == kJsonRootText || path.startsWith(QStringLiteral("JSON.名字")))
            stringified.replace(QStringLiteral("\"1st\": 0"), QStringLiteral("\"1st\": -0"));
        if (path == QStringLiteral("JSON.名字['1st']"))
            stringified = QStringLiteral("-0");
        EXPECT_EQ(value, stringified) << path.toStdString();
    }
    EXPECT_EQ(jsonValueText(document, "JSON['a b'][1]"), "\"xy\"");
    EXPECT_EQ(jsonValueText(document, "JSON['x-y']"), "{\r\n    \"z\": 1\r\n}");
    EXPECT_EQ(jsonValueText(document, "JSON"),
              BeautifyScript(document.ToText()).replace(QStringLiteral("\"1st\": 0"), QStringLiteral("\"1st\": -0")));
    EXPECT_EQ(jsonValueText(document, "JSON.nothing"), QString());
    EXPECT_EQ(jsonValueText(document, "JSON.x-y"), QString()); // not a path the engine reads
}

// A number is shown as the document writes it, also where a double cannot hold it or the
// engine would write it otherwise, whichever way the document was parsed: at once, a piece
// at a time, or from UTF-8.
TEST(JsonBrowser, NumbersShowAsTheDocumentWritesThem)
{
    const struct {
        const char* text;
        const char* path;
        const char* shown; // formatted as BeautifyScript formats it
    } cases[] = {
        {R"({"id":12345678901234567891})", "JSON.id", "12345678901234567891"},
        {R"({"id":12345678901234567891})", "JSON", R"({"id":12345678901234567891})"},
        {R"([-9007199254740993])", "JSON[0]", "-9007199254740993"},
        {R"({"x":1E+400,"a":-5})", "JSON.x", "1E+400"},
        {R"({"x":1E+400,"a":-5})", "JSON.a", "-5"},
        {R"([-9007199254740993,1E+400,1.0,-0,0.0000001,1e2,100,0.5,-0.25,123456789012345678])", "JSON",
         "[-9007199254740993,1E+400,1.0,-0,0.0000001,1e2,100,0.5,-0.25,123456789012345678]"},
        // Integer-like names come first in the engine's order; each keeps its own number.
        {R"({"b":2.50,"2":2.0,"1":1.0,"a b":{"c":[3.0,{"d":4.0}]}})", "JSON",
         R"({"1":1.0,"2":2.0,"b":2.50,"a b":{"c":[3.0,{"d":4.0}]}})"},
        {R"({"b":2.50,"2":2.0,"1":1.0,"a b":{"c":[3.0,{"d":4.0}]}})", "JSON['2']", "2.0"},
        {R"({"b":2.50,"2":2.0,"1":1.0,"a b":{"c":[3.0,{"d":4.0}]}})", "JSON['a b'].c[1].d", "4.0"},
        // The last of two members of one name is the one shown.
        {R"({"a":1.0,"a":2,"b":1,"b":1.0})", "JSON", R"({"a":2,"b":1.0})"},
        {R"({"a":1.0,"a":[2]})", "JSON.a", "[2]"},
        {R"({"a":{"x":[1.0]},"b":0,"a":{"x":[1]}})", "JSON", R"({"a":{"x":[1]},"b":0})"},
        {R"([{"k":"\u0041","v":[1,{"w":-0.0}]},"s,[{",5E0])", "JSON", R"([{"k":"A","v":[1,{"w":-0.0}]},"s,[{",5E0])"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString expected = BeautifyScript(QString::fromUtf8(c.shown));
        JsonDocument whole = browsed(text);
        EXPECT_EQ(jsonValueText(whole, QString::fromUtf8(c.path)), expected) << c.text << " " << c.path;
        for (qsizetype pieceChars : {2, 5, 9}) {
            JsonDocument pieces;
            pieces.Init();
            QString parsed = text;
            ASSERT_TRUE(pieces
                            .parseText(
                                parsed, [](qint64, qint64) { return true; }, pieceChars)
                            .parsed)
                << c.text;
            EXPECT_EQ(jsonValueText(pieces, QString::fromUtf8(c.path)), expected) << c.text << " " << pieceChars;
            JsonDocument utf8;
            utf8.Init();
            ASSERT_TRUE(utf8.parseUtf8(
                                QByteArray(c.text), [](qint64, qint64) { return true; }, pieceChars)
                            .parsed);
            EXPECT_EQ(jsonValueText(utf8, QString::fromUtf8(c.path)), expected) << c.text << " " << pieceChars;
        }
    }
    // The value itself stays the engine's number.
    JsonDocument document = browsed(QStringLiteral(R"({"n":1.50})"));
    EXPECT_EQ(document.GetNumber(QStringLiteral("n")), 1.5);
    // "格式化" keeps every number's text.
    const QString numbers = QStringLiteral(R"({"a":-12345678901234567891,"b":[1E+400,-0.0,-5]})");
    EXPECT_EQ(formatJsonText(numbers, kJsonFormatMaxChars),
              QStringLiteral("{\r\n    \"a\": -12345678901234567891,\r\n    \"b\": [1E+400, -0.0, -5]\r\n}"));
}

TEST(JsonPath, LastStepSplitsOffWithItsKeyAsAScriptLiteral)
{
    const struct {
        const char* tail;
        bool split;
        const char* holder;
        const char* key;
    } cases[] = {
        {".a.b[12]", true, ".a.b", "12"},
        {".a['x-y']", true, ".a", "'x-y'"},
        {"['it\\'s'].名字", true, "['it\\'s']", "'名字'"},
        {"['a\\\\']", true, "", "'a\\\\'"},
        {"", false, "", ""},
        {".x-y", false, "", ""},
        {"[1", false, "", ""},
        {"['a']x", false, "", ""},
    };
    for (const auto& c : cases) {
        QString holder;
        QString key;
        EXPECT_EQ(jsonSplitLastStep(QString::fromUtf8(c.tail), &holder, &key), c.split) << c.tail;
        if (c.split) {
            EXPECT_EQ(holder, QString::fromUtf8(c.holder)) << c.tail;
            EXPECT_EQ(key, QString::fromUtf8(c.key)) << c.tail;
        }
    }
}

TEST(JsonBrowser, SampleValuesAreThoseOfStringify)
{
    JsonDocument document = browsed(jsonSampleDocument());
    const QStringList lines = walked(document);
    EXPECT_GT(lines.size(), 200);
    EXPECT_TRUE(lines.contains(QStringLiteral("JSON.results[9].tags[2] = 数组:2")));
    for (const QString& line : lines) {
        const QString path = line.section(QStringLiteral(" = "), 0, 0);
        EXPECT_EQ(jsonValueText(document, path), BeautifyScript(document.Stringify(jsonExpressionTail(path))));
    }
    // The sample is laid out as formatting lays it out.
    EXPECT_EQ(BeautifyScript(jsonSampleDocument()), jsonSampleDocument());
    // About ten kilobytes in the system code page.
    EXPECT_GT(AnsiBytes(jsonSampleDocument()).size(), 10000);
    EXPECT_LT(AnsiBytes(jsonSampleDocument()).size(), 12000);
}

TEST(JsonBrowser, AValueTooLongToShowShowsItsBeginning)
{
    const QString text = QStringLiteral("{\"long\":[\"") + QString(kJsonValueChars, u'x') + QStringLiteral("\",1]}");
    JsonDocument document = browsed(text);
    const QString value = jsonValueText(document, "JSON.long");
    EXPECT_TRUE(value.startsWith(QStringLiteral("[\"xxxx")));
    EXPECT_TRUE(value.endsWith(QStringLiteral("\r\n……（值的JSON文本更长，这里只显示开头的262144个字符）")));
    EXPECT_LT(value.size(), kJsonValueChars + 100);
    EXPECT_EQ(jsonValueText(document, "JSON.long[1]"), "1");
}

TEST(JsonBrowser, ParseErrorsSayWhereTheEngineStopped)
{
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"", "解析Json出错! 第1行第1列：文本意外结束"},
        {"123", "解析Json出错! 第1行第1列：顶层的值不是对象或数组"},
        {"  \"s\"", "解析Json出错! 第1行第3列：顶层的值不是对象或数组"},
        {"{'a':'x'}", "解析Json出错! 第1行第2列：意外的字符“'”"},
        {"[1,\r\n 2,,]", "解析Json出错! 第2行第4列：意外的字符“,”"},
        {"{\"a\":\"\t\"}", "解析Json出错! 第1行第7列：意外的字符U+0009"},
        {"[1", "解析Json出错! 第1行第3列：文本意外结束"},
        {"{\"名字\":\n [\"值\" 值]}", "解析Json出错! 第2行第7列：意外的字符“值”"},
        {"[\"\xF0\x9F\x98\x80\",\xF0\x9F\x98\x80]", "解析Json出错! 第1行第6列：意外的字符“\xF0\x9F\x98\x80”"},
    };
    for (const auto& c : cases) {
        JsonDocument document;
        document.Init();
        const JsonBrowserParse parsed = parseForBrowser(document, QString::fromUtf8(c.text));
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_EQ(parsed.errorLine, QString::fromUtf8(c.line)) << c.text;
        // The same text as UTF-8 bytes, as lanzhou-cli and a held text parse it.
        EXPECT_EQ(parseUtf8ForBrowser(document, QByteArrayView(c.text)).errorLine, QString::fromUtf8(c.line)) << c.text;
    }
}

TEST(JsonBrowser, DeepNestingIsRefusedWithoutACrash)
{
    for (const QString& text : {QString(100000, u'[') + QString(100000, u']'), QString(100000, u'[')}) {
        JsonDocument document;
        document.Init();
        const JsonBrowserParse parsed = parseForBrowser(document, text, [](qint64, qint64) { return true; });
        EXPECT_FALSE(parsed.ok);
        EXPECT_TRUE(parsed.errorLine.startsWith(kJsonParseErrorText));
    }
    JsonDocument document;
    document.Init();
    const QString deep = QString(100000, u'[') + QString(100000, u']');
    EXPECT_EQ(parseForBrowser(document, deep).errorLine, QStringLiteral("解析Json出错! 第1行第1001列：嵌套超过1000层"));
    const QByteArray deepBytes = deep.toUtf8();
    EXPECT_EQ(parseUtf8ForBrowser(document, deepBytes, [](qint64, qint64) { return true; }).errorLine,
              QStringLiteral("解析Json出错! 第1行第1001列：嵌套超过1000层"));
    // Repaired names do not hide the depth.
    const QString deepRepaired = QStringLiteral("{a:") + QString(1000, u'[') + QString(1000, u']') + u'}';
    EXPECT_EQ(parseForBrowser(document, deepRepaired).errorLine,
              QStringLiteral("解析Json出错! 第1行第1003列：嵌套超过1000层"));
    const QString allowed = QString(kJsonBrowserMaxDepth, u'[') + QString(kJsonBrowserMaxDepth, u']');
    EXPECT_TRUE(parseForBrowser(document, allowed).ok);
    EXPECT_EQ(walked(document).size(), kJsonBrowserMaxDepth - 1);
    EXPECT_FALSE(jsonValueText(document, "JSON").isEmpty());
}

TEST(JsonBrowser, FormattingThatWouldExplodeIsLeftUndone)
{
    bool formatted = true;
    const QString deep = QString(100000, u'[') + QString(100000, u']');
    EXPECT_EQ(formatJsonText(deep, kJsonFormatMaxChars, &formatted), deep);
    EXPECT_FALSE(formatted);
    EXPECT_EQ(formatJsonText("{\"a\":[1,2]}", kJsonFormatMaxChars, &formatted), BeautifyScript("{\"a\":[1,2]}"));
    EXPECT_TRUE(formatted);
    const QString sample = jsonSampleDocument();
    EXPECT_GE(jsonFormattedSizeBound(sample), BeautifyScript(sample).size());
    const QString compact = QStringLiteral(R"({"a":{"b":[1,{"c":[[{"d":"e,f{"}]]}]},"g":[]})");
    EXPECT_GE(jsonFormattedSizeBound(compact), BeautifyScript(compact).size());
}

} // namespace
