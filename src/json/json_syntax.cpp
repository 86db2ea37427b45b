/*
 * Checks JSON text against the grammar without building a value, finds where a value ends in text
 * already known valid, turns an offset into a line and column, and lists the numbers the engine
 * would not write back as they stand. Checker is one template over UTF-16 units and UTF-8 bytes.
 * Its run loop moves between three expectations and keeps open brackets on a vector, not the call
 * stack. string, number and literal each move m_pos past one token, or record the first problem
 * through fail, which ends run. jsonNumbersWrittenOtherwise is a separate scan that does not
 * validate, and relies on the text being valid.
 */
#include "json/json_syntax.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

// How often, in characters, the progress callback is asked whether to go on.
constexpr qsizetype kProgressStep = 1 << 18;

bool isDigit(char32_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char32_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Char is char16_t for text, or unsigned char for UTF-8: the grammar's characters are all
// ASCII, and every other character (one unit or several) is allowed only inside strings.
template <class Char> class Checker {
public:
    // A next report of -1 marks that there is no callback, so the progress check in run never
    // fires.
    Checker(const Char* p, qsizetype n, const JsonSyntaxOptions& options)
        : m_p(p)
        , m_n(n)
        , m_options(options)
        , m_nextReport(options.progress ? kProgressStep : -1)
    {
    }

    JsonSyntaxResult run();

private:
    enum class Expect { Value, Key, AfterValue };

    void skipBlanks()
    {
        while (m_pos < m_n && isJsonBlank(m_p[m_pos]))
            ++m_pos;
    }
    // Returns false so callers can write return fail(...). Every caller stops right after a
    // failure, so the result keeps the first problem found.
    bool fail(JsonSyntaxProblem problem, qsizetype at)
    {
        m_result.problem = problem;
        m_result.offset = at;
        return false;
    }
    // At the end of the text this is an UnexpectedEnd at n; otherwise it is the character at
    // m_pos.
    bool unexpected()
    {
        return m_pos >= m_n ? fail(JsonSyntaxProblem::UnexpectedEnd, m_n)
                            : fail(JsonSyntaxProblem::UnexpectedCharacter, m_pos);
    }
    bool string();
    bool number();
    bool literal(const char16_t* word, qsizetype length);
    bool open(char16_t kind);
    void close();

    const Char* m_p;
    qsizetype m_n;
    const JsonSyntaxOptions& m_options;
    qsizetype m_pos = 0;
    // The offset at which progress is next asked.
    qsizetype m_nextReport;
    std::vector<char16_t> m_kinds; // '[' or '{' per open level
    std::vector<qsizetype> m_begins; // where each open level began, when spans are collected
    JsonSyntaxResult m_result;
};

// Expects m_pos on the opening quote. Raw control characters below 0x20 are refused. Other units,
// such as the bytes of a multi-byte UTF-8 character or a surrogate, pass as plain characters.
template <class Char> bool Checker<Char>::string()
{
    ++m_pos; // the opening quote
    for (;;) {
        if (m_pos >= m_n)
            return fail(JsonSyntaxProblem::UnexpectedEnd, m_n);
        const char32_t c = m_p[m_pos];
        if (c == u'"') {
            ++m_pos;
            return true;
        }
        if (c < 0x20)
            return fail(JsonSyntaxProblem::UnexpectedCharacter, m_pos);
        if (c != u'\\') {
            ++m_pos;
            continue;
        }
        ++m_pos;
        if (m_pos >= m_n)
            return fail(JsonSyntaxProblem::UnexpectedEnd, m_n);
        switch (m_p[m_pos]) {
        case u'"':
        case u'\\':
        case u'/':
        case u'b':
        case u'f':
        case u'n':
        case u'r':
        case u't':
            ++m_pos;
            break;
        case u'u':
            ++m_pos;
            for (int i = 0; i < 4; ++i, ++m_pos) {
                if (m_pos >= m_n)
                    return fail(JsonSyntaxProblem::UnexpectedEnd, m_n);
                if (!isHexDigit(m_p[m_pos]))
                    return fail(JsonSyntaxProblem::UnexpectedCharacter, m_pos);
            }
            break;
        default:
            return fail(JsonSyntaxProblem::UnexpectedCharacter, m_pos);
        }
    }
}

// Follows JSON's number grammar. "-" alone, "1." and "1e+" each fail where a digit is missing.
template <class Char> bool Checker<Char>::number()
{
    if (m_p[m_pos] == u'-')
        ++m_pos;
    if (m_pos >= m_n || !isDigit(m_p[m_pos]))
        return unexpected();
    // A leading 0 stands alone. In "01" the number ends after the 0, and run then fails at the 1
    // while expecting a comma or a bracket.
    if (m_p[m_pos] == u'0') {
        ++m_pos;
    } else {
        while (m_pos < m_n && isDigit(m_p[m_pos]))
            ++m_pos;
    }
    if (m_pos < m_n && m_p[m_pos] == u'.') {
        ++m_pos;
        if (m_pos >= m_n || !isDigit(m_p[m_pos]))
            return unexpected();
        while (m_pos < m_n && isDigit(m_p[m_pos]))
            ++m_pos;
    }
    if (m_pos < m_n && (m_p[m_pos] == u'e' || m_p[m_pos] == u'E')) {
        ++m_pos;
        if (m_pos < m_n && (m_p[m_pos] == u'+' || m_p[m_pos] == u'-'))
            ++m_pos;
        if (m_pos >= m_n || !isDigit(m_p[m_pos]))
            return unexpected();
        while (m_pos < m_n && isDigit(m_p[m_pos]))
            ++m_pos;
    }
    return true;
}

// Matches unit by unit. "tru" at the end of the text gives UnexpectedEnd at n, and "trux" gives
// UnexpectedCharacter at the x.
template <class Char> bool Checker<Char>::literal(const char16_t* word, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i, ++m_pos) {
        if (m_pos >= m_n || m_p[m_pos] != word[i])
            return unexpected();
    }
    return true;
}

