#include "script/beautify_layout_pass.h"

#include "script/beautify_output_p.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// One pass of the tokenizer (beautify_lexer_p.h) over the whole text, and with it one pass
// of the formatter over the tokens, writing lines of output (beautify_output_p.h). The
// formatter keeps a stack of frames (block, statement, object literal, array literal,
// expression, for header, condition) and decides per token whether a line break or a space
// goes before it.

namespace {

using namespace beautify;
using T = TokenType;

// A token's text with its key and lists (Group): compared with words and punctuators by
// the key alone.
struct TokenText {
    View view;
    Key key = 0;
    std::uint8_t groups = 0;
    bool operator==(const Lit& word) const { return key == word.key; }
};

bool in(const TokenText& text, std::initializer_list<Lit> words)
{
    for (const Lit& w : words) {
        if (text.key == w.key)
            return true;
    }
    return false;
}

// Bounds on what one text may cost. Indents grow with nesting, so a text made of nothing but
// opening brackets would need memory quadratic in its length for its layout (20,000 "{" make
// 800 MB). No script a person reads nests anywhere near kMaxFrames statements and brackets,
// and a layout larger than kLayoutGrowth times the text (and kLayoutFloor characters) is no
// longer a help; past either bound the text comes back as it stands.
constexpr std::size_t kMaxFrames = 1000;
constexpr std::ptrdiff_t kLayoutGrowth = 16;
constexpr std::ptrdiff_t kLayoutFloor = std::ptrdiff_t(1) << 24;

const std::initializer_list<Lit> kStatementOnly
    = {u"if"_k,       u"for"_k, u"while"_k, u"do"_k,   u"switch"_k,  u"try"_k,  u"return"_k, u"throw"_k,   u"break"_k,
       u"continue"_k, u"var"_k, u"const"_k, u"case"_k, u"default"_k, u"else"_k, u"catch"_k,  u"finally"_k, u"export"_k};
const std::initializer_list<Lit> kNewlineRestricted
    = {u"async"_k, u"break"_k, u"continue"_k, u"return"_k, u"throw"_k, u"yield"_k};
const std::initializer_list<Lit> kSpecialWords = {u"case"_k, u"return"_k, u"do"_k,    u"if"_k,       u"throw"_k,
                                                  u"else"_k, u"await"_k,  u"break"_k, u"continue"_k, u"async"_k};
const std::initializer_list<Lit> kPositionable
    = {u">>>"_k, u"==="_k, u"!=="_k, u"&&="_k, u"?\?="_k, u"||="_k, u"<<"_k, u"&&"_k, u">="_k, u"**"_k,
       u"!="_k,  u"=="_k,  u"<="_k,  u">>"_k,  u"||"_k,   u"??"_k,  u"|>"_k, u"<"_k,  u"/"_k,  u"-"_k,
       u"+"_k,   u">"_k,   u":"_k,   u"&"_k,   u"%"_k,    u"?"_k,   u"^"_k,  u"|"_k,  u"*"_k};

// The lists above, as bits that each token carries: nearly every token is looked up in
// one of them, so each token's key is looked up once, in a table of all their words.
enum Group : std::uint8_t {
    InLineStarters = 1,
    InNewlineRestricted = 2,
    InSpecialWords = 4,
    InPositionable = 8,
    InStatementOnly = 16,
};

class GroupTable {
public:
    GroupTable()
    {
        add(kLineStarters, InLineStarters);
        add(kNewlineRestricted, InNewlineRestricted);
        add(kSpecialWords, InSpecialWords);
        add(kPositionable, InPositionable);
        add(kStatementOnly, InStatementOnly);
    }

    std::uint8_t find(Key key) const
    {
        if (key == 0)
            return 0;
        for (std::size_t i = slot(key);; i = (i + 1) % kSize) {
            if (m_keys[i] == key)
                return m_groups[i];
            if (m_keys[i] == 0)
                return 0;
        }
    }

private:
    static constexpr std::size_t kSize = 256; // a few times the words, so a look-up rarely probes twice

    static std::size_t slot(Key key) { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 56); }

    void add(std::initializer_list<Lit> words, Group group)
    {
        for (const Lit& w : words) {
            std::size_t i = slot(w.key);
            while (m_keys[i] != 0 && m_keys[i] != w.key)
                i = (i + 1) % kSize;
            m_keys[i] = w.key;
            m_groups[i] |= group;
        }
    }

    std::array<Key, kSize> m_keys {};
    std::array<std::uint8_t, kSize> m_groups {};
};

// Built on first use: the lists of words live in more than one file.
const GroupTable& groupTable()
{
    static const GroupTable table;
    return table;
}

bool in(const TokenText& text, Group group)
{
    return (text.groups & group) != 0;
}

// ---------------------------------------------------------------------------------------------
// Formatter

enum class Mode : std::uint8_t {
    BlockStatement,
    Statement,
    ObjectLiteral,
    ArrayLiteral,
    ForInitializer,
    Conditional,
    Expression
};

bool isArray(Mode m)
{
    return m == Mode::ArrayLiteral;
}

bool isExpression(Mode m)
{
    return m == Mode::Expression || m == Mode::ForInitializer || m == Mode::Conditional;
}

struct Frame {
    Mode mode = Mode::BlockStatement;
    Token lastToken;
    TokenText lastWord;
    bool declarationStatement = false;
    bool declarationAssignment = false;
    bool multilineFrame = false;
    bool inlineFrame = false;
    bool ifBlock = false;
    bool elseBlock = false;
    bool classStartBlock = false;
    bool doBlock = false;
    bool doWhile = false;
    bool importBlock = false;
    bool inCaseStatement = false;
    bool inCase = false;
    bool caseBody = false;
    bool caseBlock = false;
    bool classBody = false; // the braces of a class's body, where members are named
    std::int32_t indentationLevel = 0;
    std::int32_t alignment = 0;
    std::int32_t lineIndentLevel = 0;
    std::int32_t startLineIndex = 0;
    std::int32_t ternaryDepth = 0;
    bool ternaryColon = false; // the last ":" written ended a conditional's middle branch
};

class Formatter {
public:
    Formatter(View src, View baseIndent)
        : m_src(src)
        , m_tokens(src, src.size() >= TokenStream::kAheadFrom)
        , m_out(baseIndent, src.size() * 2 + 64)
    {
        m_window[0] = nextToken();
        m_window[1] = nextToken();
        m_window[2] = nextToken();
        m_frames.reserve(64);
        Frame root; // the parent of the outermost frame, never current
        root.startLineIndex = m_out.lineCount();
        m_frames.push_back(root);
        setMode(Mode::BlockStatement);
    }

