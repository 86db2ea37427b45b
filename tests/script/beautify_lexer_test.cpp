/*
 * Checks the beautifier's lexer token by token: lex() prints each token, after the comments
 * attached to it, as a short type letter and its text, and a table of cases gives the expected
 * print and whether the text must be flagged irregular. The cases cover where a slash divides or
 * starts a regular expression, template literals, strings, comments, numbers, words reserved only
 * in some places, and unpaired brackets. A second test runs TokenStream with and without reading
 * ahead on its own thread and requires every token field, comment and the irregular flag to match.
 */
#include "script/beautify_lexer_p.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using beautify::Token;
using beautify::TokenType;

// Brackets share B and both comment kinds C; separators, Start and Eof get ?, but lex prints
// separators bare and stops at Eof before printing it.
const char* typeName(TokenType type)
{
    switch (type) {
    case TokenType::StartExpr:
    case TokenType::EndExpr:
    case TokenType::StartBlock:
    case TokenType::EndBlock:
        return "B";
    case TokenType::Word:
        return "W";
    case TokenType::Reserved:
        return "R";
    case TokenType::String:
        return "S";
    case TokenType::Equals:
        return "=";
    case TokenType::Operator:
        return "O";
    case TokenType::BlockComment:
    case TokenType::Comment:
        return "C";
    case TokenType::Dot:
        return "D";
    case TokenType::Unknown:
        return "U";
    case TokenType::Semicolon:
    case TokenType::Comma:
    case TokenType::Start:
    case TokenType::Eof:
        break;
    }
    return "?";
}

// The tokens of text, comments included, as "TYPE:text" separated by blanks.
struct Lexed {
    std::string tokens;
    // Taken from the lexer once the whole text is read.
    bool irregular = false;
};

Lexed lex(const char* source)
{
    const QString text = QString::fromUtf8(source);
    // A view of the QString's UTF-16 data, not a copy; text lives until lex returns, so the view
    // stays valid while the lexer reads it.
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size()));
    beautify::CommentStore comments;
    beautify::Lexer lexer(view, &comments);
    Lexed out;
    auto add = [&](const Token& t) {
        if (!out.tokens.empty())
            out.tokens += ' ';
        // Separators stand for themselves.
        if (t.type != TokenType::Semicolon && t.type != TokenType::Comma) {
            out.tokens += typeName(t.type);
            out.tokens += ':';
        }
        // pos and len count UTF-16 units in the view.
        out.tokens += QString(reinterpret_cast<const QChar*>(view.data() + t.pos), t.len).toStdString();
    };
    // At most 1000 tokens, so a lexer that never reaches Eof fails the comparison instead of
    // hanging.
    for (int guard = 0; guard < 1000; ++guard) {
        const Token t = lexer.nextMain();
        for (std::int32_t k = t.commentsBegin; k < t.commentsEnd; ++k)
            add(comments.at(k));
        if (t.type == TokenType::Eof)
            break;
        add(t);
    }
    out.irregular = lexer.irregular();
    return out;
}

struct LexCase {
    const char* name;
    const char* input;
    const char* tokens;
    bool irregular;
};

// Each case gives its test name, the input, the tokens as lex prints them, and whether the input
// must be reported irregular; a string, regular expression, template or comment left open ends at
// the line or the text and sets the flag.
const LexCase kLexCases[] = {
    // "/" divides after a value and starts a regular expression where a value must come.
    {"division_after_word_and_number", "a/b/2", "W:a O:/ W:b O:/ W:2", false},
    {"division_after_closing_brackets", "(a)/2/i;x[0]/y", "B:( W:a B:) O:/ W:2 O:/ W:i ; W:x B:[ W:0 B:] O:/ W:y",
     false},
    {"regex_after_equals_and_operators", "x=/a+/g.test(s)||/b/", "W:x =:= S:/a+/g D:. W:test B:( W:s B:) O:|| S:/b/",
     false},
    {"regex_after_condition", "if(a)/b/.test(c)", "R:if B:( W:a B:) S:/b/ D:. W:test B:( W:c B:)", false},
    {"regex_after_return_and_typeof", "return/a/;typeof/b/", "R:return S:/a/ ; R:typeof S:/b/", false},
    {"regex_after_brackets_and_separators", "(/a/,[/b/]);{}/c/", "B:( S:/a/ , B:[ S:/b/ B:] B:) ; B:{ B:} S:/c/",
     false},
    {"regex_with_slash_in_class_and_escaped", "x=/[/]/;y=/\\//g", "W:x =:= S:/[/]/ ; W:y =:= S:/\\//g", false},
    {"regex_left_open_ends_at_line", "x=/ab\ny", "W:x =:= S:/ab W:y", true},
    // A template literal is one token, however its substitutions nest.
    {"template_nested", "`a${b+`c${d}e`}f`", "S:`a${b+`c${d}e`}f`", false},
    {"template_substitution_with_braces", "`${ {a:1}.a }`+x", "S:`${ {a:1}.a }` O:+ W:x", false},
    {"template_substitution_with_string_and_regex", "`${'}`'+s.replace(/`/g,'')}`;z",
     "S:`${'}`'+s.replace(/`/g,'')}` ; W:z", false},
    {"template_left_open", "x=`a${b}", "W:x =:= S:`a${b}", true},
    // Strings and comments.
    {"strings_with_escapes", "'it\\'s'+\"a\\\"b\"", "S:'it\\'s' O:+ S:\"a\\\"b\"", false},
    {"string_left_open_ends_at_line", "'abc\nx", "S:'abc W:x", true},
    {"comments", "a/*c*/b//d\ne", "W:a C:/*c*/ W:b C://d W:e", false},
    {"block_comment_left_open", "a/* b", "W:a C:/* b", true},
    {"hash_bang_line", "#!/usr/bin/env node\nx", "U:#!/usr/bin/env node W:x", false},
    // Numbers with dots, and the dots next to them.
    {"numbers", "1.5.toFixed(.5e10,0x1F,1_000n)", "W:1.5 D:. W:toFixed B:( W:.5e10 , W:0x1F , W:1_000n B:)", false},
    {"number_ending_in_dot_then_member", "1..a", "W:1. D:. W:a", false},
    {"optional_chaining_and_conditional", "a?.b?.[c];d?.5:1", "W:a D:?. W:b D:?. B:[ W:c B:] ; W:d O:? W:.5 O:: W:1",
     false},
    {"spread", "f(...a)", "W:f B:( O:... W:a B:)", false},
    // Words: reserved only where they can be, names after a dot.
    {"words_after_dot_are_names", "a.if.return", "W:a D:. W:if D:. W:return", false},
    {"in_and_of_after_a_value_are_operators", "for(k in o);for(v of a)",
     "R:for B:( W:k O:in W:o B:) ; R:for B:( W:v O:of W:a B:)", false},
    {"private_names_and_decorators", "@d class A{#x=1}", "W:@d R:class W:A B:{ W:#x =:= W:1 B:}", false},
    // What breaks the language's rules in its tokens.
    {"brackets_not_paired", "(a]", "B:( W:a B:]", true},
    {"closing_bracket_with_nothing_open", "a)", "W:a B:)", true},
    {"bracket_left_open", "f(a", "W:f B:( W:a", true},
    {"character_that_starts_no_token", "a\\b", "W:a U:\\ W:b", true},
    {"hash_with_no_name", "a # b", "W:a W:# W:b", true},
};

