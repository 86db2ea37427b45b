/*
 * Tokenizes UTF-16 script text for the beautifier. `isReservedWord` and `punctuatorLength`
 * classify words and operators. `Lexer::next` reads the blanks before a token and then the token
 * itself, with no memory beyond the previous token. `Lexer::nextMain` wraps it: it gathers
 * comments into a comment list and gives each token the range of comments before it; it also
 * tracks open brackets, to tell where "/" starts a regular expression and to flag unbalanced text.
 * `TokenStream` either has the lexer write comments straight into its own list, or runs `nextMain`
 * on a thread that hands token batches to the caller through a small pool. Calling `irregular()`
 * stops that thread.
 */
#include "script/beautify_lexer_p.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace beautify {

using namespace std::string_view_literals;
using T = TokenType;

// The two lists hold 17 words each, 34 in all; they are the only words `isReservedWord` accepts.
const std::initializer_list<Lit> kLineStarters
    = {u"continue"_k, u"try"_k,   u"throw"_k,    u"return"_k, u"var"_k,     u"let"_k,
       u"const"_k,    u"if"_k,    u"switch"_k,   u"case"_k,   u"default"_k, u"for"_k,
       u"while"_k,    u"break"_k, u"function"_k, u"import"_k, u"export"_k};
const std::initializer_list<Lit> kReservedOthers
    = {u"do"_k,     u"in"_k,    u"of"_k,    u"else"_k,  u"get"_k,  u"set"_k, u"new"_k,   u"catch"_k,  u"finally"_k,
       u"typeof"_k, u"yield"_k, u"async"_k, u"await"_k, u"from"_k, u"as"_k,  u"class"_k, u"extends"_k};
// Callers must pass a word's key as `make` computes it; a key of 0 is never reserved.
bool isReservedWord(Key key)
{
    // Every word of the text is looked up here, in a table of the reserved words' keys a few
    // times their number in size, so that a look-up rarely probes twice.
    constexpr std::size_t kSize = 128;
    static const auto table = [] {
        std::array<Key, kSize> keys {};
        for (const auto& list : {kLineStarters, kReservedOthers}) {
            for (const Lit& w : list) {
                // Multiplying by the constant and keeping the top 7 of 64 bits gives a slot from 0
                // to 127, so no modulo is needed for the first probe.
                std::size_t i = std::size_t((w.key * 0x9E3779B97F4A7C15ull) >> 57);
                // Linear probing: a slot already holding the same key is reused, so a word listed
                // twice takes one slot. The loop ends because 34 keys never fill 128 slots.
                while (keys[i] != 0 && keys[i] != w.key)
                    i = (i + 1) % kSize;
                keys[i] = w.key;
            }
        }
        return keys;
    }();
    // A key of 0 marks an empty slot, so looking it up would wrongly end on an empty slot.
    if (key == 0)
        return false;
    // The probe visits slots in the same order the insertion did, so reaching an empty slot proves
    // the key was never inserted.
    for (std::size_t i = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 57);; i = (i + 1) % kSize) {
        if (table[i] == key)
            return true;
        if (table[i] == 0)
            return false;
    }
}