    // Formats the whole text. False when it nests too deeply or its layout would be too
    // large.
    bool run()
    {
        Token previous;
        Token beforePrevious;
        for (;;) {
            if (m_frames.size() > kMaxFrames)
                return false;
            Token& cur = m_window[0];
            if (!m_irregular && cur.type == T::Reserved && misplacedStatementWord(previous, cur))
                m_irregular = true;
            const bool opensClassBody = cur.type == T::StartBlock && m_classDepth >= 0 && m_classDepth == m_depth;
            m_restrictedBreak = previous.type == T::Reserved && in(text(previous), InNewlineRestricted)
                                && cur.type != T::Eof && lineBreakBefore(cur);
            cur.prevType = previous.type;
            cur.prevKey = previous.key;
            handleToken(cur, false);
            trackBrackets(previous, beforePrevious, cur, opensClassBody);
            m_lastLastText = text(flags().lastToken);
            flags().lastToken = cur;
            if (cur.type == T::Eof)
                break;
            beforePrevious = previous;
            previous = cur;
            m_window[0] = m_window[1];
            m_window[1] = m_window[2];
            m_window[2] = nextToken();
            m_comments.dropBefore(m_window[0].commentsBegin);
        }
        m_size = m_out.finish();
        return m_size <= std::max(kLayoutGrowth * std::ptrdiff_t(m_src.size()), kLayoutFloor);
    }

    // The result of run(): its length, and its text copied out or a piece at a time.
    std::size_t size() const { return std::size_t(m_size); }
    void copyTo(char16_t* out) const { m_out.copyTo(out); }
    void write(const std::function<void(View)>& write) const { m_out.write(write); }

    // The text broke a rule of the language that the tokenizer or the formatter saw; its
    // layout is then checked by formatting it again.
    bool irregular() { return m_irregular || m_tokens.irregular(); }

private:
    // What misplacedStatementWord needs to know of the brackets: whether a "(" opens the head
    // of a for loop ("for (" or "for await ("), and which braces hold the body of a class
    // (the first at the depth of the word class, after its name and what it extends).
    void trackBrackets(const Token& last, const Token& beforeLast, const Token& cur, bool opensClassBody)
    {
        switch (cur.type) {
        case T::StartExpr:
            m_forHead = reserved(last, u"for"_k) || (reserved(last, u"await"_k) && reserved(beforeLast, u"for"_k));
            ++m_depth;
            break;
        case T::StartBlock:
            if (opensClassBody) {
                flags().classBody = true;
                m_classDepth = -1;
            }
            ++m_depth;
            break;
        case T::EndExpr:
        case T::EndBlock:
            --m_depth;
            break;
        case T::Reserved:
            // A class's own word, not a property or member named class.
            if (reserved(cur, u"class"_k) && !in(text(peek()), {u"("_k, u":"_k, u"="_k}))
                m_classDepth = m_depth;
            break;
        default:
            break;
        }
    }

    // A statement word that names a member: any word in a class's body (where no statement
    // can start, so the word names a method, accessor or field), and a method's name in an
    // object literal.
    bool memberName()
    {
        std::size_t at = m_frames.size() - 1;
        while (at > 1 && m_frames[at].mode == Mode::Statement)
            --at;
        if (m_frames[at].classBody)
            return in(text(peek()), {u"("_k, u"="_k, u";"_k, u"}"_k});
        const bool objectMember = flags().mode == Mode::ObjectLiteral
                                  || (flags().mode == Mode::Statement && parent().mode == Mode::ObjectLiteral
                                      && reservedIn(flags().lastToken, {u"get"_k, u"set"_k, u"async"_k}));
        return objectMember && text(peek()) == u"("_k;
    }

    // A word that only ever starts a statement, where the language allows no statement to
    // start: where a value must come (after an operator, "=", an opening bracket, a comma,
    // or a word such as typeof, new or return on its line), or right after a value on the
    // same line. Names of properties and of what a module imports or exports ("default:",
    // "as default", "default as") are no statements.
    bool misplacedStatementWord(const Token& last, const Token& cur)
    {
        const TokenText lt = text(last);
        if (!in(text(cur), InStatementOnly) || text(peek()) == u":"_k
            || (text(cur) == u"default"_k && (text(peek()) == u"as"_k || lt == u"as"_k)) || memberName())
            return false;
        switch (last.type) {
        case T::Operator:
            return lt == u"++"_k || lt == u"--"_k ? !lineBreakBefore(cur) : lt != u":"_k;
        case T::Equals:
        case T::Comma:
            return true;
        case T::StartExpr:
            return !(lt == u"("_k && m_forHead && in(text(cur), {u"var"_k, u"const"_k}));
        case T::Reserved:
            if (in(lt, InNewlineRestricted))
                return !lineBreakBefore(cur);
            return in(lt, {u"typeof"_k, u"new"_k, u"in"_k, u"of"_k, u"case"_k, u"extends"_k, u"await"_k});
        case T::Word:
        case T::String:
            return !lineBreakBefore(cur);
        case T::EndExpr:
            return lt == u"]"_k && !lineBreakBefore(cur);
        default:
            return false;
        }
    }

    static Token& tok(Token& t) { return t; }
    static const Token& tok(const Token& t) { return t; }
    // Tokens always lie inside the source: no bounds check on this hot path.
    View view(const Token& t) const { return View(m_src.data() + t.pos, std::size_t(t.len)); }
    TokenText text(const Token& t) const { return TokenText {view(t), t.key, t.groups}; }
    static TokenText prevText(const Token& t) { return TokenText {View(), t.prevKey}; }
    static T type(const Token& t) { return t.type; }
    static bool reserved(const Token& t, const Lit& word) { return t.type == T::Reserved && t.key == word.key; }
    bool reservedIn(const Token& t, std::initializer_list<Lit> words) const
    {
        return t.type == T::Reserved && in(text(t), words);
    }
    static bool reservedIn(const Token& t, Group group) { return t.type == T::Reserved && (t.groups & group) != 0; }
    bool prevReservedIn(const Token& t, std::initializer_list<Lit> words) const
    {
        return t.prevType == T::Reserved && in(prevText(t), words);
    }
    Token nextToken()
    {
        Token t = m_tokens.next();
        t.groups = m_groups.find(t.key);
        return t;
    }

    // The tokens after the current one (0: the next); past the end, the end token.
    const Token& peek(int ahead = 0) const { return m_window[1 + ahead]; }

    Frame& flags() { return m_frames.back(); }
    Frame& parent() { return m_frames[m_frames.size() - 2]; }
    Frame& previous() { return m_previousIsParent ? m_frames[m_previousIndex] : m_popped; }
    TokenText lastText() { return text(flags().lastToken); }
    T lastType() { return type(flags().lastToken); }

    void setMode(Mode mode)
    {
        const Frame& base = m_frames.back();
        Frame next;
        next.mode = mode;
        next.lastToken = base.lastToken;
        next.lastWord = base.lastWord;
        std::int32_t level = base.indentationLevel;
        if (!m_out.justAddedNewline() && base.lineIndentLevel > level)
            level = base.lineIndentLevel;
        next.indentationLevel = level;
        next.lineIndentLevel = base.lineIndentLevel;
        next.startLineIndex = m_out.lineCount();
        m_previousIndex = m_frames.size() - 1;
        m_previousIsParent = true;
        m_frames.push_back(next);
        m_out.setIndent(flags().indentationLevel, flags().alignment);
    }

