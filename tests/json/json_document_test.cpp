/*
 * Tests JsonDocument, which holds a parsed JSON value in a script engine and reads, writes and
 * serializes it through member expressions such as ".o" or "inner[1].x". Documents are built by
 * Init then Parse, and a text that fails as written is rewritten by a repair pass and tried again.
 * The tests cover when Parse succeeds and what it keeps on failure, the repair rules, key order,
 * sub-documents with their own engine, copies that share one engine, the typed setters, getters
 * and pushes, calls made with no engine, and piecewise parsing through parseText and parseUtf8
 * with a progress callback.
 */
#include "json/json_document.h"

#include "script/variant.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

// Parse takes the text by non-const reference and may rewrite it when it repairs it, so a copy is
// parsed and the caller's text stays as given; ok receives Parse's result only when a pointer is
// passed.
JsonDocument parsed(const QString& text, bool* ok = nullptr)
{
    JsonDocument document;
    document.Init();
    QString copy = text;
    const bool result = document.Parse(copy);
    if (ok)
        *ok = result;
    return document;
}

// Collects the names GetAllKeys writes, so key order can be compared as one list.
QStringList keysOf(const JsonDocument& document)
{
    QStringList keys;
    document.GetAllKeys(keys);
    return keys;
}

TEST(JsonDocument, ParseGivesObjectsAndArraysAndKeepsWhatParsedLast)
{
    bool ok = false;
    JsonDocument object = parsed(QStringLiteral("{\"a\":1}"), &ok);
    EXPECT_TRUE(ok);
    // Length counts elements, so an object gives 0 here while the array below gives 2.
    EXPECT_EQ(object.Length(), 0);
    EXPECT_EQ(keysOf(object), QStringList {"a"});
    EXPECT_EQ(object.GetNumber("a"), 1);
    EXPECT_EQ(object.ToText(), "{\"a\":1}");

    JsonDocument array = parsed(QStringLiteral("[1,2]"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(array.Length(), 2);
    EXPECT_EQ(array.GetItemNumber(1), 2);
    // RemoveAt gives the length left after removal: two elements less one gives 1, just as five
    // less two gives 3 in the push test.
    EXPECT_EQ(array.RemoveAt(0), 1);
    EXPECT_EQ(array.ToText(), "[2]");

    // A number parses but is no object: false, yet the value is kept.
    JsonDocument number = parsed(QStringLiteral("123"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(number.EvaString(QString()).kind(), VariantKind::Number);
    EXPECT_EQ(number.EvaString(QString()).toNumber(), 123);

    // A text that does not parse leaves the last value.
    QString broken = QStringLiteral("[1,");
    EXPECT_FALSE(object.Parse(broken));
    EXPECT_EQ(object.ToText(), "{\"a\":1}");

    // A default-constructed document has no engine; Parse with no text creates one holding an
    // empty object, while an explicitly empty QString fails.
    JsonDocument empty;
    EXPECT_TRUE(empty.Parse()); // no engine yet: Parse makes one
    EXPECT_EQ(empty.ToText(), "{}");
    QString nothing;
    EXPECT_FALSE(empty.Parse(nothing));
}

TEST(JsonDocument, OnlyATextThatFailsIsRepairedOrLosesItsBackslashX)
{
    // Each case gives the text as passed in, whether Parse succeeds, and what the same QString
    // holds afterwards, because repair edits the caller's text in place.
    const struct {
        const char* text;
        bool parses;
        const char* after; // the text once Parse returns
    } cases[] = {
        {R"({"p":"C:\\xfiles","q":"\\x41"})", true, R"({"p":"C:\\xfiles","q":"\\x41"})"}, // valid: untouched
        {R"({"a":"\x41"})", true, R"({"a":"41"})"},
        {"{a:1}", true, R"({"a":1})"},
        {"{a: 1, b: 2}", true, R"({"a": 1, "b": 2})"},
        {"{'a':1}", true, R"({"a":1})"},
        {"{'a':'x'}", false, R"({"a":'x'})"},
        {"[1,,]", false, "[1,,]"},
        {"[1, a]", false, "[1, a]"},
    };
    // Each case gets a fresh document, so no earlier value can be mistaken for this case's result.
    for (const auto& c : cases) {
        JsonDocument document;
        document.Init();
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(document.Parse(text), c.parses) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.after)) << c.text;
    }
    JsonDocument document = parsed(QStringLiteral(R"({"p":"C:\\xfiles","a":"\x41"})"));
    // The whole text failed once, so every \x went: "\\xfiles" became "\\files", a form feed.
    EXPECT_EQ(document.GetText("p"), QStringLiteral("C:") + QChar(0x0C) + QStringLiteral("iles"));
    // Kept next to each other to show that the \x removal depends on whether the whole text
    // failed, not on the member.
    EXPECT_EQ(parsed(QStringLiteral(R"({"a":"\x41"})")).GetText("a"), "41");
    EXPECT_EQ(parsed(QStringLiteral(R"({"p":"C:\\xfiles"})")).GetText("p"), "C:\\xfiles");
}

TEST(JsonDocument, RepairQuotesMemberNamesOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"{a:1,b:2}", R"({"a":1,"b":2})"},
        {"{ a : 1 ,\r\n\tb:2}", R"({ "a" : 1 ,)"
                                "\r\n\t"
                                R"("b":2})"},
        {"{'a':1}", R"({"a":1})"},
        {R"({'it\'s':1,'a"b':2})", R"({"it's":1,"a\"b":2})"},
        {"{'a':'x'}", R"({"a":'x'})"},
        {"[1,,]", "[1,,]"},
        {"[1, a]", "[1, a]"},
        {R"({u:"http://x",v:'a,b:c'})", R"({"u":"http://x","v":'a,b:c'})"},
        {R"({"x":"{y:1}"})", R"({"x":"{y:1}"})"},
        {"{名字:1,$a_1:true,1st:[{k:null}]}", R"({"名字":1,"$a_1":true,"1st":[{"k":null}]})"},
        {"{a", "{a"},
        {"{'unclosed", "{'unclosed"},
        {"", ""},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.in);
        JsonDocument::Repair(text);
        EXPECT_EQ(text, QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(JsonDocument, GetAllValuesKeepsEveryValueAndNamesStayWhole)
{
    // The values cover zero, false, null and an empty string, so any filter that dropped falsy
    // values would give fewer than 6.
    JsonDocument document = parsed(QStringLiteral(R"({"a":0,"b":1,"c":"","d":false,"e":null,"a|b":"x|y"})"));
    QStringList values;
    EXPECT_EQ(document.GetAllValues(values), 6);
    // GetAllValues gives its count and each value as text, an empty string as "" and null as
    // "null"; the name "a|b" and the value "x|y" come back whole.
    EXPECT_EQ(values, (QStringList {"0", "1", "", "false", "null", "x|y"}));
    EXPECT_EQ(keysOf(document), (QStringList {"a", "b", "c", "d", "e", "a|b"}));
    // For-in order: integer-like names first, ascending; a repeated name once, last value.
    JsonDocument ordered = parsed(QStringLiteral(R"({"b":1,"2":2,"a":3,"1":4,"b":5})"));
    // "b" holds the first place among non-integer names yet reads 5, its last value.
    EXPECT_EQ(keysOf(ordered), (QStringList {"1", "2", "b", "a"}));
    EXPECT_EQ(ordered.GetNumber("b"), 5);
}

TEST(JsonDocument, SubDocumentsOfEveryKindHaveTheirOwnEngine)
{
    // One member of each JSON kind, plus an empty object, so GetObject is checked on every kind.
    JsonDocument document
        = parsed(QStringLiteral(R"({"o":{"k":1},"a":[1,2,3],"s":"xyz","n":42,"b":true,"z":null,"e":{}})"));
    JsonDocument o = document.GetObject("o");
    EXPECT_EQ(o.ToText(), "{\"k\":1}");
    JsonDocument a = document.GetObject("a");
    EXPECT_EQ(a.Length(), 3);
    EXPECT_EQ(a.GetItemObject(2).EvaString(QString()).toNumber(), 3);
    JsonDocument s = document.GetObject("s");
    // GetObject wraps any member, not only objects: a string member gives a document whose Length
    // is its character count, 3 for "xyz".
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s.EvaString(QString()).toText(), "xyz");
    EXPECT_EQ(document.GetObject("n").EvaString(QString()).toNumber(), 42);
    EXPECT_EQ(document.GetObject("b").EvaString(QString()).kind(), VariantKind::Boolean);
    // A null member reports the kind Other rather than a kind of its own.
    EXPECT_EQ(document.GetObject("z").EvaString(QString()).kind(), VariantKind::Other);
    EXPECT_EQ(document.GetObject("e").ToText(), "{}");
    // A missing member, or an item index asked of an object, gives an empty object document.
    EXPECT_EQ(document.GetObject("missing").ToText(), "{}");
    EXPECT_EQ(document.GetItemObject(0).ToText(), "{}");

    // Changing a sub-document leaves the parent alone.
    o.SetNumber("k", 2);
    EXPECT_EQ(o.ToText(), "{\"k\":2}");
    // Stringify reads the parent through a path, so it shows the parent's own copy still holding
    // 1.
    EXPECT_EQ(document.Stringify(".o"), "{\"k\":1}");
}

TEST(JsonDocument, CopiesAndAttachedEnginesShareTheValue)
{
    // Copy construction and assignment share the engine: a write through b and a delete through c
    // both show up in a.
    JsonDocument a = parsed(QStringLiteral("{}"));
    JsonDocument b = a;
    b.SetText("k", "v");
    EXPECT_EQ(a.GetText("k"), "v");
    JsonDocument c;
    c = a;
    c.Delete("k");
    EXPECT_FALSE(a.Exists("k"));

    // The document's value lives in the script variable Lobj, as the statement run here and the
    // later Eval of Lobj.a show; AttachEngine points a at that host.
    ScriptHost host;
    host.SetLanguage(QStringLiteral("JScript"));
    host.ExecuteStatement(QStringLiteral("var Lobj = {a: 5};"));
    a.AttachEngine(host);
    EXPECT_EQ(a.GetNumber("a"), 5);
    EXPECT_FALSE(b.Exists("a")); // b keeps the engine a had before
    JsonDocument d;
    // d takes a's engine, so a number set through d changes Lobj in the host itself.
    d.AttachEngine(*a.engine());
    d.SetNumber("a", 6);
    EXPECT_EQ(host.Eval(QStringLiteral("Lobj.a")).toNumber(), 6);
}

TEST(JsonDocument, KeysAndTextsOfAnyCharacterAreStoredAndReadUnchanged)
{
    JsonDocument document = parsed(QStringLiteral("{}"));
    // The name holds quotes, a backslash, CR LF, U+2028 and a bracket, any of which would break a
    // path or script text built without escaping.
    const QString awkward = QStringLiteral("a'b\"c\\d\r\ne\u2028f]g");
    EXPECT_TRUE(document.SetText(awkward, awkward));
    EXPECT_EQ(document.GetText(awkward), awkward);
    EXPECT_TRUE(document.SetText("empty", QString()));
    // An empty text still exists as a member and reports kind 2, the same code a text member gets
    // in the kinds table below.
    EXPECT_EQ(document.TypeOf("empty"), 2);
    QStringList keys;
    document.GetAllKeys(keys);
    EXPECT_EQ(keys, (QStringList {awkward, "empty"}));
    document.Delete(awkward);
    EXPECT_EQ(document.ToText(), "{\"empty\":\"\"}");
}

TEST(JsonDocument, SettersAndGettersOfEachKind)
{
    JsonDocument document = parsed(QStringLiteral("{}"));
    EXPECT_TRUE(document.SetNumber("n", 0.1 + 0.2));
    EXPECT_EQ(document.GetNumber("n"), 0.1 + 0.2); // every digit survives the trip through text
    // This value is beyond a double's exact integer range; Stringify of ".big" below shows it as
    // 1234567890123456800.
    EXPECT_TRUE(document.SetNumber("big", 1234567890123456789.0));
    EXPECT_TRUE(document.SetBool("f", false));
    EXPECT_FALSE(document.GetBool("f"));
    const double date = 45000.5; // 2023-03-15 12:00:00
    EXPECT_TRUE(document.SetDate("d", date));
    EXPECT_DOUBLE_EQ(document.GetDate("d"), date);
    EXPECT_TRUE(document.SetBytes("bytes", QByteArray("\x00\x01\xff", 3)));
    // SetBytes stores the bytes as uppercase hex text, two digits per byte, and GetBytes decodes
    // that text back.
    EXPECT_EQ(document.GetText("bytes"), "0001FF");
    EXPECT_EQ(document.GetBytes("bytes"), QByteArray("\x00\x01\xff", 3));
    JsonDocument inner = parsed(QStringLiteral("[1,{\"x\":null}]"));
    EXPECT_TRUE(document.SetObject("inner", inner));
    EXPECT_EQ(document.Stringify(".inner"), "[1,{\"x\":null}]");
    EXPECT_EQ(document.Stringify(".big"), "1234567890123456800");

    // A document that gives no JSON stores nothing, not the previous object.
    EXPECT_FALSE(document.SetObject("stale", JsonDocument()));
    EXPECT_FALSE(document.Exists("stale"));

    // TypeOf codes as the code shows: 5 for the array "inner", 1 number, 2 text, 3 boolean, 255
    // null, and 0 for a missing member or an invalid expression.
    const struct {
        const char* member;
        int kind;
    } kinds[] = {{"inner", 5}, {"n", 1}, {"bytes", 2}, {"f", 3}, {"missing", 0}, {"inner[1].x", 255}, {"in valid", 0}};
    document.SetText("nothing", QString());
    for (const auto& k : kinds)
        EXPECT_EQ(document.TypeOf(k.member), k.kind) << k.member;
    // ApplyExpression replaces the document's value with the member it names; a malformed
    // expression such as "[" returns false.
    EXPECT_TRUE(document.ApplyExpression(".inner"));
    EXPECT_EQ(document.ToText(), "[1,{\"x\":null}]");
    EXPECT_FALSE(document.ApplyExpression("["));
}

TEST(JsonDocument, PushesAppendToAnArray)
{
    JsonDocument document = parsed(QStringLiteral("[]"));
    // Each push gives the new length; the text holds a quote and a backslash, which ToText must
    // escape.
    EXPECT_EQ(document.PushText(QStringLiteral("t\"\\")), 1);
    EXPECT_EQ(document.PushNumber(-0.5), 2);
    EXPECT_EQ(document.PushBool(true), 3);
    EXPECT_EQ(document.PushDate(45000.0), 4);
    EXPECT_EQ(document.PushObject(parsed(QStringLiteral("{\"k\":[]}"))), 5);
    // PushDate stores the date as a text, as ToText shows, and GetItemDate reads it back to the
    // same serial value.
    EXPECT_EQ(document.ToText(), "[\"t\\\"\\\\\",-0.5,true,\"2023/3/15\",{\"k\":[]}]");
    EXPECT_EQ(document.GetItemText(0), "t\"\\");
    EXPECT_TRUE(document.GetItemBool(2));
    EXPECT_DOUBLE_EQ(document.GetItemDate(3), 45000.0);
    // Removes two elements from index 1, the number and the boolean.
    EXPECT_EQ(document.RemoveAt(1, 2), 3);
    EXPECT_EQ(document.Length(), 3);
}

TEST(JsonDocument, OperationsWithoutAnEngineGiveEmptyResults)
{
    JsonDocument document;
    QStringList keys {"stale"};
    // The list is cleared even when there is no engine, so the stale entry does not survive.
    EXPECT_EQ(document.GetAllKeys(keys), 0);
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(document.ToText(), QString());
    EXPECT_EQ(document.Length(), 0);
    EXPECT_FALSE(document.SetText("k", "v"));
    EXPECT_TRUE(document.EvaString(".a").isEmpty());
}

// A document whose big arrays and objects fall into many pieces, with what JSON.parse does
// to repeated names, "__proto__" and integer-like names.
QString piecesDocument()
{
    QString text = QStringLiteral("{\"dup\":1,\"__proto__\":{\"p\":1},\"9\":\"nine\",\"list\":[");
    // A fixed seed gives the same document on every run.
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i) {
        if (i)
            text += QLatin1Char(',');
        switch (random.bounded(5)) {
        case 0:
            text += QString::number(random.bounded(100000));
            break;
        case 1:
            // Strings hold an escaped quote and the characters ] and }, so a piece boundary must
            // not treat them as structure.
            text += QStringLiteral("\"s\\u00e9%1\\\"]}\"").arg(i);
            break;
        case 2:
            // Names repeated inside an element check that the last value wins inside the list as
            // well as at the top.
            text += QStringLiteral("{\"a\":[%1,{\"b\":null}],\"dup\":%1,\"dup\":\"x\"}").arg(i);
            break;
        case 3:
            text += QStringLiteral("[[], {}, [[[true]]]]");
            break;
        default:
            text += QStringLiteral(" \r\n\t-1.5e-3 ");
            break;
        }
    }
    // A top-level "dup" object here makes the last value of "dup" an object, and "2" adds a second
    // integer-like name.
    text += QStringLiteral("],\"2\":[],\"dup\":{\"last\":true}}");
    return text;
}