std::int32_t punctuatorLength(View rest)
{
    // Every operator and token of the text comes here: one switch on the first character
    // finds the longest punctuator.
    const auto at = [rest](std::size_t i) -> char16_t { return i < rest.size() ? rest[i] : 0; };
    const char16_t c1 = at(1);
    const char16_t c2 = at(2);
    switch (rest[0]) {
    // Longest match first: ">>>=" gives 4, ">>>" gives 3, ">>=" gives 3, ">>" gives 2, ">=" gives
    // 2 and ">" gives 1.
    case u'>':
        if (c1 == u'>') {
            if (c2 == u'>')
                return at(3) == u'=' ? 4 : 3;
            return c2 == u'=' ? 3 : 2;
        }
        return c1 == u'=' ? 2 : 1;
    case u'<':
        if (c1 == u'<')
            return c2 == u'=' ? 3 : 2;
        return c1 == u'=' ? 2 : 1;
    case u'=':
        if (c1 == u'=')
            return c2 == u'=' ? 3 : 2;
        return c1 == u'>' ? 2 : 1;
    case u'!':
        if (c1 == u'=')
            return c2 == u'=' ? 3 : 2;
        return 1;
    // "*" and "&" share one pattern: "**=" or "&&=" gives 3, "**" or "&&" gives 2, "*=" or "&="
    // gives 2.
    case u'*':
    case u'&':
        if (c1 == rest[0])
            return c2 == u'=' ? 3 : 2;
        return c1 == u'=' ? 2 : 1;
    case u'|':
        if (c1 == u'|')
            return c2 == u'=' ? 3 : 2;
        // "|>" is measured as one two-character punctuator, just like "|=".
        return c1 == u'=' || c1 == u'>' ? 2 : 1;
    case u'?':
        if (c1 == u'?')
            return c2 == u'=' ? 3 : 2;
        // "?." before a digit is a conditional's "?" and a number.
        return c1 == u'.' && !isDigit(c2) ? 2 : 1;
    // A lone "." or ".." gives 0 here, because the lexer makes a single dot a Dot token itself.
    case u'.':
        return c1 == u'.' && c2 == u'.' ? 3 : 0;
    case u':':
        return c1 == u':' ? 2 : 1;
    case u'+':
    case u'-':
        // "++", "--", "+=" and "-=" give 2; no three-character form starts with these.
        return c1 == rest[0] || c1 == u'=' ? 2 : 1;
    case u'/':
    case u'^':
    case u'%':
        return c1 == u'=' ? 2 : 1;
    case u'~':
        return 1;
    default:
        return 0;
    }
}

Token Lexer::nextMain()
{
    // Comments are returned by `next` like tokens. They are skipped here, so `m_last` is never a
    // comment and regex detection sees the real previous token.
    Token t = next(m_last);
    // Taken before the loop, so the range from here to `end()` after it covers exactly the
    // comments between the previous token and this one.
    const std::int32_t commentsBegin = m_comments->end();
    while (t.type == T::Comment || t.type == T::BlockComment) {
        m_comments->push(t);
        t = next(m_last);
    }
    t.commentsBegin = commentsBegin;
    t.commentsEnd = m_comments->end();
    // A block comment that spans lines goes on lines of its own, so the token after it
    // starts a line as if the source had a line break there (as it has for the language).
    if (t.newlines == 0 && t.commentsEnd > commentsBegin) {
        const Token& c = m_comments->at(t.commentsEnd - 1);
        if (c.type == T::BlockComment && View(m_s + c.pos, std::size_t(c.len)).find(u'\n') != View::npos)
            t.newlines = 1;
    }
    if (t.type == T::StartBlock || t.type == T::StartExpr) {
        // Whether a ")" closing this bracket ends a condition, after which "/" starts a
        // regular expression.
        // "for await (" opens a loop's head as "for (" does.
        const bool head
            = m_last.type == T::Reserved
              && (in(text(m_last), {u"if"sv, u"while"sv, u"for"sv}) || (m_forBeforeLast && text(m_last) == u"await"sv));
        m_open.push_back(OpenBracket {m_s[t.pos], head});
    } else if (t.type == T::EndBlock || t.type == T::EndExpr) {
        const char16_t c = m_s[t.pos];
        const char16_t o = m_open.empty() ? 0 : m_open.back().c;
        // Only a matching pair pops. A mismatched or extra closer leaves the stack as it is and
        // marks the text irregular.
        if ((c == u']' && o == u'[') || (c == u')' && o == u'(') || (c == u'}' && o == u'{')) {
            t.afterCondition = c == u')' && m_open.back().condition;
            m_open.pop_back();
        } else {
            m_irregular = true;
        }
    } else if (t.type == T::Eof && !m_open.empty()) {
        m_irregular = true;
    }
    // Set from `m_last` before it is replaced, so on the next call it tells whether the token two
    // back was "for".
    m_forBeforeLast = m_last.type == T::Reserved && text(m_last) == u"for"sv;
    m_last = t;
    return t;
}