    void restoreMode()
    {
        if (m_frames.size() > 2) {
            m_popped = m_frames.back();
            m_previousIsParent = false;
            m_frames.pop_back();
            if (m_popped.mode == Mode::Statement)
                removeRedundantIndentation(m_popped);
            m_out.setIndent(flags().indentationLevel, flags().alignment);
        }
    }

    void removeRedundantIndentation(const Frame& frame)
    {
        if (frame.multilineFrame || frame.mode == Mode::ForInitializer || frame.mode == Mode::Conditional)
            return;
        m_out.removeIndent(frame.startLineIndex);
    }

    void indent()
    {
        flags().indentationLevel += 1;
        m_out.setIndent(flags().indentationLevel, flags().alignment);
    }

    void deindent()
    {
        Frame& f = flags();
        if (f.indentationLevel > 0 && f.indentationLevel > parent().indentationLevel) {
            f.indentationLevel -= 1;
            m_out.setIndent(f.indentationLevel, f.alignment);
        }
    }

    void printNewline(bool force = false, bool preserveStatementFlags = false)
    {
        if (!preserveStatementFlags) {
            const TokenText last = lastText();
            if (last != u";"_k && last != u","_k && last != u"="_k
                && (lastType() != T::Operator || last == u"--"_k || last == u"++"_k)) {
                const Token& next = peek();
                while (flags().mode == Mode::Statement && !(flags().ifBlock && reserved(next, u"else"_k))
                       && !flags().doBlock)
                    restoreMode();
            }
        }
        if (m_out.addNewLine(force))
            flags().multilineFrame = true;
    }

    // Takes back the line breaks at the end of the output. A frame left with no line of its
    // own is no longer multi-line: a second pass, which never sees those breaks, would not
    // call it so either.
    void trimLineBreaks()
    {
        m_out.trim(true);
        for (Frame& f : m_frames) {
            if (f.startLineIndex >= m_out.lineCount())
                f.multilineFrame = false;
        }
    }

    void printTokenLineIndentation()
    {
        if (m_out.justAddedNewline()) {
            if (m_out.setIndent(flags().indentationLevel, flags().alignment))
                flags().lineIndentLevel = flags().indentationLevel;
        }
    }

    // A string or regular expression left open runs to the end of its line; whatever came
    // after it there would join it on the next pass, so the next token starts a new line.
    void printToken(const Token& i)
    {
        if (m_breakPending && !m_out.justAddedNewline())
            printNewline(false, true);
        if (!m_out.spaceBefore && !m_out.justAddedNewline() && wouldJoin(flags().lastToken, i))
            m_out.spaceBefore = true;
        // "#!" at the very start of the result would read back as a "#!" line.
        if (!m_out.spaceBefore && m_out.lineCount() == 1 && m_out.current().items == 1 && m_out.lastItemIs(u"#"_k)
            && view(i).starts_with(u"!"_k))
            m_out.spaceBefore = true;
        printTokenLineIndentation();
        m_out.addToken(view(i));
        // Only strings (template literals, continued lines) take a line feed into a line.
        if (i.type == T::String)
            m_out.countLineFeeds(view(i));
        m_breakPending = i.lineEnd;
    }

    // Two punctuators written together must not read back as one longer punctuator or as
    // the start of a comment.
    bool wouldJoin(const Token& last, const Token& cur) const
    {
        auto isPunct = [](T t) { return t == T::Operator || t == T::Equals || t == T::Dot; };
        if (last.len == 0 || cur.len == 0)
            return false;
        const View a = view(last);
        const View b = view(cur);
        // A dot (or "?.") next to digits would read back as part of a number.
        auto integer = [](View w) {
            return isDigit(w.front())
                   && std::all_of(w.begin(), w.end(), [](char16_t c) { return isDigit(c) || c == u'_'; });
        };
        if (b.front() == u'.' && last.type == T::Word && integer(a))
            return true;
        if (last.type == T::Dot && cur.type == T::Word && isDigit(b.front()))
            return true;
        // Nor may a member dot meet another dot: ". .5" would read back as ".." and "5".
        if (last.type == T::Dot && b.front() == u'.')
            return true;
        // A word next to a regular expression would read back as its flags.
        if (last.type == T::String && a.front() == u'/' && isIdentPart(b.front()))
            return true;
        if (!isPunct(last.type) || !isPunct(cur.type))
            return false;
        if (a.back() == u'/' && (b.front() == u'/' || b.front() == u'*'))
            return true;
        std::u16string joined(a);
        joined.append(b);
        return punctuatorLength(joined) != std::int32_t(a.size());
    }

    void allowWrapOrPreservedNewline(const Token& i, bool force = false)
    {
        if (m_out.justAddedNewline())
            return;
        bool preserve = tok(i).newlines > 0 || force;
        const bool lastPositionable = in(lastText(), InPositionable);
        const bool curPositionable = in(text(i), InPositionable);
        if (lastPositionable || curPositionable)
            preserve = preserve && (lastPositionable || curPositionable);
        if (preserve)
            printNewline(false, true);
    }

    // A property's value begins here. Not after the ":" of a conditional inside the value:
    // a line break kept there on the first pass must be kept again on the second.
    bool startOfObjectProperty()
    {
        return parent().mode == Mode::ObjectLiteral && flags().mode == Mode::Statement
               && ((lastText() == u":"_k && flags().ternaryDepth == 0 && !flags().ternaryColon)
                   || reservedIn(flags().lastToken, {u"get"_k, u"set"_k}));
    }

    bool startOfStatement(Token& i)
    {
        const Token last = flags().lastToken;
        const T curType = type(i);
        const TokenText cur = text(i);
        bool start = false;
        start = start || (reservedIn(last, {u"var"_k, u"let"_k, u"const"_k}) && curType == T::Word);
        start = start || reserved(last, u"do"_k);
        // Only this start depends on a line break before the token.
        const bool afterRestricted = !(parent().mode == Mode::ObjectLiteral && flags().mode == Mode::Statement)
                                     && reservedIn(last, InNewlineRestricted) && !lineBreakBefore(i);
        start = start
                || (reserved(last, u"else"_k) && !(reserved(i, u"if"_k) && tok(i).commentsBegin == tok(i).commentsEnd));
        start = start
                || (type(last) == T::EndExpr
                    && (previous().mode == Mode::ForInitializer || previous().mode == Mode::Conditional));
        start = start
                || (type(last) == T::Word && flags().mode == Mode::BlockStatement && !flags().inCase
                    && !(cur == u"--"_k || cur == u"++"_k) && m_lastLastText != u"function"_k && curType != T::Word
                    && curType != T::Reserved);
        start = start
                || (flags().mode == Mode::ObjectLiteral
                    && ((text(last) == u":"_k && flags().ternaryDepth == 0 && !flags().ternaryColon)
                        || reservedIn(last, {u"get"_k, u"set"_k})));
        if (!start && !afterRestricted)
            return false;
        setMode(Mode::Statement);
        indent();
        handleWhitespaceAndComments(i, true);
        // A loop or condition starts its own line.
        const bool ownLine = reservedIn(i, {u"do"_k, u"for"_k, u"if"_k, u"while"_k});
        if (!startOfObjectProperty())
            allowWrapOrPreservedNewline(i, ownLine);
        return true;
    }