TEST(JsonDocument, AParseInPiecesGivesWhatOneParseGives)
{
    const QString text = piecesDocument();
    JsonDocument whole = parsed(text);
    int calls = 0;
    // Piece sizes range from one character to more than the list's element count, so boundaries
    // fall at every kind of position.
    for (qsizetype piece : {1, 7, 100, 5000}) {
        JsonDocument document;
        document.Init();
        QString copy = text;
        const JsonParseReport report = document.parseText(
            copy,
            [&](qint64 done, qint64 total) {
                // The callback must never report more done than the total; returning true lets the
                // parse go on.
                EXPECT_LE(done, total);
                ++calls;
                return true;
            },
            piece);
        EXPECT_TRUE(report.parsed) << piece;
        // The deepest value is true inside [[[true]]] in a case-3 element: object 1, list 2,
        // element 3, then three more arrays, giving 6.
        EXPECT_EQ(report.depth, 6);
        EXPECT_EQ(document.ToText(), whole.ToText()) << piece;
        EXPECT_EQ(keysOf(document), keysOf(whole));
        // A valid text is not rewritten by the piecewise parse.
        EXPECT_EQ(copy, text);
        JsonDocument fromBytes;
        EXPECT_TRUE(fromBytes
                        .parseUtf8(
                            text.toUtf8(), [](qint64, qint64) { return true; }, piece)
                        .parsed);
        EXPECT_EQ(fromBytes.ToText(), whole.ToText()) << piece;
    }
    JsonDocument marked;
    // A UTF-8 byte order mark before the JSON is skipped, both in one parse and when split into
    // two-byte pieces.
    EXPECT_TRUE(marked.parseUtf8("\xEF\xBB\xBF[1]").parsed);
    EXPECT_TRUE(marked
                    .parseUtf8(
                        "\xEF\xBB\xBF[1, 2]", [](qint64, qint64) { return true; }, 2)
                    .parsed);
    EXPECT_EQ(marked.ToText(), "[1,2]");
    // Piecewise parsing of bytes also falls back to the repair pass, quoting the bare name.
    EXPECT_TRUE(marked
                    .parseUtf8(
                        "{a:1}", [](qint64, qint64) { return true; }, 2)
                    .parsed); // repaired
    EXPECT_GT(calls, 0);
    // Integer-like names come first, ascending, then "dup" at its first place, "__proto__" kept as
    // an ordinary member, and "list".
    EXPECT_EQ(keysOf(whole), (QStringList {"2", "9", "dup", "__proto__", "list"}));
    EXPECT_EQ(whole.Stringify(".__proto__"), "{\"p\":1}");
}