void Lexer::readWhitespace()
{
    // `m_wsLen` counts the blanks after the last line break, or all blanks if there was none. For
    // "\n\n    x", `m_newlines` is 2 and `m_wsLen` is 4.
    m_newlines = 0;
    const std::int32_t begin = m_i;
    std::int32_t lineStart = begin;
    while (m_i < m_n) {
        const char16_t c = m_s[m_i];
        // Most tokens follow another directly: a visible ASCII character ends the blanks.
        if (c > u' ' && c < 0x7F)
            break;
        if (isNewlineChar(c)) {
            ++m_newlines;
            // Restarting the count after each line break keeps only the indentation of the token's
            // own line.
            lineStart = m_i + 1;
        } else if (!isSpaceChar(c)) {
            break;
        }
        ++m_i;
    }
    m_wsLen = m_i - lineStart;
}

Token Lexer::make(T type, std::int32_t begin)
{
    Token t;
    t.type = type;
    t.pos = begin;
    t.len = m_i - begin;
    t.newlines = m_newlines;
    t.wsLen = m_wsLen;
    // Every token gets the key of its own text, which `isReservedWord` and `in` comparisons can
    // use.
    t.key = keyOf(View(m_s + begin, std::size_t(t.len)));
    return t;
}

bool Lexer::unicodeEscapeAt(std::int32_t i) const
{
    return i + 5 < m_n && m_s[i] == u'\\' && m_s[i + 1] == u'u' && isHex(m_s[i + 2]) && isHex(m_s[i + 3])
           && isHex(m_s[i + 4]) && isHex(m_s[i + 5]);
}