    // A line break between the last token and this one, before or after the comments
    // between them: after return, throw and the like any of them ends the statement.
    bool lineBreakBefore(const Token& i)
    {
        if (i.newlines > 0)
            return true;
        for (std::int32_t k = i.commentsBegin; k < i.commentsEnd; ++k) {
            const Token& c = m_comments.at(k);
            if (c.newlines > 0 || c.type == T::Comment || view(c).find(u'\n') != View::npos)
                return true;
        }
        return false;
    }

    void handleWhitespaceAndComments(Token& i, bool preserveStatementFlags = false)
    {
        for (std::int32_t k = i.commentsBegin; k < i.commentsEnd; ++k) {
            Token& c = m_comments.at(k);
            handleWhitespaceAndComments(c, preserveStatementFlags);
            handleToken(c, preserveStatementFlags);
        }
        std::int32_t newlines = tok(i).newlines;
        if (newlines > 2)
            newlines = 2;
        if (newlines > 1) {
            printNewline(false, preserveStatementFlags);
            for (std::int32_t j = 1; j < newlines; ++j)
                printNewline(true, preserveStatementFlags);
        }
        // After return, break, continue, throw, yield or async a line break ends the
        // statement (the language puts a semicolon there), so it stays, whatever follows.
        if (m_restrictedBreak && i.type != T::Comment && i.type != T::BlockComment) {
            m_restrictedBreak = false;
            printNewline();
        }
    }

    void handleToken(Token& i, bool preserveStatementFlags)
    {
        switch (type(i)) {
        case T::StartExpr:
            handleStartExpr(i);
            break;
        case T::EndExpr:
            handleEndExpr(i);
            break;
        case T::StartBlock:
            handleStartBlock(i);
            break;
        case T::EndBlock:
            handleEndBlock(i);
            break;
        case T::Word:
        case T::Reserved:
            handleWord(i);
            break;
        case T::Semicolon:
            handleSemicolon(i);
            break;
        case T::String:
            handleString(i);
            break;
        case T::Equals:
            handleEquals(i);
            break;
        case T::Operator:
            handleOperator(i);
            break;
        case T::Comma:
            handleComma(i);
            break;
        case T::BlockComment:
            handleBlockComment(i, preserveStatementFlags);
            break;
        case T::Comment:
            handleComment(i, preserveStatementFlags);
            break;
        case T::Dot:
            handleDot(i);
            break;
        case T::Eof:
            handleEof(i);
            break;
        case T::Unknown:
        case T::Start:
            handleUnknown(i, preserveStatementFlags);
            break;
        }
    }

    void handleStartExpr(Token& i)
    {
        if (!startOfStatement(i))
            handleWhitespaceAndComments(i);
        Mode nextMode = Mode::Expression;
        const Token last = flags().lastToken;
        if (text(i) == u"["_k) {
            if (type(last) == T::Word || text(last) == u")"_k) {
                if (reservedIn(last, InLineStarters))
                    m_out.spaceBefore = true;
                printToken(i);
                setMode(nextMode);
                indent();
                return;
            }
            nextMode = Mode::ArrayLiteral;
            if (isArray(flags().mode)) {
                if (text(last) == u"["_k
                    || (text(last) == u","_k && (m_lastLastText == u"]"_k || m_lastLastText == u"}"_k)))
                    printNewline();
            }
            const T lt = type(last);
            if (!(lt == T::StartExpr || lt == T::EndExpr || lt == T::Word || lt == T::Operator || lt == T::Dot))
                m_out.spaceBefore = true;
        } else {
            const T lt = type(last);
            if (lt == T::Reserved) {
                const TokenText lw = text(last);
                if (lw == u"for"_k || (lw == u"await"_k && m_lastLastText == u"for"_k)) {
                    m_out.spaceBefore = true;
                    nextMode = Mode::ForInitializer;
                } else if (in(lw, {u"if"_k, u"while"_k, u"switch"_k})) {
                    m_out.spaceBefore = true;
                    nextMode = Mode::Conditional;
                } else if (in(flags().lastWord, {u"await"_k, u"async"_k})) {
                    m_out.spaceBefore = true;
                } else if (lw == u"import"_k && tok(i).wsLen == 0) {
                    m_out.spaceBefore = false;
                } else if (in(lw, InLineStarters) || lw == u"catch"_k) {
                    m_out.spaceBefore = true;
                }
            } else if (lt == T::Equals || lt == T::Operator) {
                if (!startOfObjectProperty())
                    allowWrapOrPreservedNewline(i);
            } else if (lt == T::Word) {
                m_out.spaceBefore = false;
            } else {
                allowWrapOrPreservedNewline(i);
            }
            if ((lt == T::Reserved && (flags().lastWord == u"function"_k || flags().lastWord == u"typeof"_k))
                || (text(last) == u"*"_k
                    && (in(m_lastLastText, {u"function"_k, u"yield"_k})
                        || (flags().mode == Mode::ObjectLiteral && in(m_lastLastText, {u"{"_k, u","_k}))))) {
                m_out.spaceBefore = false;
            }
        }
        const T lt = type(last);
        if (text(last) == u";"_k || lt == T::StartBlock) {
            printNewline();
        } else if (lt == T::EndExpr || lt == T::StartExpr || lt == T::EndBlock || text(last) == u"."_k
                   || lt == T::Comma) {
            allowWrapOrPreservedNewline(i, tok(i).newlines > 0);
        }
        printToken(i);
        setMode(nextMode);
        indent();
    }

    void handleEndExpr(Token& i)
    {
        while (flags().mode == Mode::Statement)
            restoreMode();
        handleWhitespaceAndComments(i);
        if (flags().multilineFrame)
            allowWrapOrPreservedNewline(i, text(i) == u"]"_k && isArray(flags().mode));
        deindent();
        printToken(i);
        restoreMode();
        removeRedundantIndentation(previous());
        if (flags().doWhile && previous().mode == Mode::Conditional) {
            previous().mode = Mode::Expression;
            flags().doBlock = false;
            flags().doWhile = false;
        }
    }