class BeautifyLexerCase : public ::testing::TestWithParam<LexCase> { };

TEST_P(BeautifyLexerCase, Tokens)
{
    const LexCase& c = GetParam();
    const Lexed lexed = lex(c.input);
    EXPECT_EQ(lexed.tokens, c.tokens);
    EXPECT_EQ(lexed.irregular, c.irregular);
}

// Names each instance after its case, so a failure reads
// BeautifyLexer/BeautifyLexerCase.Tokens/spread; the names must stay unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(BeautifyLexer, BeautifyLexerCase, ::testing::ValuesIn(kLexCases),
                         [](const ::testing::TestParamInfo<LexCase>& info) { return std::string(info.param.name); });

// Every field of a token, comments included, as one line.
std::string describe(const Token& t)
{
    // Comparing every field makes the two streams agree on positions, whitespace, keys and flags,
    // not only on text.
    return std::to_string(int(t.type)) + ' ' + std::to_string(t.pos) + ' ' + std::to_string(t.len) + ' '
           + std::to_string(t.newlines) + ' ' + std::to_string(t.wsLen) + ' ' + std::to_string(t.commentsBegin) + ' '
           + std::to_string(t.commentsEnd) + ' ' + std::to_string(t.key) + ' ' + std::to_string(t.lineEnd) + ' '
           + std::to_string(t.afterCondition);
}

// All tokens of a stream, the end token twice (it is given again on every further call).
std::vector<std::string> streamed(std::u16string_view text, bool ahead, bool* irregular)
{
    beautify::TokenStream stream(text, ahead);
    std::vector<std::string> out;
    for (;;) {
        const Token t = stream.next();
        for (std::int32_t k = t.commentsBegin; k < t.commentsEnd; ++k)
            out.push_back(describe(stream.comments().at(k)));
        out.push_back(describe(t));
        if (t.type == TokenType::Eof)
            break;
    }
    out.push_back(describe(stream.next()));
    *irregular = stream.irregular();
    return out;
}

// A long text is split on a thread of its own, handed over in batches: the tokens, their
// comments and what the text breaks are those of the plain tokenizer, across many batches.
TEST(BeautifyTokenStream, AheadOfTheCallerGivesTheSameTokens)
{
    // With no tail the text is regular; the tail "\n(a]" ends it with an unpaired bracket, so both
    // streams must report irregular.
    for (const char* tail : {"", "\n(a]"}) {
        QString text;
        // Only the regular cases are joined, each followed by a line holding a semicolon and a
        // block comment, until the text is at least three times kAheadFrom long.
        while (std::size_t(text.size()) < 3 * beautify::TokenStream::kAheadFrom) {
            for (const LexCase& c : kLexCases) {
                if (!c.irregular)
                    text += QString::fromUtf8(c.input) + QStringLiteral("\n;/* c */\n");
            }
        }
        text += QString::fromUtf8(tail);
        const std::u16string_view view(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size()));
        bool plainIrregular = false;
        // Started opposite each other, so equal flags can only come from what the streams report.
        bool aheadIrregular = true;
        const std::vector<std::string> plain = streamed(view, false, &plainIrregular);
        const std::vector<std::string> ahead = streamed(view, true, &aheadIrregular);
        EXPECT_GT(plain.size(), 10000u);
        EXPECT_TRUE(plain == ahead) << tail;
        EXPECT_EQ(aheadIrregular, plainIrregular) << tail;
        EXPECT_EQ(plainIrregular, *tail != 0) << tail;
    }
    // A caller that stops early leaves the thread to stop with the stream.
    const QString braces(int(2 * beautify::TokenStream::kAheadFrom), u'{');
    beautify::TokenStream stream(
        std::u16string_view(reinterpret_cast<const char16_t*>(braces.constData()), std::size_t(braces.size())), true);
    EXPECT_EQ(stream.next().type, TokenType::StartBlock);
}

} // namespace
