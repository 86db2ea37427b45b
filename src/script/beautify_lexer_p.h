#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

// The beautifier's tokenizer: splits the text into words, punctuators, strings, template
// literals, regular expressions, comments and brackets, one token at a time as the formatter
// asks. Whether a "/" starts a regular expression or divides is decided from the token
// before it; a template literal is one token, its substitutions read as tokens so that what
// they hold (braces, strings, other templates) ends where it really ends.

namespace beautify {

using View = std::u16string_view;

// A token's text of up to nine ASCII characters, packed seven bits a character into a
// number, so that comparing a token with a word or a punctuator is one comparison; 0 for
// any other text. Every word and punctuator the formatter looks for has a key.
using Key = std::uint64_t;

constexpr Key keyOf(View text)
{
    if (text.empty() || text.size() > 9)
        return 0;
    Key key = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == 0 || c >= 0x80)
            return 0;
        key |= Key(c) << (7 * i);
    }
    return key;
}

// A word or punctuator written in the code (u"return"_k), with its key made when compiling.
struct Lit {
    View view;
    Key key;
    constexpr operator View() const { return view; }
};

consteval Lit operator""_k(const char16_t* text, std::size_t size)
{
    const Lit lit {View(text, size), keyOf(View(text, size))};
    if (lit.key == 0)
        throw "a word or punctuator without a key";
    return lit;
}

enum class TokenType : std::uint8_t {
    Start,
    StartExpr,
    EndExpr,
    StartBlock,
    EndBlock,
    Word,
    Reserved,
    Semicolon,
    String,
    Equals,
    Operator,
    Comma,
    BlockComment,
    Comment,
    Dot,
    Unknown,
    Eof
};

// Tokens are made one at a time as the formatter asks; only a few live at once, so memory
// does not grow with the text (a megabyte bundle has hundreds of thousands of them).
struct Token {
    // Tokens are copied for every step of the formatter: the wide fields come first, so that
    // one takes 48 bytes rather than 64.
    Key key = 0; // the key of the token's text
    Key prevKey = 0; // the key of the main token before this one
    std::int32_t newlines = 0; // line breaks before the token
    std::int32_t pos = 0;
    std::int32_t len = 0;
    std::int32_t wsLen = 0; // blanks between the last line break before the token and the token
    std::int32_t commentsBegin = 0; // comments that precede the token, as a range of comment numbers
    std::int32_t commentsEnd = 0;
    TokenType type = TokenType::Start;
    TokenType prevType = TokenType::Start; // the main token before this one, as the formatter saw it
    std::uint8_t groups = 0; // the formatter's word and punctuator lists holding the text, as bits
    bool lineEnd = false; // nothing may follow on its line: a "#!" line, an unclosed string or regex
    bool afterCondition = false; // a ")" that closes the condition of if, while or for
    bool takesOperand = false; // void, delete or instanceof as operators (no property names)
};
static_assert(sizeof(Token) == 48);

// Comments wait here until the token they precede is formatted; numbers count from the
// start of the text, and comments already formatted are dropped now and then.
class CommentStore {
public:
    std::int32_t end() const { return m_base + std::int32_t(m_items.size()); }
    void push(const Token& t) { m_items.push_back(t); }
    Token& at(std::int32_t number) { return m_items[std::size_t(number - m_base)]; }
    void dropBefore(std::int32_t number)
    {
        if (number - m_base > 4096) {
            m_items.erase(m_items.begin(), m_items.begin() + (number - m_base));
            m_base = number;
        }
    }

private:
    std::vector<Token> m_items;
    std::int32_t m_base = 0;
};

// Called for most tokens with lists of up to thirty words: the length and first character
// turn nearly every candidate away before a comparison.
inline bool in(View t, std::initializer_list<View> list)
{
    for (View v : list) {
        if (t.size() == v.size() && t[0] == v[0] && t == v)
            return true;
    }
    return false;
}

// The words that start a statement of their own, and the other words the formatter treats
// as reserved.
extern const std::initializer_list<Lit> kLineStarters;
extern const std::initializer_list<Lit> kReservedOthers;

bool isReservedWord(Key key);

inline bool isNewlineChar(char16_t c)
{
    return c == u'\n' || c == 0x2028 || c == 0x2029;
}

inline bool isSpaceChar(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case 0x0B:
    case 0x0C:
    case 0xA0:
    case 0x1680:
    case 0x180E:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isHex(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Identifier characters are tested for every character of every word: ASCII from a table.
constexpr bool isAsciiIdentStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$' || c == u'#' || c == u'@';
}

constexpr bool isAsciiIdentPart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$' || (c >= u'0' && c <= u'9');
}