    void handleStartBlock(Token& i)
    {
        handleWhitespaceAndComments(i);
        const Token& next = peek();
        const Token& second = peek(1);
        const Token last = flags().lastToken;
        if (flags().lastWord == u"switch"_k && type(last) == T::EndExpr) {
            setMode(Mode::BlockStatement);
            flags().inCaseStatement = true;
        } else if (flags().caseBody) {
            setMode(Mode::BlockStatement);
        } else if ((in(text(second), {u":"_k, u","_k})
                    && (type(next) == T::String || type(next) == T::Word || type(next) == T::Reserved))
                   || (in(text(next), {u"get"_k, u"set"_k, u"..."_k})
                       && (type(second) == T::Word || type(second) == T::Reserved))) {
            if (in(m_lastLastText, {u"class"_k, u"interface"_k}) && !in(text(second), {u":"_k, u","_k}))
                setMode(Mode::BlockStatement);
            else
                setMode(Mode::ObjectLiteral);
        } else if (type(last) == T::Operator && text(last) == u"=>"_k) {
            setMode(Mode::BlockStatement);
        } else if (type(last) == T::Equals || type(last) == T::StartExpr || type(last) == T::Comma
                   || type(last) == T::Operator
                   || reservedIn(last, {u"return"_k, u"throw"_k, u"import"_k, u"default"_k})) {
            setMode(Mode::ObjectLiteral);
        } else {
            setMode(Mode::BlockStatement);
        }
        if (prevReservedIn(last, {u"class"_k, u"extends"_k}))
            flags().classStartBlock = true;

        const bool emptyBraces = tok(next).commentsBegin == tok(next).commentsEnd && text(next) == u"}"_k;
        const T lt = type(last);
        if (isArray(previous().mode) && (lt == T::StartExpr || lt == T::Comma)) {
            if (lt == T::Comma)
                m_out.spaceBefore = true;
            if (lt == T::Comma) {
                allowWrapOrPreservedNewline(i);
                previous().multilineFrame = previous().multilineFrame || flags().multilineFrame;
                flags().multilineFrame = false;
            }
        }
        if (lt != T::Operator && lt != T::StartExpr) {
            if (lt == T::StartBlock || lt == T::Semicolon)
                printNewline();
            else
                m_out.spaceBefore = true;
        }
        printToken(i);
        indent();
        if (!emptyBraces)
            printNewline();
    }

    void handleEndBlock(Token& i)
    {
        handleWhitespaceAndComments(i);
        while (flags().mode == Mode::Statement)
            restoreMode();
        const bool emptyBraces = lastType() == T::StartBlock;
        if (!emptyBraces)
            printNewline();
        restoreMode();
        printToken(i);
    }

    void handleWord(Token& i)
    {
        Token& cur = tok(i);
        if (cur.type == T::Reserved) {
            const TokenText w = text(i);
            if ((w == u"set"_k || w == u"get"_k) && flags().mode != Mode::ObjectLiteral)
                cur.type = T::Word;
            else if (w == u"import"_k && in(text(peek()), {u"("_k, u"."_k}))
                cur.type = T::Word;
            else if ((w == u"as"_k || w == u"from"_k) && !flags().importBlock)
                cur.type = T::Word;
            else if (flags().mode == Mode::ObjectLiteral && text(peek()) == u":"_k)
                cur.type = T::Word;
        }

        // After an operator spelled as a word a function is its operand, an expression like
        // any other: it stays on the word's line, and a line break kept there gets no empty
        // line of a declaration. (Keeping the break ends the word's statement frame: the
        // word is looked at first.)
        const bool operand
            = reserved(i, u"function"_k)
              && (reservedIn(flags().lastToken, {u"await"_k, u"typeof"_k, u"new"_k, u"in"_k, u"of"_k, u"case"_k})
                  || (type(flags().lastToken) == T::Word && flags().lastToken.takesOperand));
        const bool startsStatement = startOfStatement(i);
        if (startsStatement) {
            if (reservedIn(flags().lastToken, {u"var"_k, u"let"_k, u"const"_k}) && cur.type == T::Word)
                flags().declarationStatement = true;
        } else if ((cur.newlines > 0 || caseLabelInSwitch(i)) && !isExpression(flags().mode)
                   && (lastType() != T::Operator || lastText() == u"--"_k || lastText() == u"++"_k)
                   && lastType() != T::Equals) {
            handleWhitespaceAndComments(i);
            printNewline();
        } else {
            handleWhitespaceAndComments(i);
        }

        // Not right after an if's braces: the if bookkeeping below ends its statements, and
        // what follows the braces then stays on their line (as the reference formatter has it).
        if (flags().mode == Mode::Statement && !flags().doBlock
            && (lastType() == T::String
                || (lastType() == T::EndBlock && !previous().inlineFrame && !flags().ifBlock
                    && !reservedIn(i, {u"else"_k, u"catch"_k, u"finally"_k, u"from"_k}))
                || (reservedIn(i, InLineStarters) && !reserved(i, u"function"_k) && !flags().inlineFrame
                    && !(flags().ifBlock && lastType() == T::EndBlock) && lastType() != T::StartExpr
                    && lastType() != T::EndExpr && !reservedIn(flags().lastToken, InSpecialWords)
                    && !in(lastText(), {u"else"_k, u"export"_k, u":"_k, u"declare"_k, u")"_k}))))
            printNewline();

        if (flags().doBlock && !flags().doWhile && reserved(i, u"while"_k)) {
            m_out.spaceBefore = true;
            printToken(i);
            m_out.spaceBefore = true;
            flags().doWhile = true;
            return;
        }
        endDoAndIf(i);

        if (flags().inCaseStatement && reservedIn(i, {u"case"_k, u"default"_k})) {
            printNewline();
            if (!flags().caseBlock && flags().caseBody)
                deindent();
            flags().caseBody = false;
            printToken(i);
            flags().inCase = true;
            return;
        }

        const Token last = flags().lastToken;
        const T lt = type(last);
        if (lt == T::Comma || lt == T::StartExpr || lt == T::Equals || lt == T::Operator) {
            if (!startOfObjectProperty()
                && !(in(text(last), {u"+"_k, u"-"_k}) && m_lastLastText == u":"_k
                     && parent().mode == Mode::ObjectLiteral))
                allowWrapOrPreservedNewline(i);
        }

        if (reserved(i, u"function"_k)) {
            const T lt2 = type(last);
            bool newline = false;
            if (lt2 == T::Reserved || lt2 == T::Word) {
                if (reservedIn(last, {u"get"_k, u"set"_k, u"export"_k}) || reservedIn(last, InNewlineRestricted)
                    || operand)
                    m_out.spaceBefore = true;
                else if (reserved(last, u"default"_k) && m_lastLastText == u"export"_k)
                    m_out.spaceBefore = true;
                else if (text(last) == u"declare"_k)
                    m_out.spaceBefore = true;
                else
                    newline = true;
            } else if (lt2 == T::Operator || text(last) == u"="_k) {
                m_out.spaceBefore = true;
            } else if (!flags().multilineFrame && (isExpression(flags().mode) || isArray(flags().mode))) {
                // "(function" stays together
            } else {
                newline = true;
            }
            // A function declaration that starts a line gets an empty line before it; this
            // holds as well when the break is made here, so a second pass changes nothing.
            if (in(text(last), {u"}"_k, u";"_k})
                || ((m_out.justAddedNewline() || newline) && !operand
                    && !(in(text(last), {u"("_k, u"["_k, u"{"_k, u":"_k, u"="_k, u","_k})
                         || type(last) == T::Operator))) {
                if (!m_out.justAddedBlankline() && cur.commentsBegin == cur.commentsEnd) {
                    printNewline();
                    printNewline(true);
                }
            }
            if (newline)
                printNewline();
            printToken(i);
            flags().lastWord = text(i);
            return;
        }

        lineBreakBeforeWord(i);
        if (i.prevType == T::Word || i.prevType == T::Reserved)
            m_out.spaceBefore = true;
        printToken(i);
        flags().lastWord = text(i);

        if (cur.type == T::Reserved) {
            const TokenText w = text(i);
            if (w == u"do"_k)
                flags().doBlock = true;
            else if (w == u"if"_k)
                flags().ifBlock = true;
            else if (w == u"import"_k)
                flags().importBlock = true;
            else if (flags().importBlock && w == u"from"_k)
                flags().importBlock = false;
        }
    }