template <class Char> bool Checker<Char>::open(char16_t kind)
{
    m_kinds.push_back(kind);
    // Begins are pushed only when spans are collected, so m_begins mirrors m_kinds only in that
    // case, and close pops it under the same test.
    if (m_options.spanMinimum > 0)
        m_begins.push_back(m_pos);
    // depth is the largest stack size seen: "[[1]]" gives 2.
    m_result.depth = std::max(m_result.depth, int(m_kinds.size()));
    ++m_pos;
    return true;
}

template <class Char> void Checker<Char>::close()
{
    m_kinds.pop_back();
    if (m_options.spanMinimum > 0) {
        const qsizetype begin = m_begins.back();
        m_begins.pop_back();
        // The length counts both brackets: "[]" opening at 10 closes at 11, so its length is 2.
        if (m_pos - begin + 1 >= m_options.spanMinimum)
            m_result.spans.push_back({begin, m_pos});
    }
    ++m_pos;
}

// Value and Key are always entered with blanks already skipped. The start, each opening bracket,
// each comma and each colon call skipBlanks first, and neither state skips blanks itself.
template <class Char> JsonSyntaxResult Checker<Char>::run()
{
    skipBlanks();
    m_result.valueBegin = m_pos;
    Expect expect = Expect::Value;
    for (;;) {
        if (m_pos >= m_nextReport && m_nextReport >= 0) {
            if (!m_options.progress(m_pos)) {
                fail(JsonSyntaxProblem::Stopped, m_pos);
                break;
            }
            // The next report is counted from where the check actually is, since one long string
            // may carry m_pos far past the due point.
            m_nextReport = m_pos + kProgressStep;
        }
        if (expect == Expect::AfterValue) {
            skipBlanks();
            // An empty stack means the top-level value is complete, so anything but blanks after
            // it fails: "1 2" fails at the 2.
            if (m_kinds.empty()) {
                if (m_pos < m_n)
                    fail(JsonSyntaxProblem::UnexpectedCharacter, m_pos);
                break;
            }
            if (m_pos >= m_n) {
                fail(JsonSyntaxProblem::UnexpectedEnd, m_n);
                break;
            }
            const char32_t c = m_p[m_pos];
            const char16_t kind = m_kinds.back();
            if (c == u',') {
                ++m_pos;
                skipBlanks();
                // After "[1," the Value state sees "]" and falls to unexpected, so trailing commas
                // are refused.
                expect = kind == u'[' ? Expect::Value : Expect::Key;
            } else if ((kind == u'[' && c == u']') || (kind == u'{' && c == u'}')) {
                close();
            } else {
                fail(JsonSyntaxProblem::UnexpectedCharacter, m_pos);
                break;
            }
            continue;
        }
        if (expect == Expect::Key) {
            if (m_pos >= m_n || m_p[m_pos] != u'"') {
                unexpected();
                break;
            }
            if (!string())
                break;
            skipBlanks();
            if (m_pos >= m_n || m_p[m_pos] != u':') {
                unexpected();
                break;
            }
            ++m_pos;
            skipBlanks();
            expect = Expect::Value;
            continue;
        }
        // A value.
        if (m_pos >= m_n) {
            fail(JsonSyntaxProblem::UnexpectedEnd, m_n);
            break;
        }
        bool ok = true;
        switch (m_p[m_pos]) {
        case u'{':
            if (!open(u'{'))
                return m_result;
            skipBlanks();
            // "{}" must close here, because the Key state refuses anything but a quote.
            if (m_pos < m_n && m_p[m_pos] == u'}') {
                close();
                expect = Expect::AfterValue;
            } else {
                expect = Expect::Key;
            }
            continue;
        case u'[':
            if (!open(u'['))
                return m_result;
            skipBlanks();
            if (m_pos < m_n && m_p[m_pos] == u']') {
                close();
                expect = Expect::AfterValue;
            } else {
                expect = Expect::Value;
            }
            continue;
        case u'"':
            ok = string();
            break;
        case u't':
            ok = literal(u"true", 4);
            break;
        case u'f':
            ok = literal(u"false", 5);
            break;
        case u'n':
            ok = literal(u"null", 4);
            break;
        default:
            if (m_p[m_pos] == u'-' || isDigit(m_p[m_pos]))
                ok = number();
            else
                ok = unexpected();
        }
        if (!ok)
            break;
        expect = Expect::AfterValue;
    }
    // Spans are pushed as they close, inner ones before outer ones, so they are sorted into the
    // order of their begins. This happens only on success.
    if (m_result.ok())
        std::sort(m_result.spans.begin(), m_result.spans.end(),
                  [](const JsonSpan& a, const JsonSpan& b) { return a.begin < b.begin; });
    return m_result;
}

