/*
 * Checks checkJsonSyntax against a table of texts, each with the expected problem and the UTF-16
 * offset where the grammar breaks. The host's own JSON.parse must accept exactly the texts the
 * checker calls ok. Further tests cover the nesting depth, the spans kept for long containers,
 * line and column places, stopping through the progress callback, and where jsonValueEnd finds
 * each kind of value ending.
 */
#include "json/json_syntax.h"

#include "script/script_host.h"

#include <gtest/gtest.h>

namespace {

// Whether the engine's own JSON.parse takes the text.
bool engineAccepts(ScriptHost& host, const QString& text)
{
    // Defined again on each call, so any host can be passed; the catch turns the error JSON.parse
    // throws on bad text into false.
    host.ExecuteStatement(
        QStringLiteral("function accepts(t) { try { JSON.parse(t); return true; } catch (e) { return false; } }"));
    return host.Run(QStringLiteral("accepts"), {Variant(text)}).toBoolean();
}

TEST(JsonSyntax, FindsWhereTheGrammarBreaksAndAgreesWithTheEngine)
{
    using P = JsonSyntaxProblem;
    // The offset is the index of the first character that breaks the grammar, or the text's length
    // when it ends too soon, as with "[nul" at 4; in {"a":1 "b":2} index 7 is the quote of "b"
    // where a comma or } must come.
    const struct {
        const char* text;
        P problem;
        qsizetype offset;
    } cases[] = {
        {"{\"a\":[1,-0.5e+3,true,false,null,\"\\u00e9\\n\"]}", P::None, 0},
        {" \t\r\n[] \n", P::None, 0},
        {"\"just a string\"", P::None, 0},
        {"-0", P::None, 0},
        {"", P::UnexpectedEnd, 0},
        {"   ", P::UnexpectedEnd, 3},
        {"[1,]", P::UnexpectedCharacter, 3},
        {"[1,,2]", P::UnexpectedCharacter, 3},
        {"{\"a\":1 \"b\":2}", P::UnexpectedCharacter, 7},
        {"{'a':1}", P::UnexpectedCharacter, 1},
        {"{a:1}", P::UnexpectedCharacter, 1},
        {"[01]", P::UnexpectedCharacter, 2},
        {"[1.]", P::UnexpectedCharacter, 3},
        {"[1e]", P::UnexpectedCharacter, 3},
        {"[-]", P::UnexpectedCharacter, 2},
        {"[tru]", P::UnexpectedCharacter, 4},
        {"[nul", P::UnexpectedEnd, 4},
        {"\"\\x41\"", P::UnexpectedCharacter, 2},
        {"\"\\u12G4\"", P::UnexpectedCharacter, 5},
        {"\"tab\there\"", P::UnexpectedCharacter, 4},
        {"\"open", P::UnexpectedEnd, 5},
        {"[1] [2]", P::UnexpectedCharacter, 4},
        {"{\"a\" 1}", P::UnexpectedCharacter, 5},
        {"{\"a\":}", P::UnexpectedCharacter, 5},
        {"[1}", P::UnexpectedCharacter, 2},
        {"[1]\xc2\xa0", P::UnexpectedCharacter, 3}, // nor is a no-break space
    };
    ScriptHost host;
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const JsonSyntaxResult result = checkJsonSyntax(text);
        EXPECT_EQ(result.problem, c.problem) << c.text;
        if (c.problem != P::None) {
            EXPECT_EQ(result.offset, c.offset) << c.text;
        }
        // The engine must decide each text as the checker does, so no case can be called valid
        // when JSON.parse rejects it, nor the other way round.
        EXPECT_EQ(engineAccepts(host, text), result.ok()) << c.text;
        // The UTF-8 byte overload must find the same problem; only the problem is compared.
        EXPECT_EQ(checkJsonSyntax(QByteArrayView(c.text)).problem, c.problem) << c.text;
    }
    // A byte-order mark is no blank.
    const QString marked = QChar(0xFEFF) + QStringLiteral("[]");
    EXPECT_EQ(checkJsonSyntax(marked).problem, P::UnexpectedCharacter);
    EXPECT_FALSE(engineAccepts(host, marked));
    // A lone surrogate is a character like any other inside a string.
    const QString lone = QStringLiteral("[\"") + QChar(0xD800) + QStringLiteral("\"]");
    EXPECT_TRUE(checkJsonSyntax(lone).ok());
    EXPECT_TRUE(engineAccepts(host, lone));
}

TEST(JsonSyntax, DepthSpansAndPlaces)
{
    JsonSyntaxOptions options;
    options.spanMinimum = 5;
    const QString text = QStringLiteral("{\"a\":[[1],[2,3]],\"b\":[]}");
    JsonSyntaxResult result = checkJsonSyntax(text, options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.depth, 3);
    // The end is inclusive, so the object spans 0 to 23; [2,3] covers 10 to 14, five characters,
    // which meets spanMinimum 5, while [1] has three and [] two.
    ASSERT_EQ(result.spans.size(), 3u); // the object, "a" and [2,3]; [1] and [] are short
    EXPECT_EQ(result.spans[0].begin, 0);
    EXPECT_EQ(result.spans[0].end, text.size() - 1);
    EXPECT_EQ(result.spans[1].begin, 5);
    EXPECT_EQ(result.spans[2].begin, 10);

    const QString deep = QString(100000, u'[') + QString(100000, u']');
    // A hundred thousand nested arrays must still be checked and counted to their full depth.
    EXPECT_EQ(checkJsonSyntax(deep).depth, 100000);

    const QString lines = QStringLiteral("{\r\n\"名\":\n\r  x}");
    const JsonTextPlace place = jsonTextPlace(lines, lines.indexOf(u'x'));
    EXPECT_EQ(place.line, 4);
    EXPECT_EQ(place.column, 3);
    const QString astral = QStringLiteral("\"\U0001F600\"?");
    // The emoji is two UTF-16 units but one column: quote 1, emoji 2, quote 3, ? 4.
    EXPECT_EQ(jsonTextPlace(astral, astral.size() - 1).column, 4);
}

TEST(JsonSyntax, StopsWhenAsked)
{
    const QString big = QStringLiteral("[") + QStringLiteral("1,").repeated(400000) + QStringLiteral("1]");
    JsonSyntaxOptions options;
    int calls = 0;
    options.progress = [&](qsizetype done) {
        EXPECT_LE(done, big.size());
        // The first call returns true and the second false; checking must stop there without
        // calling again, so calls ends at 2.
        return ++calls < 2;
    };
    const JsonSyntaxResult result = checkJsonSyntax(big, options);
    EXPECT_EQ(result.problem, JsonSyntaxProblem::Stopped);
    EXPECT_EQ(calls, 2);
}

TEST(JsonSyntax, ValueEndFindsTheEndOfEachKind)
{
    const QString text = QStringLiteral("[\"a\\\"]\" , -1.5e3 ,{\"k\":[1,\"]\"]}, true]");
    // Ends are exclusive: from 0 the whole array ends at the text's size; from 1 the string's
    // escaped quote and ] do not end it, so it closes at 6 and ends at 7.
    EXPECT_EQ(jsonValueEnd(text, 0), text.size());
    EXPECT_EQ(jsonValueEnd(text, 1), 7);
    EXPECT_EQ(text.mid(10, jsonValueEnd(text, 10) - 10), QStringLiteral("-1.5e3"));
    const qsizetype object = text.indexOf(u'{');
    EXPECT_EQ(text.mid(object, jsonValueEnd(text, object) - object), QStringLiteral("{\"k\":[1,\"]\"]}"));
}

} // namespace