Token Lexer::next(const Token& prev, int depth)
{
    readWhitespace();
    const std::int32_t begin = m_i;
    if (m_i >= m_n)
        return make(T::Eof, begin);
    const char16_t c = m_s[m_i];
    const char16_t c1 = m_i + 1 < m_n ? m_s[m_i + 1] : 0;

    // A "#!" line is honoured only at offset 0 of the text. Its token excludes trailing spaces,
    // and the second loop then skips those spaces so the next token starts at the line break.
    if (c == u'#' && c1 == u'!' && m_i == 0) {
        while (m_i < m_n && !isNewlineChar(m_s[m_i]))
            ++m_i;
        while (m_i > begin && isSpaceChar(m_s[m_i - 1]))
            --m_i;
        Token t = make(T::Unknown, begin);
        t.lineEnd = true;
        while (m_i < m_n && !isNewlineChar(m_s[m_i]))
            ++m_i;
        return t;
    }
    if (c == u'\'' || c == u'"') {
        ++m_i;
        // `m_i` is already past the opening quote. An unclosed string ends before the line break,
        // so that break still counts for the next token.
        const bool closed = skipQuoted(c);
        Token t = make(T::String, begin);
        t.lineEnd = !closed;
        if (!closed)
            breaksRule(depth);
        return t;
    }
    if (c == u'`') {
        ++m_i;
        if (!skipTemplate(depth))
            breaksRule(depth);
        return make(T::String, begin);
    }
    if (isIdentStart(c) || (c == u'\\' && unicodeEscapeAt(m_i))) {
        if (c == u'\\')
            m_i += 6;
        else
            m_i += (c >= 0xD800 && c <= 0xDBFF && c1 >= 0xDC00 && c1 <= 0xDFFF) ? 2 : 1;
        while (m_i < m_n) {
            if (isIdentPart(m_s[m_i]))
                ++m_i;
            else if (unicodeEscapeAt(m_i))
                m_i += 6;
            else
                break;
        }
        Token t = make(T::Word, begin);
        const View word = text(t);
        // A private name or a decorator is "#" or "@" with a name after it. A "#!" line that
        // a file joined into a bundle brought along is read as it always was.
        if ((c == u'#' || c == u'@') && (word.size() < 2 || isDigit(word[1]))
            && !(c == u'#' && c1 == u'!' && m_newlines > 0 && m_wsLen == 0))
            breaksRule(depth);
        // After "." (including "?.") or after get/set, a reserved word is a property or method
        // name, so it stays a Word.
        const bool afterDot
            = prev.type == T::Dot || (prev.type == T::Reserved && (text(prev) == u"set"sv || text(prev) == u"get"sv));
        // Operators spelled as words take an operand, which may be a regular expression.
        t.takesOperand = !afterDot && in(word, {u"void"sv, u"delete"sv, u"instanceof"sv});
        if (!afterDot && isReservedWord(t.key)) {
            // "in" or "of" after a name or string is an operator, as in "k in obj" or "const k of
            // list". Elsewhere it stays Reserved.
            if ((word == u"in"sv || word == u"of"sv) && (prev.type == T::Word || prev.type == T::String))
                t.type = T::Operator;
            else
                t.type = T::Reserved;
        }
        return t;
    }
    // ".5" starts a number, so a dot before a digit never becomes a Dot token.
    if (isDigit(c) || (c == u'.' && isDigit(c1))) {
        readNumber();
        return make(T::Word, begin);
    }
    switch (c) {
    case u'(':
    case u'[':
        ++m_i;
        return make(T::StartExpr, begin);
    case u')':
    case u']':
        ++m_i;
        return make(T::EndExpr, begin);
    case u'{':
        ++m_i;
        return make(T::StartBlock, begin);
    case u'}':
        ++m_i;
        return make(T::EndBlock, begin);
    case u';':
        ++m_i;
        return make(T::Semicolon, begin);
    case u',':
        ++m_i;
        return make(T::Comma, begin);
    case u'.':
        // Only "..." is a longer punctuator; a dot before one other dot is a dot, which
        // it stays wherever the other goes.
        if (!isDigit(c1) && !(c1 == u'.' && m_i + 2 < m_n && m_s[m_i + 2] == u'.')) {
            ++m_i;
            return make(T::Dot, begin);
        }
        break;
    default:
        break;
    }
    // An unclosed block comment runs to the end of the text and is flagged as breaking the rule.
    if (c == u'/' && c1 == u'*') {
        m_i += 2;
        while (m_i < m_n && !(m_s[m_i] == u'*' && m_i + 1 < m_n && m_s[m_i + 1] == u'/'))
            ++m_i;
        if (m_i < m_n)
            m_i += 2;
        else
            breaksRule(depth);
        m_i = std::min(m_i, m_n);
        return make(T::BlockComment, begin);
    }
    if (c == u'/' && c1 == u'/') {
        // Stops before the line break, so the next token still counts it in `newlines`.
        while (m_i < m_n && !isNewlineChar(m_s[m_i]))
            ++m_i;
        return make(T::Comment, begin);
    }
    // A "/" that `allowRegex` rejects falls through to `punctuationLength` as division or "/=".
    if (c == u'/' && allowRegex(prev)) {
        const bool closed = readRegex();
        Token t = make(T::String, begin);
        t.lineEnd = !closed;
        if (!closed)
            breaksRule(depth);
        return t;
    }
    const std::int32_t len = punctuationLength();
    if (len > 0) {
        m_i += len;
        Token t = make(T::Operator, begin);
        // A lone "=" gets its own type, separate from "==" and "=>". A two-character "?." counts
        // as a Dot for optional chaining.
        if (len == 1 && c == u'=')
            t.type = T::Equals;
        else if (len == 2 && c == u'?' && c1 == u'.')
            t.type = T::Dot;
        return t;
    }
    // Any other character becomes a one-character Unknown token, or two for a surrogate pair, and
    // marks the text as breaking a rule.
    m_i += (c >= 0xD800 && c <= 0xDBFF && c1 >= 0xDC00 && c1 <= 0xDFFF) ? 2 : 1;
    breaksRule(depth);
    return make(T::Unknown, begin);
}

bool Lexer::skipQuoted(char16_t quote)
{
    while (m_i < m_n) {
        const char16_t c = m_s[m_i];
        if (c == quote) {
            ++m_i;
            return true;
        }
        if (isNewlineChar(c))
            return false;
        // A backslash skips the next character, so "\'" does not close the string. A backslash
        // before a line break continues the string onto the next line.
        if (c == u'\\' && m_i + 1 < m_n)
            ++m_i;
        ++m_i;
    }
    return false;
}

bool Lexer::skipTemplate(int depth)
{
    while (m_i < m_n) {
        const char16_t c = m_s[m_i];
        if (c == u'\\') {
            m_i += 2;
        } else if (c == u'`') {
            ++m_i;
            return true;
        } else if (c == u'$' && m_i + 1 < m_n && m_s[m_i + 1] == u'{') {
            m_i += 2;
            // The substitution is read as code, so a backtick or "}" inside a nested string or
            // template does not end the outer template.
            skipSubstitution(depth + 1);
        } else {
            ++m_i;
        }
    }
    // An unclosed template consumes the rest of the text.
    m_i = m_n;
    return false;
}