// Assumes valid text. Strings are skipped with their escapes, so brackets inside them are not
// counted. The do-while ends once depth is back at 0. Example: "[1,[2]]" from 0 returns 7. "true,"
// from 0 returns 4, the offset of the comma. A value that runs off the text returns n.
template <class Char> qsizetype valueEnd(const Char* p, qsizetype n, qsizetype begin)
{
    qsizetype i = begin;
    int depth = 0;
    do {
        if (i >= n)
            return n;
        const char32_t c = p[i];
        if (c == u'"') {
            for (++i; i < n && p[i] != u'"'; ++i) {
                if (p[i] == u'\\')
                    ++i;
            }
            // Steps past the closing quote.
            ++i;
        } else if (c == u'[' || c == u'{') {
            ++depth;
            ++i;
        } else if (c == u']' || c == u'}') {
            --depth;
            ++i;
        } else if (depth == 0) {
            // A number or a word: it runs to the next delimiter.
            while (i < n && !isJsonBlank(p[i]) && p[i] != u',' && p[i] != u']' && p[i] != u'}' && p[i] != u':')
                ++i;
        } else {
            ++i;
        }
    } while (depth > 0);
    return i;
}

const unsigned char* bytesOf(QByteArrayView utf8)
{
    return reinterpret_cast<const unsigned char*>(utf8.data());
}

} // namespace