    // A word that drops a line break after an operator: the while of a do goes on the line
    // of what precedes it.
    bool wordDropsBreak(const Token& next) { return flags().doBlock && !flags().doWhile && reserved(next, u"while"_k); }

    // The line break or blank before a word, from the token before it.
    void lineBreakBeforeWord(const Token& i)
    {
        const Token last = flags().lastToken;
        enum class Prefix { None, Space, Newline } prefix = Prefix::None;
        const T lt3 = type(last);
        if (lt3 == T::EndBlock) {
            if (previous().inlineFrame) {
                prefix = Prefix::Space;
            } else if (!reservedIn(i, {u"else"_k, u"catch"_k, u"finally"_k, u"from"_k})) {
                prefix = Prefix::Newline;
            } else {
                prefix = Prefix::Space;
                m_out.spaceBefore = true;
            }
        } else if (lt3 == T::Semicolon && flags().mode == Mode::BlockStatement) {
            prefix = Prefix::Newline;
        } else if (lt3 == T::Semicolon && isExpression(flags().mode)) {
            prefix = Prefix::Space;
        } else if (lt3 == T::String) {
            prefix = Prefix::Newline;
        } else if (lt3 == T::Reserved || lt3 == T::Word
                   || (text(last) == u"*"_k
                       && (in(m_lastLastText, {u"function"_k, u"yield"_k})
                           || (flags().mode == Mode::ObjectLiteral && in(m_lastLastText, {u"{"_k, u","_k}))))) {
            prefix = Prefix::Space;
        } else if (lt3 == T::StartBlock) {
            prefix = flags().inlineFrame ? Prefix::Space : Prefix::Newline;
        } else if (lt3 == T::EndExpr) {
            m_out.spaceBefore = true;
            prefix = Prefix::Newline;
        }

        // A statement keyword after a header stays on its line.
        const bool afterHeader = text(last) == u")"_k;
        if (reservedIn(i, InLineStarters) && !afterHeader) {
            if (flags().inlineFrame || text(last) == u"else"_k || text(last) == u"export"_k)
                prefix = Prefix::Space;
            else
                prefix = Prefix::Newline;
        }

        if (reservedIn(i, {u"else"_k, u"catch"_k, u"finally"_k})) {
            if (!(lt3 == T::EndBlock && previous().mode == Mode::BlockStatement) && !flags().inlineFrame) {
                printNewline();
            } else {
                trimLineBreaks();
                if (!m_out.lastItemIs(u"}"_k))
                    printNewline();
                m_out.spaceBefore = true;
            }
        } else if (prefix == Prefix::Newline) {
            if (reservedIn(last, InSpecialWords)) {
                m_out.spaceBefore = true;
            } else if (text(last) == u"declare"_k && reservedIn(i, {u"var"_k, u"let"_k, u"const"_k})) {
                m_out.spaceBefore = true;
            } else if (lt3 != T::EndExpr) {
                if ((lt3 != T::StartExpr || !reservedIn(i, {u"var"_k, u"let"_k, u"const"_k})) && text(last) != u":"_k) {
                    if (reserved(i, u"if"_k) && prevReservedIn(i, {u"else"_k}))
                        m_out.spaceBefore = true;
                    else
                        printNewline();
                }
            } else if (reservedIn(i, InLineStarters) && !afterHeader) {
                printNewline();
            }
        } else if (flags().multilineFrame && isArray(flags().mode) && text(last) == u","_k
                   && m_lastLastText == u"}"_k) {
            printNewline();
        } else if (prefix == Prefix::Space) {
            m_out.spaceBefore = true;
        }
    }

    // A word other than the while of a do ends the do's body, and one other than else ends
    // an if's statements. True when it ended a do.
    bool endDoAndIf(const Token& i)
    {
        bool endedDo = false;
        if (flags().doBlock && !flags().doWhile) {
            printNewline();
            flags().doBlock = false;
            endedDo = true;
        }
        if (flags().ifBlock) {
            if (!flags().elseBlock && reserved(i, u"else"_k)) {
                flags().elseBlock = true;
            } else {
                // The statements end up to a do's body, which a line break there would
                // leave open; the word then ends that do as it ends any other.
                while (flags().mode == Mode::Statement && !flags().doBlock)
                    restoreMode();
                flags().ifBlock = false;
                flags().elseBlock = false;
                if (flags().doBlock && !flags().doWhile && !reserved(i, u"while"_k)) {
                    printNewline();
                    flags().doBlock = false;
                    endedDo = true;
                }
            }
        }
        return endedDo;
    }

    // A case or default label of the enclosing switch always starts its own line, so it ends
    // the statements before it as a line break there would, whether or not the source had one.
    bool caseLabelInSwitch(const Token& i)
    {
        if (!reservedIn(i, {u"case"_k, u"default"_k}))
            return false;
        for (std::size_t k = m_frames.size(); k-- > 1;) {
            if (m_frames[k].mode != Mode::Statement)
                return m_frames[k].inCaseStatement;
        }
        return false;
    }

    void handleSemicolon(Token& i)
    {
        if (startOfStatement(i))
            m_out.spaceBefore = false;
        else
            handleWhitespaceAndComments(i);
        const Token& next = peek();
        while (flags().mode == Mode::Statement && !(flags().ifBlock && reserved(next, u"else"_k)) && !flags().doBlock)
            restoreMode();
        if (flags().importBlock)
            flags().importBlock = false;
        printToken(i);
    }

    void handleString(Token& i)
    {
        const Token& cur = tok(i);
        const View t = view(i);
        const bool backtick = !t.empty() && t[0] == u'`';
        const Token last = flags().lastToken;
        // A tagged template stays on its tag; with a comment between the two, the comment is
        // written as anywhere else.
        if (backtick && cur.newlines == 0 && cur.wsLen == 0 && cur.commentsBegin == cur.commentsEnd
            && (type(last) == T::Word || text(last) == u")"_k)) {
        } else if (startOfStatement(i)) {
            m_out.spaceBefore = true;
        } else {
            handleWhitespaceAndComments(i);
            const T lt = type(flags().lastToken);
            if (lt == T::Reserved || lt == T::Word || flags().inlineFrame) {
                m_out.spaceBefore = true;
            } else if (lt == T::Comma || lt == T::StartExpr || lt == T::Equals || lt == T::Operator) {
                if (!startOfObjectProperty())
                    allowWrapOrPreservedNewline(i);
            } else if (backtick && lt == T::EndExpr && (prevText(i) == u"]"_k || prevText(i) == u")"_k)
                       && cur.newlines == 0) {
                m_out.spaceBefore = true;
            } else {
                printNewline();
            }
        }
        printToken(i);
    }