void Lexer::skipSubstitution(int depth)
{
    // Past 64 nested substitutions the code is no longer tokenized; a plain scan to "}" or a
    // backtick bounds the recursion.
    if (depth > 64) {
        while (m_i < m_n && m_s[m_i] != u'}' && m_s[m_i] != u'`')
            ++m_i;
        if (m_i < m_n && m_s[m_i] == u'}')
            ++m_i;
        return;
    }
    const std::int32_t newlines = m_newlines;
    const std::int32_t wsLen = m_wsLen;
    // Starting `prev` as "{" lets a "/" at the start of the substitution begin a regular
    // expression.
    Token prev;
    prev.type = T::StartBlock;
    std::int32_t braces = 0;
    for (;;) {
        const Token t = next(prev, depth);
        // The count of braces keeps the "}" of an object literal, as in "${ {a: 1}.a }", from
        // ending the substitution.
        if (t.type == T::Eof || (t.type == T::EndBlock && braces == 0))
            break;
        if (t.type == T::StartBlock)
            ++braces;
        else if (t.type == T::EndBlock)
            --braces;
        if (t.type != T::Comment && t.type != T::BlockComment)
            prev = t;
    }
    // The nested `next` calls overwrite the blanks. Restoring them lets `make` for the template
    // token record the blanks before its backtick.
    m_newlines = newlines;
    m_wsLen = wsLen;
}

void Lexer::readNumber()
{
    const char16_t c = m_s[m_i];
    const char16_t c1 = m_i + 1 < m_n ? m_s[m_i + 1] : 0;
    auto digitsWhile = [this](auto pred) {
        while (m_i < m_n && (pred(m_s[m_i]) || m_s[m_i] == u'_'))
            ++m_i;
    };
    // Prefixed numbers take only their own digits, plus "_" separators, and an optional "n"
    // suffix. For example, "0xFF_FFn" is read whole.
    if (c == u'0' && (c1 == u'x' || c1 == u'X' || c1 == u'o' || c1 == u'O' || c1 == u'b' || c1 == u'B')) {
        m_i += 2;
        if (c1 == u'x' || c1 == u'X')
            digitsWhile(isHex);
        else if (c1 == u'o' || c1 == u'O')
            digitsWhile([](char16_t d) { return d >= u'0' && d <= u'7'; });
        else
            digitsWhile([](char16_t d) { return d == u'0' || d == u'1'; });
        if (m_i < m_n && m_s[m_i] == u'n')
            ++m_i;
        return;
    }
    if (c == u'.') {
        ++m_i;
        digitsWhile(isDigit);
    } else {
        digitsWhile(isDigit);
        // "10n" ends at the suffix; a BigInt has no fraction or exponent.
        if (m_i < m_n && m_s[m_i] == u'n') {
            ++m_i;
            return;
        }
        if (m_i < m_n && m_s[m_i] == u'.')
            ++m_i;
        digitsWhile(isDigit);
    }
    if (m_i < m_n && (m_s[m_i] == u'e' || m_s[m_i] == u'E')) {
        std::int32_t j = m_i + 1;
        if (j < m_n && (m_s[j] == u'+' || m_s[j] == u'-'))
            ++j;
        // The exponent is taken only if a digit or "_" follows. So in "1e" or "1e+" only "1" is
        // read, and the rest becomes other tokens.
        if (j < m_n && (isDigit(m_s[j]) || m_s[j] == u'_')) {
            m_i = j;
            digitsWhile(isDigit);
        }
    }
}