JsonSyntaxResult checkJsonSyntax(QStringView text, const JsonSyntaxOptions& options)
{
    return Checker<char16_t>(text.utf16(), text.size(), options).run();
}

JsonSyntaxResult checkJsonSyntax(QByteArrayView utf8, const JsonSyntaxOptions& options)
{
    return Checker<unsigned char>(bytesOf(utf8), utf8.size(), options).run();
}

JsonTextPlace jsonTextPlace(QByteArrayView utf8, qsizetype offset)
{
    JsonTextPlace place;
    offset = std::clamp<qsizetype>(offset, 0, utf8.size());
    const unsigned char* p = bytesOf(utf8);
    for (qsizetype i = 0; i < offset; ++i) {
        if (p[i] == '\r' || p[i] == '\n') {
            // CR LF counts as one line end only when both bytes lie before offset.
            if (p[i] == '\r' && i + 1 < offset && p[i + 1] == '\n')
                ++i;
            ++place.line;
            place.column = 1;
        } else if ((p[i] & 0xC0) != 0x80) {
            ++place.column; // a character's first byte
        }
    }
    return place;
}

JsonTextPlace jsonTextPlace(QStringView text, qsizetype offset)
{
    JsonTextPlace place;
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    for (qsizetype i = 0; i < offset; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < offset && text[i + 1] == u'\n')
                ++i;
            ++place.line;
            place.column = 1;
        } else if (!(QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate())) {
            ++place.column;
        }
    }
    return place;
}

qsizetype jsonValueEnd(QStringView text, qsizetype begin)
{
    return valueEnd(text.utf16(), text.size(), begin);
}

qsizetype jsonValueEnd(QByteArrayView utf8, qsizetype begin)
{
    return valueEnd(bytesOf(utf8), utf8.size(), begin);
}

namespace {

// Whether the engine writes the number literal exactly as it stands: a plain decimal of at
// most fifteen significant digits (a double holds them all) between 1e-6 and 1e21, without
// trailing zeros in its fraction, and not -0.
bool writtenAsItStands(QStringView number)
{
    qsizetype i = 0;
    const qsizetype n = number.size();
    if (i < n && number[i] == u'-')
        ++i;
    const qsizetype integerBegin = i;
    while (i < n && number[i] >= u'0' && number[i] <= u'9')
        ++i;
    const qsizetype integerDigits = i - integerBegin;
    // Refuses a missing integer part, a leading zero such as "012", and more than 21 integer
    // digits.
    if (integerDigits == 0 || (integerDigits > 1 && number[integerBegin] == u'0') || integerDigits > 21)
        return false;
    const bool zeroInteger = number[integerBegin] == u'0';
    qsizetype significant = zeroInteger ? 0 : integerDigits;
    if (i < n && number[i] == u'.') {
        ++i;
        const qsizetype fractionBegin = i;
        while (i < n && number[i] >= u'0' && number[i] <= u'9')
            ++i;
        // "1.50" and "1." both fail here.
        if (i == fractionBegin || number[i - 1] == u'0')
            return false;
        qsizetype leadingZeros = 0;
        if (zeroInteger) {
            // This loop always stops inside the fraction, because the check above ensures the
            // fraction's last digit is not 0.
            while (number[fractionBegin + leadingZeros] == u'0')
                ++leadingZeros;
            // "0.000001" has five leading zeros and passes; "0.0000001" has six and fails.
            if (leadingZeros > 5)
                return false;
        }
        // Fraction zeros count as significant only after a nonzero integer part: "1.05" has 3
        // significant digits, and "0.00123" also has 3.
        significant += i - fractionBegin - leadingZeros;
    } else if (zeroInteger && integerBegin > 0) {
        return false; // -0
    }
    // i must reach n, so any exponent fails: "1e5" stops at the e. "1234567890123456" has 16
    // significant digits and fails.
    return i == n && significant <= 15;
}

bool numberCharacter(char16_t u)
{
    return (u >= u'0' && u <= u'9') || u == u'-' || u == u'+' || u == u'.' || u == u'e' || u == u'E';
}

} // namespace