    void handleEquals(Token& i)
    {
        if (!startOfStatement(i))
            handleWhitespaceAndComments(i);
        if (flags().declarationStatement)
            flags().declarationAssignment = true;
        m_out.spaceBefore = true;
        printToken(i);
        m_out.spaceBefore = true;
    }

    void handleComma(Token& i)
    {
        handleWhitespaceAndComments(i, true);
        printToken(i);
        m_out.spaceBefore = true;
        if (flags().declarationStatement) {
            if (isExpression(parent().mode))
                flags().declarationAssignment = false;
            if (flags().declarationAssignment) {
                flags().declarationAssignment = false;
                printNewline(false, true);
            }
        } else if (flags().mode == Mode::ObjectLiteral
                   || (flags().mode == Mode::Statement && parent().mode == Mode::ObjectLiteral)) {
            if (flags().mode == Mode::Statement)
                restoreMode();
            if (!flags().inlineFrame)
                printNewline();
        }
    }

    void handleOperator(Token& i)
    {
        const TokenText cur = text(i);
        const Token last0 = flags().lastToken;
        const T lt0 = type(last0);
        const bool isGeneratorAsterisk = cur == u"*"_k
                                         && (reservedIn(last0, {u"function"_k, u"yield"_k}) || lt0 == T::StartBlock
                                             || lt0 == T::Comma || lt0 == T::EndBlock || lt0 == T::Semicolon);
        // A sign where an operand is expected is unary and stays with it: at the start of the
        // text or of a statement, after an opening bracket, an operator or a separator, and
        // after the words that an expression follows.
        const bool afterOperandWord
            = lt0 == T::Word && last0.prevType != T::Dot && (text(last0) == u"void"_k || text(last0) == u"delete"_k);
        const bool isUnary
            = (cur == u"-"_k || cur == u"+"_k)
              && (lt0 == T::Start || lt0 == T::StartBlock || lt0 == T::StartExpr || lt0 == T::Equals
                  || lt0 == T::Operator || lt0 == T::Semicolon || (lt0 == T::EndExpr && last0.afterCondition)
                  || in(text(last0), InLineStarters) || text(last0) == u","_k || afterOperandWord
                  || reservedIn(last0, {u"typeof"_k, u"yield"_k, u"await"_k, u"else"_k, u"do"_k, u"in"_k, u"of"_k}));

        if (!startOfStatement(i))
            handleWhitespaceAndComments(i, !isGeneratorAsterisk);

        const Token last = flags().lastToken;
        const T lt = type(last);
        if (cur == u"*"_k && lt == T::Dot) {
            printToken(i);
            return;
        }
        if (cur == u"::"_k) {
            printToken(i);
            return;
        }
        if ((cur == u"-"_k || cur == u"+"_k) && startOfObjectProperty()) {
            printToken(i);
            return;
        }
        if (lt == T::Operator)
            allowWrapOrPreservedNewline(i);

        if (cur == u":"_k && flags().inCase) {
            printToken(i);
            flags().inCase = false;
            flags().caseBody = true;
            if (type(peek()) != T::StartBlock) {
                indent();
                printNewline();
                flags().caseBlock = false;
            } else {
                flags().caseBlock = true;
                m_out.spaceBefore = true;
            }
            return;
        }

        bool spaceBefore = true;
        bool spaceAfter = true;
        bool inTernary = false;
        if (cur == u":"_k) {
            if (flags().ternaryDepth == 0) {
                spaceBefore = false;
            } else {
                flags().ternaryDepth -= 1;
                inTernary = true;
            }
        } else if (cur == u"?"_k) {
            flags().ternaryDepth += 1;
        }

        if (!isUnary && !isGeneratorAsterisk && in(cur, InPositionable)) {
            const bool isColon = cur == u":"_k;
            const bool isOtherColon = isColon && !inTernary;
            m_out.spaceBefore = !isOtherColon;
            // A line break before the operator moves after it, unless what follows would not
            // keep it there on a second pass: another binary operator (which would move it once
            // more), or a brace, an array's "[", a bracket end or a separator (which drop a break
            // after an operator).
            const Token& next = peek();
            const T nt = next.type;
            const bool keepsBreak
                = !(nt == T::Operator && in(text(next), InPositionable) && text(next) != u"-"_k && text(next) != u"+"_k)
                  && text(next) != u"::"_k && text(next) != u"["_k && nt != T::StartBlock && nt != T::EndBlock
                  && nt != T::EndExpr && nt != T::Semicolon && nt != T::Comma && nt != T::Equals && nt != T::Eof
                  && !wordDropsBreak(next);
            // An operator that already starts a line has no break left to move.
            const bool atLineStart = m_out.justAddedNewline();
            printToken(i);
            flags().ternaryColon = inTernary;
            if ((!isColon || inTernary) && keepsBreak && !atLineStart)
                allowWrapOrPreservedNewline(i);
            m_out.spaceBefore = true;
            return;
        }

        if (isGeneratorAsterisk) {
            allowWrapOrPreservedNewline(i);
            spaceBefore = false;
            const T nt = type(peek());
            spaceAfter = nt == T::Word || nt == T::Reserved;
        } else if (cur == u"..."_k) {
            allowWrapOrPreservedNewline(i);
            spaceBefore = lt == T::StartBlock;
            spaceAfter = false;
        } else if (cur == u"--"_k || cur == u"++"_k || cur == u"!"_k || cur == u"~"_k || isUnary) {
            if (lt == T::Comma || lt == T::StartExpr)
                allowWrapOrPreservedNewline(i);
            spaceBefore = false;
            spaceAfter = false;
            if (tok(i).newlines > 0 && (cur == u"--"_k || cur == u"++"_k || cur == u"~"_k)) {
                const bool newLineNeeded = reservedIn(last, InSpecialWords);
                if (newLineNeeded && (previous().ifBlock || previous().elseBlock))
                    restoreMode();
                // The forced break gives the operator its own line. Where the source's line
                // break was written already (after else or do, which start a statement) it
                // would add an empty line, which a second pass keeps and adds to once more.
                const bool ownLineAlready = m_out.justAddedNewline() && !m_out.justAddedBlankline();
                printNewline(newLineNeeded && !ownLineAlready, true);
            }
            const Token last2 = flags().lastToken;
            const T lt2 = type(last2);
            const TokenText lx = text(last2);
            if (lx == u";"_k && isExpression(flags().mode))
                spaceBefore = true;
            if (afterOperandWord && lt2 == T::Word)
                spaceBefore = true;
            if (lt2 == T::Reserved) {
                spaceBefore = true;
            } else if (lt2 == T::EndExpr) {
                spaceBefore = !(lx == u"]"_k && (cur == u"--"_k || cur == u"++"_k));
            } else if (lt2 == T::Operator) {
                spaceBefore = in(cur, {u"--"_k, u"-"_k, u"++"_k, u"+"_k}) && in(lx, {u"--"_k, u"-"_k, u"++"_k, u"+"_k});
                if ((cur == u"+"_k || cur == u"-"_k) && (lx == u"--"_k || lx == u"++"_k))
                    spaceAfter = true;
            }
            if (((flags().mode == Mode::BlockStatement && !flags().inlineFrame) || flags().mode == Mode::Statement)
                && (lx == u"{"_k || lx == u";"_k))
                printNewline();
        }

        m_out.spaceBefore = m_out.spaceBefore || spaceBefore;
        printToken(i);
        m_out.spaceBefore = spaceAfter;
    }

