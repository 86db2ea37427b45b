/*
 * Tests the engine-free JSON parser and its tree against JsonDocument parsed through
 * parseForBrowser, so both must agree on node order, value text, refusals and error lines.
 * nativeLines and engineLines turn each tree into "depth name-or-index" lines that compare as
 * plain lists. The same file checks the path text written in each notation and read back,
 * JsonTreeModel opening strings that hold JSON as sub-trees with paths through each inner parse,
 * the script snippet built from such a path, and search over names and values.
 */
#include "json/json_browser.h"
#include "json/json_native.h"
#include "json/json_path.h"
#include "json/json_tree.h"
#include "json/json_tree_model.h"

#include <gtest/gtest.h>

namespace {

// Every node as "depth name-or-index", from the native tree in tree order.
QStringList nativeLines(const JsonNativeTree& tree)
{
    QStringList lines;
    walkJsonNative(tree, [&](const JsonNativeStep& step) {
        // Members show their name and elements the text jsonElementText gives for their index,
        // matching engineLines exactly.
        lines << QString::number(step.depth) + QLatin1Char(' ')
                     + (step.isMember ? tree.name(step.node) : jsonElementText(step.index));
        return true;
    });
    return lines;
}

QStringList engineLines(const QString& text)
{
    JsonDocument document;
    document.Init();
    // The engine side goes through parseForBrowser, so it gets the same repair and refusal rules
    // the browser uses.
    EXPECT_TRUE(parseForBrowser(document, text).ok);
    QStringList lines;
    JsonNodeKind root = JsonNodeKind::Leaf;
    EXPECT_TRUE(JsonTree(document).walk(&root, [&](const JsonWalkNode& node) {
        lines << QString::number(node.depth) + QLatin1Char(' ')
                     + (node.isMember ? node.name.toString() : jsonElementText(node.index));
    }));
    return lines;
}

// Reports the native error line when a parse is refused, yet still returns the result so the
// caller can look at it.
JsonNativeParse parsed(const QByteArray& text)
{
    JsonNativeParse result = parseJsonNative(text);
    EXPECT_TRUE(result.ok) << text.constData() << " " << result.errorLine.toStdString();
    return result;
}

TEST(JsonNative, TreeOrderIsTheEnginesForInOrder)
{
    // Names that are array indexes first, ascending; a name given twice keeps its first place
    // and its last value; escapes that spell the same name are the same name.
    const QByteArray texts[] = {
        R"({"b":1,"2":2,"a":3,"10":4,"b":[5,{"z":0}],"4294967295":6,"4294967294":7,"01":8,"-1":9,"\u0061":{"c":1}})",
        R"([{"x":1,"x":{"y":2}},[],{},"s",{"\u0032":1,"1":2}])",
        R"({"名字":{"嵌套":[null,true,false,-0.0,1E+400]},"":{"":""}})",
        // U+FEFF starting a name is a character of it (found by the fuzz target).
        "{\"\xEF\xBB\xBF"
        "0\":1,\"0\":2}",
    };
    // Each text must give identical lines from both parsers.
    for (const QByteArray& text : texts)
        EXPECT_EQ(nativeLines(*parsed(text).tree), engineLines(QString::fromUtf8(text))) << text.constData();
}

TEST(JsonNative, ValueTextKeepsNumbersAsWrittenAndStringsAsTheEngineWritesThem)
{
    const QByteArray text
        = R"({"n":[1.50,-0,12345678901234567891,1e400],"s":"\u00e9\/\ud800\u001F","k":{"2":1,"1":2}})";
    JsonDocument document;
    document.Init();
    ASSERT_TRUE(parseForBrowser(document, QString::fromUtf8(text)).ok);
    const JsonNativeParse native = parsed(text);
    // The native text of the whole root must equal what the engine writes for "JSON".
    EXPECT_EQ(jsonNativeNodeText(*native.tree, JsonNativeTree::kRoot, false), jsonValueText(document, "JSON"));
    std::vector<JsonPathStep> steps;
    ASSERT_TRUE(parseJsonPath(".n[0]", &steps));
    // Read by path, a single number keeps the form it was written in, "1.50" rather than a
    // shortened form.
    EXPECT_EQ(jsonNativeValueText(native.tree, steps), "1.50");
}

TEST(JsonPath, EachNotationQuotesWhatItsLanguageNeeds)
{
    const struct {
        const char* name;
        const char* e;
        const char* js;
        const char* jsonPath;
        const char* jq;
    } cases[] = {
        {"a", "JSON.a", "a", "$.a", ".a"},
        {"x-y", "JSON['x-y']", "['x-y']", "$['x-y']", ".[\"x-y\"]"},
        {"it's", "JSON['it\\'s']", "['it\\'s']", "$['it\\'s']", ".[\"it's\"]"},
        {"a\"b", "JSON['a\"b']", "['a\"b']", "$['a\"b']", ".[\"a\\\"b\"]"},
        {"back\\slash", "JSON['back\\\\slash']", "['back\\\\slash']", "$['back\\\\slash']", ".[\"back\\\\slash\"]"},
        {"$d", "JSON.$d", "$d", "$['$d']", ".[\"$d\"]"},
        {"1st", "JSON['1st']", "['1st']", "$['1st']", ".[\"1st\"]"},
        {"default", "JSON['default']", "['default']", "$.default", ".default"},
        {"名字", "JSON.名字", "名字", "$.名字", ".[\"名字\"]"},
        {"two\nlines", "JSON['two\\nlines']", "['two\\nlines']", "$['two\\nlines']", ".[\"two\\nlines\"]"},
        {"JSON", "JSON.JSON", "JSON", "$.JSON", ".JSON"},
    };
    for (const auto& c : cases) {
        const std::vector<JsonPathStep> steps {{false, 0, QString::fromUtf8(c.name)}, {true, 3, {}}};
        const char* expected[] = {c.e, c.js, c.jsonPath, c.jq};
        for (int n = 0; n < 4; ++n) {
            const JsonNotation notation = kJsonNotations[n];
            const QString path = jsonPathText(steps, notation);
            EXPECT_EQ(path, QString::fromUtf8(expected[n]) + "[3]") << c.name << " " << n;
            std::vector<JsonPathStep> read;
            EXPECT_TRUE(parseJsonPath(path, &read, nullptr, &notation)) << path.toStdString();
            EXPECT_EQ(read, steps) << path.toStdString();
        }
    }
    // With no steps each notation writes only its own root.
    EXPECT_EQ(jsonPathText({}, JsonNotation::E), "JSON");
    EXPECT_EQ(jsonPathText({}, JsonNotation::Js), "");
    EXPECT_EQ(jsonPathText({}, JsonNotation::JsonPath), "$");
    EXPECT_EQ(jsonPathText({}, JsonNotation::Jq), ".");
    EXPECT_EQ(jsonPathText({{true, 0, {}}}, JsonNotation::Jq), ".[0]");
    std::vector<JsonPathStep> read;
    // A bare name in brackets and an unclosed quote are both refused.
    EXPECT_FALSE(parseJsonPath("JSON[x]", &read));
    EXPECT_FALSE(parseJsonPath("JSON['open", &read));
}

TEST(JsonNative, CallsCommentsAndTrailingCommasAreSetAsideAndSaidSo)
{
    const struct {
        QByteArray text;
        // Each case gives the note of what was set aside, or nullptr where the text must be
        // refused just as the engine refuses it.
        const char* setAside; // nullptr: refused as before
        QStringList lines;
    } cases[] = {
        {"jQuery1124_99({\"a\":[1,2]});", "已略去：函数调用 jQuery1124_99(…)", {"1 a", "2 数组:0", "2 数组:1"}},
        {" window.cb ( [1] ) ", "已略去：函数调用 window.cb(…)", {"1 数组:0"}},
        {"/* c */ {\"a\":1, // x\n \"b\":[1,2,],}",
         "已略去：2 处注释、2 个多余的逗号",
         {"1 a", "1 b", "2 数组:0", "2 数组:1"}},
        {"cb({\"a\":1,});//end", "已略去：函数调用 cb(…)、1 处注释、1 个多余的逗号", {"1 a"}},
        {"{\"s\":\"// no comment, /* nor this */\",\"t\":\"a,]\"}", "", {"1 s", "1 t"}},
        {"[1,,]", nullptr, {}},
        {"cb({\"a\":1}", nullptr, {}},
        {"{\"a\":1}}", nullptr, {}},
        {"// only a comment", nullptr, {}},
        {"/* open {\"a\":1}", nullptr, {}},
    };
    for (const auto& c : cases) {
        const JsonNativeParse result = parseJsonNative(c.text);
        EXPECT_EQ(result.ok, c.setAside != nullptr) << c.text.constData();
        if (!result.ok) {
            // Refused as the engine refuses, saying where.
            EXPECT_EQ(result.errorLine, jsonRefusalLine(c.text)) << c.text.constData();
            EXPECT_TRUE(result.errorLine.startsWith(kJsonParseErrorText));
            continue;
        }
        EXPECT_EQ(result.setAside, QString::fromUtf8(c.setAside)) << c.text.constData();
        EXPECT_EQ(nativeLines(*result.tree), c.lines) << c.text.constData();
    }
    // Values keep their strings whole.
    const JsonNativeParse kept = parsed("cb({\"s\":\"//x, ]\"})");
    // With false, the node text is indented by four spaces with CRLF line ends, and the string
    // keeps its comment-like and bracket characters.
    EXPECT_EQ(jsonNativeNodeText(*kept.tree, JsonNativeTree::kRoot, false), "{\r\n    \"s\": \"//x, ]\"\r\n}");
}

TEST(JsonNative, StringsHoldingJsonOpenAsSubTreesWithPathsThroughTheirParse)
{
    const QByteArray text
        = R"({"s":"{\"a\":[1,{\"b\":\"{\\\"c\\\":2}\"}]}","blank":" [1] ","no":"[1,2","num":"123","str":"\"x\""})";
    const JsonNativeParse result = parsed(text);
    const JsonNativeTree& tree = *result.tree;
    const std::vector<JsonNativeTree::Node> top = tree.children(JsonNativeTree::kRoot);
    ASSERT_EQ(top.size(), 5u);
    // Only "s" and "blank" hold object or array text; "no" is unfinished, "num" and "str" hold a
    // number and a string, so they do not open.
    const bool opens[] = {true, true, false, false, false};
    for (size_t i = 0; i < top.size(); ++i)
        EXPECT_EQ(jsonInString(tree, top[i], true) != nullptr, opens[i]) << i;