template <bool (*test)(char16_t)> constexpr std::array<bool, 128> asciiTable()
{
    std::array<bool, 128> table {};
    for (char16_t c = 0; c < 128; ++c)
        table[c] = test(c);
    return table;
}

constexpr std::array<bool, 128> kIdentStart = asciiTable<isAsciiIdentStart>();
constexpr std::array<bool, 128> kIdentPart = asciiTable<isAsciiIdentPart>();

inline bool isIdentStart(char16_t c)
{
    return c < 0x80 ? kIdentStart[c] : !isSpaceChar(c) && !isNewlineChar(c);
}

inline bool isIdentPart(char16_t c)
{
    return c < 0x80 ? kIdentPart[c] : !isSpaceChar(c) && !isNewlineChar(c);
}

// The length of the longest punctuator at the start of the text, 0 if none.
std::int32_t punctuatorLength(View rest);

class Lexer {
public:
    using T = TokenType;

    Lexer(View src, CommentStore* comments)
        : m_s(src.data())
        , m_n(std::int32_t(src.size()))
        , m_comments(comments)
    {
    }

    // The next token other than a comment; the comments before it go to the store. At the
    // end of the text every call gives an end token.
    Token nextMain();

    // The text so far broke a rule of the language that shows in its tokens: a character
    // that starts no token, a string, template literal, regular expression or comment left
    // open, or brackets that do not pair up.
    bool irregular() const { return m_irregular; }

private:
    struct OpenBracket {
        char16_t c;
        bool condition;
    };

    View text(const Token& t) const { return View(m_s + t.pos, std::size_t(t.len)); }
    void readWhitespace();
    Token make(T type, std::int32_t begin);
    bool unicodeEscapeAt(std::int32_t i) const;
    Token next(const Token& prev, int depth = 0);
    // False for a string left open: it ends at its line.
    bool skipQuoted(char16_t quote);
    // A template literal. Each substitution is read as tokens, so that strings, regular
    // expressions, braces and templates inside it end where they really end; past a nesting
    // depth no real code reaches, a plain scan for the closing brace takes over.
    // False for one left open at the end of the text.
    bool skipTemplate(int depth);
    void skipSubstitution(int depth);
    void readNumber();
    bool allowRegex(const Token& prev) const;
    // False for a regular expression left open at the end of its line.
    bool readRegex();
    // Marks the text irregular, for a token of the text itself (depth 0); what is inside a
    // template's substitutions is copied as it stands and does not count.
    void breaksRule(int depth)
    {
        if (depth == 0)
            m_irregular = true;
    }
    std::int32_t punctuationLength() const { return punctuatorLength(View(m_s + m_i, std::size_t(m_n - m_i))); }

    const char16_t* m_s;
    std::int32_t m_n;
    std::int32_t m_i = 0;
    std::int32_t m_newlines = 0;
    std::int32_t m_wsLen = 0;
    CommentStore* m_comments;
    Token m_last; // the last main token
    bool m_forBeforeLast = false; // the main token before m_last is the word for
    std::vector<OpenBracket> m_open;
    bool m_irregular = false;
};

// The main tokens of a text in order, the comments before each one in comments(), as the
// Lexer gives them. A long text is split into tokens on a thread of its own that runs ahead
// of the caller and hands the tokens over in batches: for a bundle of megabytes, the
// tokenizer's third of the work then costs the formatter no time. The tokens are the same
// either way.
class TokenStream {
public:
    // Texts from this many characters on are split on a thread of their own.
    static constexpr std::size_t kAheadFrom = std::size_t(1) << 16;

    TokenStream(View src, bool ahead);
    ~TokenStream();
    TokenStream(const TokenStream&) = delete;
    TokenStream& operator=(const TokenStream&) = delete;

    // As Lexer::nextMain: the next main token, whose comments are then in comments().
    Token next()
    {
        // Most tokens are a main token next in the batch at hand, taken here without a call.
        if (m_at < m_batch.size()) {
            const Token& t = m_batch[m_at];
            if (t.type != TokenType::Comment && t.type != TokenType::BlockComment && t.type != TokenType::Eof) {
                ++m_at;
                return t;
            }
        }
        return m_ahead ? nextAhead() : m_lexer.nextMain();
    }
    CommentStore& comments() { return m_comments; }

    // As Lexer::irregular, for the tokens given so far; the thread, if any, stops first.
    bool irregular();

private:
    struct Ahead;

    Token nextAhead();
    void produce();
    void stopAhead();

    CommentStore m_comments;
    CommentStore m_lexerComments; // the comments the thread's tokenizer collects
    Lexer m_lexer;
    std::unique_ptr<Ahead> m_ahead;
    std::vector<Token> m_batch; // main tokens with the comments before them, in order
    std::size_t m_at = 0;
    bool m_ended = false; // the end token was given
};

} // namespace beautify