    void handleBlockComment(Token& i, bool preserveStatementFlags)
    {
        const Token& cur = tok(i);
        const View t = view(i);
        // A comment that starts an output line keeps that line to itself, with or without a
        // line break before it in the source (a second pass sees one there).
        if (t.find(u'\n') == View::npos && cur.newlines == 0 && !m_out.justAddedNewline()) {
            m_out.spaceBefore = true;
            printToken(i);
            m_out.spaceBefore = true;
            return;
        }
        printNewline(false, preserveStatementFlags);
        std::vector<View> lines;
        std::size_t from = 0;
        for (std::size_t k = 0; k <= t.size(); ++k) {
            if (k == t.size() || t[k] == u'\n') {
                lines.push_back(t.substr(from, k - from));
                from = k + 1;
            }
        }
        printTokenLineIndentation();
        m_out.addToken(lines[0]);
        printNewline(false, preserveStatementFlags);
        if (lines.size() > 1) {
            const View lastIndent(m_src.data() + cur.pos - cur.wsLen, std::size_t(cur.wsLen));
            bool javadoc = true;
            bool starless = true;
            for (std::size_t k = 1; k < lines.size(); ++k) {
                const View l = lines[k];
                std::size_t p = 0;
                while (p < l.size() && (isSpaceChar(l[p]) || isNewlineChar(l[p])))
                    ++p;
                if (p >= l.size() || l[p] != u'*')
                    javadoc = false;
                if (!l.empty() && !l.starts_with(lastIndent))
                    starless = false;
            }
            if (javadoc)
                flags().alignment = 1;
            for (std::size_t k = 1; k < lines.size(); ++k) {
                const View l = lines[k];
                if (javadoc) {
                    std::size_t p = 0;
                    while (p < l.size() && (isSpaceChar(l[p]) || isNewlineChar(l[p])))
                        ++p;
                    printTokenLineIndentation();
                    m_out.addToken(l.substr(p));
                } else if (starless && !l.empty()) {
                    printTokenLineIndentation();
                    m_out.addToken(l.substr(lastIndent.size()));
                } else {
                    m_out.setLineIndent(-1, 0);
                    m_out.addToken(l);
                }
                printNewline(false, preserveStatementFlags);
            }
            flags().alignment = 0;
        }
    }

    void handleComment(Token& i, bool preserveStatementFlags)
    {
        if (tok(i).newlines > 0)
            printNewline(false, preserveStatementFlags);
        else
            trimLineBreaks();
        m_out.spaceBefore = true;
        printToken(i);
        printNewline(false, preserveStatementFlags);
    }

    void handleDot(Token& i)
    {
        if (!startOfStatement(i))
            handleWhitespaceAndComments(i, true);
        if (reservedIn(flags().lastToken, InSpecialWords))
            m_out.spaceBefore = false;
        else
            allowWrapOrPreservedNewline(i);
        printToken(i);
    }

    void handleEof(Token& i)
    {
        while (flags().mode == Mode::Statement)
            restoreMode();
        handleWhitespaceAndComments(i);
    }

    void handleUnknown(Token& i, bool preserveStatementFlags)
    {
        // Characters that are no JavaScript keep the blank they had before.
        handleWhitespaceAndComments(i, preserveStatementFlags);
        m_out.spaceBefore = m_out.spaceBefore || i.wsLen > 0;
        printToken(i);
        if (tok(i).lineEnd)
            printNewline(false, preserveStatementFlags);
    }

    View m_src;
    const GroupTable& m_groups = groupTable();
    TokenStream m_tokens;
    CommentStore& m_comments = m_tokens.comments();
    Token m_window[3]; // the current token and the two after it
    Output m_out;
    std::vector<Frame> m_frames;
    Frame m_popped;
    std::size_t m_previousIndex = 0;
    bool m_previousIsParent = true;
    TokenText m_lastLastText;
    bool m_breakPending = false; // the last token printed must end its line
    bool m_irregular = false;
    bool m_restrictedBreak = false; // the current token follows return or the like on a line of its own
    bool m_forHead = false; // the last "(" opened the head of a for loop
    std::int32_t m_depth = 0; // brackets open
    std::int32_t m_classDepth = -1; // the depth of the word class whose body is yet to come
    std::ptrdiff_t m_size = 0; // the length of the result
};

// Whether the text holds a carriage return. Four characters are tested at a time, sixteen
// to a round: this scan covers every text formatted.
bool hasCarriageReturn(View s)
{
    constexpr std::uint64_t kOnes = 0x0001000100010001ull;
    constexpr std::uint64_t kHigh = 0x8000800080008000ull;
    constexpr std::uint64_t kReturns = kOnes * u'\r';
    // Some character of word is a carriage return: its lane of word ^ kReturns is zero.
    const auto anyReturn = [&](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + at, sizeof word);
        const std::uint64_t x = word ^ kReturns;
        return (x - kOnes) & ~x & kHigh;
    };
    std::size_t i = 0;
    for (; i + 16 <= s.size(); i += 16) {
        if (anyReturn(i) | anyReturn(i + 4) | anyReturn(i + 8) | anyReturn(i + 12))
            return true;
    }
    for (; i < s.size(); ++i) {
        if (s[i] == u'\r')
            return true;
    }
    return false;
}

// The blanks that start the text start every line of the result.
View baseIndent(View src)
{
    std::size_t base = 0;
    while (base < src.size() && (src[base] == u' ' || src[base] == u'\t'))
        ++base;
    return src.substr(0, base);
}

} // namespace

namespace beautify {

View withLineFeeds(View s, std::u16string* storage)
{
    if (!hasCarriageReturn(s))
        return s;
    storage->reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'\r') {
            storage->push_back(u'\n');
            if (i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
        } else {
            storage->push_back(c);
        }
    }
    return *storage;
}

struct LayoutPass::Run {
    explicit Run(View src)
        : formatter(src, baseIndent(src))
    {
    }
    Formatter formatter;
};

LayoutPass::LayoutPass(View src)
    : m_run(std::make_unique<Run>(src))
{
    m_laidOut = m_run->formatter.run();
    m_irregular = m_run->formatter.irregular();
    if (m_laidOut)
        m_size = m_run->formatter.size();
}

LayoutPass::~LayoutPass() = default;

void LayoutPass::write(const std::function<void(View)>& write) const
{
    m_run->formatter.write(write);
}

void LayoutPass::copyTo(char16_t* out) const
{
    m_run->formatter.copyTo(out);
}

} // namespace beautify