    JsonTreeModel model;
    model.setTree(result.tree);
    const QModelIndex root = model.rootIndex();
    // The model fills children lazily, so fetchMore must run before index can reach them.
    model.fetchMore(root);
    const QModelIndex s = model.index(0, 0, root);
    EXPECT_TRUE(model.canOpenString(s));
    EXPECT_FALSE(model.canOpenString(model.index(2, 0, root)));
    ASSERT_TRUE(model.openString(s));
    // pathOf joins one path per parse with an arrow, each restarting at the notation's root inside
    // the opened string.
    EXPECT_EQ(model.pathOf(s), "JSON.s → JSON");
    const QModelIndex a = model.index(0, 0, s);
    model.fetchMore(a);
    const QModelIndex element = model.index(1, 0, a);
    model.fetchMore(element);
    const QModelIndex b = model.index(0, 0, element);
    ASSERT_TRUE(model.openString(b));
    model.fetchMore(b);
    const QModelIndex c = model.index(0, 0, b);
    EXPECT_EQ(model.data(c).toString(), "c");
    EXPECT_EQ(model.pathOf(c), "JSON.s → JSON.a[1].b → JSON.c");
    // In Jq each string step is followed by fromjson.
    EXPECT_EQ(model.pathOf(c, JsonNotation::Jq), ".s | fromjson | .a[1].b | fromjson | .c");
    EXPECT_EQ(model.valueText(c), "2");