bool Lexer::allowRegex(const Token& prev) const
{
    switch (prev.type) {
    case T::Reserved:
        return in(text(prev), {u"return"sv, u"case"sv, u"throw"sv, u"else"sv, u"do"sv, u"typeof"sv, u"yield"sv,
                               u"await"sv, u"new"sv, u"extends"sv});
    case T::EndExpr:
        // A ")" allows a regex only if it closes an if/while/for head, as in "if (x) /a/.test(s)".
        // After "f(x)", a "/" divides.
        return prev.afterCondition;
    case T::Word:
        // After a name or number a "/" divides, except after "void", "delete" or "instanceof".
        return prev.takesOperand;
    case T::StartExpr:
    case T::StartBlock:
    case T::Start:
    case T::EndBlock:
    case T::Operator:
    case T::Equals:
    case T::Eof:
    case T::Semicolon:
    case T::Comma:
        return true;
    default:
        return false;
    }
}

bool Lexer::readRegex()
{
    // Skips the opening "/". Inside a class, "[...]", a "/" does not end the regex, so "/[/]/" is
    // read whole.
    ++m_i;
    bool escaped = false;
    bool inClass = false;
    while (m_i < m_n) {
        const char16_t c = m_s[m_i];
        if (isNewlineChar(c))
            break;
        if (!escaped && !inClass && c == u'/')
            break;
        if (!escaped) {
            escaped = c == u'\\';
            if (c == u'[')
                inClass = true;
            else if (c == u']')
                inClass = false;
        } else {
            escaped = false;
        }
        ++m_i;
    }
    // Flags such as "gi" are consumed after the closing slash. A regex cut off by a line break or
    // the end of the text returns false.
    if (m_i < m_n && m_s[m_i] == u'/') {
        ++m_i;
        while (m_i < m_n && isIdentPart(m_s[m_i]))
            ++m_i;
        return true;
    }
    return false;
}

// Batches travel from the thread to the caller and back empty: a few of them in flight keep
// both busy, and the memory stays that of some ten thousand tokens however long the text
// (fresh memory costs a page fault a page: larger batches saved hand-overs but cost more).
// Each side wakes the other only when it waits: the caller when it has no tokens left, the
// thread when it has no empty batch, and then only once half of them are back, so that a
// 1.5 MiB bundle costs about seventy hand-overs rather than one a batch.
struct TokenStream::Ahead {
    // Eight batches of 2048 tokens. The thread waits until four are free again before it resumes.
    static constexpr std::size_t kBatch = 2048;
    static constexpr std::size_t kBatches = 8;
    static constexpr std::size_t kRefill = kBatches / 2;

    std::mutex mutex;
    // The caller waits on `ready`; the thread on `spare`. Each side notifies only when the other's
    // waits flag is set.
    std::condition_variable ready; // a full batch or a failure, for the caller
    std::condition_variable spare; // empty batches or the stop, for the thread
    std::deque<std::vector<Token>> full;
    std::vector<std::vector<Token>> empty;
    // These flags let each side skip the notify call when the other side is not waiting.
    bool takerWaits = false;
    bool makerWaits = false;
    bool stop = false;
    // Set if the thread throws. The caller rethrows it once no full batch is left.
    std::exception_ptr failure;
    std::thread thread;
};

// When reading ahead, the lexer writes comments into `m_lexerComments`, which only the thread
// touches. The caller's `m_comments` is filled from the batches.
TokenStream::TokenStream(View src, bool ahead)
    : m_lexer(src, ahead ? &m_lexerComments : &m_comments)
{
    if (!ahead)
        return;
    m_ahead = std::make_unique<Ahead>();
    for (std::size_t k = 0; k < Ahead::kBatches; ++k) {
        m_ahead->empty.emplace_back();
        // `produce` checks the size before each token but then pushes that token's comments and
        // the token itself, so a batch can pass `kBatch`. The extra room covers that.
        m_ahead->empty.back().reserve(Ahead::kBatch + 64);
    }
    // The pool and `m_ahead` are set up before the thread starts, because `produce` uses them at
    // once.
    m_ahead->thread = std::thread([this] { produce(); });
}

TokenStream::~TokenStream()
{
    // The thread reads `m_lexer` and the batch pool, so it is joined here before those members are
    // destroyed.
    stopAhead();
}

bool TokenStream::irregular()
{
    // Joining first means the flag is read after the thread's last use of the lexer. It covers
    // only the text tokenized up to that point.
    stopAhead();
    return m_lexer.irregular();
}