// Strings are skipped whole, so brackets, commas and digits inside them never move the frames.
QString jsonNumbersWrittenOtherwise(QStringView text)
{
    // An object or array open around the place reached: an object's member name (as written,
    // quotes included) or an array's index, and the numbers listed under its members.
    struct Listed {
        qsizetype begin;
        qsizetype end;
    };
    struct Frame {
        bool isArray = false;
        qint64 index = 0;
        QStringView key;
        qsizetype memberBegin = 0; // the first entry under the current member
        QHash<QStringView, Listed> listed; // member name -> the entries under it
    };
    std::vector<Frame> frames;
    QStringList entries; // an empty entry was replaced by a later member of the same name
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        if (c == u'"') {
            const qsizetype begin = i;
            for (++i; i < n && text[i] != u'"'; ++i) {
                if (text[i] == u'\\')
                    ++i;
            }
            ++i;
            // A member's name: what follows it is its value.
            qsizetype after = i;
            while (after < n && isJsonBlank(text[after].unicode()))
                ++after;
            // A string followed, past blanks, by a colon inside an object is a member name.
            if (!frames.empty() && !frames.back().isArray && after < n && text[after] == u':') {
                Frame& frame = frames.back();
                // The entries since memberBegin, nested ones included, belong to the previous
                // member. They are filed under its name so that a later member of the same name
                // can clear them.
                if (entries.size() > frame.memberBegin && !frame.key.isNull())
                    frame.listed.insert(frame.key, Listed {frame.memberBegin, entries.size()});
                frame.key = text.mid(begin, std::min(i, n) - begin);
                if (!frame.listed.isEmpty()) {
                    const auto found = frame.listed.constFind(frame.key);
                    if (found != frame.listed.constEnd()) {
                        // The entries are cleared rather than removed, so the index ranges stored
                        // for other names stay valid.
                        for (qsizetype e = found->begin; e < found->end; ++e)
                            entries[e].clear();
                        frame.listed.erase(found);
                    }
                }
                frame.memberBegin = entries.size();
            }
        } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
            const qsizetype begin = i;
            while (i < n && numberCharacter(text[i].unicode()))
                ++i;
            const QStringView number = text.mid(begin, i - begin);
            // A number at the top level is never listed, because frames is empty there. Example:
            // {"a":[7,1.50]} gives the entry ["a",1,"1.50"].
            if (!frames.empty() && !writtenAsItStands(number)) {
                QString entry = QStringLiteral("[");
                for (const Frame& frame : frames) {
                    if (frame.isArray)
                        entry += QString::number(frame.index);
                    else
                        entry += frame.key;
                    entry += u',';
                }
                entry += u'"';
                entry += number;
                entry += QLatin1String("\"]");
                entries.append(entry);
            }
        } else {
            if (c == u'[' || c == u'{')
                frames.emplace_back().isArray = c == u'[';
            else if ((c == u']' || c == u'}') && !frames.empty())
                frames.pop_back();
            else if (c == u',' && !frames.empty() && frames.back().isArray)
                ++frames.back().index;
            ++i;
        }
    }
    if (entries.isEmpty())
        return {};
    QString list = QStringLiteral("[");
    for (const QString& entry : entries) {
        if (entry.isEmpty())
            continue;
        if (list.size() > 1)
            list += u',';
        list += entry;
    }
    list += u']';
    // When every entry was cleared, only "[]" is left, and the result is empty.
    return list.size() > 2 ? list : QString();
}