    // The path of every notation reads the value again, and the snippet parses each string.
    for (const JsonNotation notation : kJsonNotations) {
        std::vector<JsonPathStep> steps;
        std::vector<size_t> parsedAt;
        // parsedAt records where each string is parsed, so jsonNativeValueText can follow the path
        // through both inner parses.
        ASSERT_TRUE(parseJsonPath(model.pathOf(c, notation), &steps, &parsedAt, &notation));
        EXPECT_EQ(jsonNativeValueText(result.tree, steps, parsedAt), "2");
    }
    EXPECT_EQ(
        jsonPathSnippet(model.pathOf(c)),
        QStringLiteral(".版本 2\r\n\r\n.局部变量 json, _JSON\r\n.局部变量 json2, _JSON\r\n.局部变量 json3, _JSON\r\n"
                       ".局部变量 变体, 变体型\r\n\r\njson.Init (真)\r\njson.Parse (#常量1)\r\n"
                       "json2.Init (真)\r\njson2.Parse (json.EvaString (\".s\").取文本 ())\r\n"
                       "json3.Init (真)\r\njson3.Parse (json2.EvaString (\".a[1].b\").取文本 ())\r\n"
                       "变体 ＝ json3.EvaString (\".c\")\r\n"));

    // The switch opens them all as they are listed, and a search goes through them.
    model.setTree(result.tree, true);
    // With true the search also looks inside strings holding JSON; with false, below, only the
    // string "s" matches, since "b" and "c" are not nodes of the outer tree.
    const std::vector<JsonNativeHit> hits = searchJsonNativeAll(tree, "c", true);
    ASSERT_EQ(hits.size(), 3u); // the strings "s" and "b", which hold the text, and "c" in "b"
    EXPECT_EQ(model.pathOf(model.indexOfHit(hits[1])), "JSON.s → JSON.a[1].b → JSON"); // opened: its JSON
    EXPECT_EQ(model.pathOf(model.indexOfHit(hits[2])), "JSON.s → JSON.a[1].b → JSON.c");
    EXPECT_EQ(searchJsonNativeAll(tree, "c", false).size(), 1u);
    model.fetchMore(model.rootIndex());
    // The second argument to setTree opened "blank" without filling it, so it has children but no
    // rows yet, while "no" cannot open.
    EXPECT_EQ(model.rowCount(model.index(1, 0, model.rootIndex())), 0);
    EXPECT_TRUE(model.hasChildren(model.index(1, 0, model.rootIndex())));
    EXPECT_FALSE(model.hasChildren(model.index(2, 0, model.rootIndex())));
}