Token TokenStream::nextAhead()
{
    for (;;) {
        while (m_at < m_batch.size()) {
            const Token& t = m_batch[m_at];
            if (t.type == T::Comment || t.type == T::BlockComment) {
                // Comments move to `m_comments` in the order the lexer saw them, before the token
                // whose range names them.
                m_comments.push(t);
                ++m_at;
                continue;
            }
            if (t.type != T::Eof) {
                ++m_at;
                return t;
            }
            // The end token is the last the thread gives; every further call gets the end
            // token the tokenizer gives there, with no blanks or comments before it.
            Token end = t;
            if (m_ended) {
                end.newlines = 0;
                end.wsLen = 0;
                end.commentsBegin = end.commentsEnd = m_comments.end();
            }
            m_ended = true;
            return end;
        }
        std::unique_lock lock(m_ahead->mutex);
        // The default-constructed `m_batch` has no capacity and is not returned; each batch that
        // came from the pool goes back once it is drained.
        if (m_batch.capacity() > 0) {
            m_batch.clear();
            m_ahead->empty.push_back(std::move(m_batch));
            // The thread is woken only once `kRefill` batches are free, matching its wait
            // condition, not once per returned batch.
            if (m_ahead->makerWaits && m_ahead->empty.size() >= Ahead::kRefill)
                m_ahead->spare.notify_one();
        }
        if (m_ahead->full.empty() && !m_ahead->failure) {
            m_ahead->takerWaits = true;
            m_ahead->ready.wait(lock, [this] { return !m_ahead->full.empty() || m_ahead->failure; });
            m_ahead->takerWaits = false;
        }
        // Batches made before a failure are still delivered; the failure is rethrown only when
        // none are left.
        if (m_ahead->full.empty())
            std::rethrow_exception(m_ahead->failure);
        m_batch = std::move(m_ahead->full.front());
        m_ahead->full.pop_front();
        m_at = 0;
    }
}

void TokenStream::produce()
{
    try {
        for (bool end = false; !end;) {
            std::vector<Token> batch;
            {
                std::unique_lock lock(m_ahead->mutex);
                // The thread waits only when no empty batch is left, and then until half the pool
                // is back or a stop is requested.
                if (m_ahead->empty.empty() && !m_ahead->stop) {
                    m_ahead->makerWaits = true;
                    m_ahead->spare.wait(lock,
                                        [this] { return m_ahead->stop || m_ahead->empty.size() >= Ahead::kRefill; });
                    m_ahead->makerWaits = false;
                }
                // A stop is seen only here, between batches, so a batch being filled is finished
                // first.
                if (m_ahead->stop)
                    return;
                batch = std::move(m_ahead->empty.back());
                m_ahead->empty.pop_back();
            }
            while (batch.size() < Ahead::kBatch && !end) {
                const Token t = m_lexer.nextMain();
                for (std::int32_t k = t.commentsBegin; k < t.commentsEnd; ++k)
                    batch.push_back(m_lexerComments.at(k));
                // Comments copied into the batch are dropped from the lexer's list, which keeps
                // memory bounded for long text.
                m_lexerComments.dropBefore(t.commentsEnd);
                batch.push_back(t);
                // The end token is the last one produced; the loop and the thread end after its
                // batch is handed over.
                end = t.type == T::Eof;
            }
            std::lock_guard lock(m_ahead->mutex);
            m_ahead->full.push_back(std::move(batch));
            if (m_ahead->takerWaits)
                m_ahead->ready.notify_one();
        }
    } catch (...) {
        std::lock_guard lock(m_ahead->mutex);
        m_ahead->failure = std::current_exception();
        // Wakes the caller even if it is not waiting yet, since the caller checks `failure` before
        // waiting.
        m_ahead->ready.notify_one();
    }
}

void TokenStream::stopAhead()
{
    // After `join` the thread is no longer joinable, so calls after the first, from `irregular` or
    // the destructor, do nothing.
    if (!m_ahead || !m_ahead->thread.joinable())
        return;
    {
        std::lock_guard lock(m_ahead->mutex);
        m_ahead->stop = true;
        // Wakes a thread waiting for empty batches. A thread that is filling a batch finishes it,
        // hands it over, and then sees the stop.
        m_ahead->spare.notify_one();
    }
    m_ahead->thread.join();
}

} // namespace beautify