TEST(JsonDocument, AStoppedOrFailedParseInPiecesLeavesTheValue)
{
    JsonDocument document = parsed(QStringLiteral("{\"kept\":true}"));
    QString text = piecesDocument();
    int calls = 0;
    // The callback returns false on its third call, so the parse stops, and the report says
    // stopped rather than parsed.
    const JsonParseReport stopped = document.parseText(
        text, [&](qint64, qint64) { return ++calls < 3; }, 100);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.parsed);
    // A stopped parse leaves the value from before.
    EXPECT_EQ(document.ToText(), "{\"kept\":true}");

    // Broken at the end: the check finds it before anything reaches the engine; the repair
    // pass then fixes the bare name.
    QString broken = text;
    broken.chop(1);
    broken += QStringLiteral(",tail:1}");
    const JsonParseReport repaired = document.parseText(
        broken, [](qint64, qint64) { return true; }, 100);
    EXPECT_TRUE(repaired.parsed);
    EXPECT_TRUE(broken.endsWith(QStringLiteral(",\"tail\":1}")));
    EXPECT_EQ(document.GetNumber("tail"), 1);

    QString hopeless = text;
    // Chopping two characters drops the closing "}}", leaving an unclosed object that repair
    // cannot mend, so the earlier value, with tail 1, stays.
    hopeless.chop(2);
    const JsonParseReport failed = document.parseText(
        hopeless, [](qint64, qint64) { return true; }, 100);
    EXPECT_FALSE(failed.parsed);
    EXPECT_EQ(document.GetNumber("tail"), 1);
}

TEST(JsonDocument, DeepNestingParsesOrFailsWithoutACrash)
{
    // 100000 nested arrays parse as one array holding one element.
    const QString deep = QString(100000, u'[') + QString(100000, u']');
    bool ok = false;
    JsonDocument document = parsed(deep, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(document.Length(), 1);
    EXPECT_EQ(document.Stringify(QString()), QString()); // too deep for JSON.stringify: empty
    // The same depth left unclosed fails.
    JsonDocument open = parsed(QString(100000, u'['), &ok);
    EXPECT_FALSE(ok);
    QString inPieces = deep;
    // Pieces of 190000 characters split the text inside its run of closing brackets.
    EXPECT_TRUE(document
                    .parseText(
                        inPieces, [](qint64, qint64) { return true; }, 190000)
                    .parsed);
    EXPECT_EQ(document.Length(), 1);
}

} // namespace