TEST(JsonNative, SearchFindsNamesAndValuesInTreeOrderIgnoringTheCaseOfLatinLetters)
{
    const JsonNativeParse result
        = parsed(R"({"b":{"Name":"x"},"2":"NAME","a":["na\u006De",12.50,"ÉCOLE"],"名字":"名字的值"})");
    const JsonNativeTree& tree = *result.tree;
    const auto paths = [&](const QString& text) {
        QStringList out;
        std::vector<JsonNativeLevel> levels;
        // Each hit's ancestry is turned into steps and written as an E path, so hits compare as
        // plain paths.
        for (const JsonNativeTree::Node hit : searchJsonNative(tree, text)) {
            EXPECT_TRUE(jsonNativeAncestry(tree, hit, &levels));
            out << jsonPathText(jsonNativeSteps(tree, levels), JsonNotation::E);
        }
        return out;
    };
    EXPECT_EQ(paths("name"), (QStringList {"JSON['2']", "JSON.b.Name", "JSON.a[0]"}));
    // Numbers match by their written text: "12.50" contains "2.5".
    EXPECT_EQ(paths("2.5"), (QStringList {"JSON.a[1]"}));
    EXPECT_EQ(paths("école"), (QStringList {"JSON.a[2]"}));
    EXPECT_EQ(paths("名字"), (QStringList {"JSON.名字"}));
    EXPECT_TRUE(paths("nothing").isEmpty());
    // Stopped at once, it gives what it found so far.
    EXPECT_TRUE(searchJsonNative(tree, "name", [] { return false; }).size() <= 3);
}

TEST(JsonNative, RefusesWhatThePageRefusedAndSaysWhere)
{
    // Each text, including arrays nested 1001 deep, must be accepted or refused exactly as
    // parseForBrowser decides, with the same error line.
    const QByteArray texts[] = {"",
                                "123",
                                "{\"a\":1,\n \"b\" 2}",
                                "[\"\t\"]",
                                "[01]",
                                "[1.]",
                                "{\"a\":tru}",
                                "[\"\\x41\"]",
                                QByteArray(1001, '[') + QByteArray(1001, ']')};
    for (const QByteArray& text : texts) {
        const JsonNativeParse result = parseJsonNative(text);
        JsonDocument document;
        document.Init();
        const JsonBrowserParse engine = parseForBrowser(document, QString::fromUtf8(text));
        EXPECT_EQ(result.ok, engine.ok) << text.left(40).constData();
        EXPECT_EQ(result.errorLine, engine.errorLine) << text.left(40).constData();
    }
    // The repair the engine's document makes is made here too.
    EXPECT_EQ(nativeLines(*parsed("[{a: 1, 'b': 2}]").tree), (QStringList {"1 数组:0", "2 a", "2 b"}));
}

} // namespace
