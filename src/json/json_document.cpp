/*
 * Keeps a JSON value in a script engine as the variable Lobj and turns each document operation
 * into one script expression or procedure call, with keys and texts escaped by scriptStringContent
 * and numbers written by scriptNumberText. A parse goes from parseText or parseUtf8 to attempt,
 * which uses either buildInPieces or one call of the engine's "jiexi". If that fails, retry strips
 * "\x", applies Repair and attempts once more. buildInPieces checks the syntax natively first,
 * then builds the value through JsonBuildOpen, JsonBuildPiece, JsonBuildClose and JsonBuildFinish,
 * and calls JsonBuildAbandon when it fails or is stopped. The engine is created on demand by Init,
 * and NoTimeLimit lifts its time limit for the length of a parse.
 */
#include "json/json_document.h"

#include "convert/byte_hex_helper.h"
#include "json/json_script_p.h"
#include "json/json_syntax.h"

#include <QLocale>

#include <climits>
#include <cmath>
#include <vector>

namespace {

bool isBlank(QChar c)
{
    return isJsonBlank(c.unicode());
}

// Characters of a bare member name that Repair quotes.
bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII is tested by hand, so only letters, digits, "_" and "$" count there. Beyond ASCII, any
    // letter or number counts, and so does either half of a surrogate pair, so a character outside
    // the BMP joins a name one unit at a time.
    if (u < 0x80)
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
               || u == u'$';
    return c.isLetterOrNumber() || c.isSurrogate();
}

// The end of the string literal opened at begin by its quote (one past the closing quote, or
// the text's end when it is not closed).
qsizetype stringLiteralEnd(const QString& text, qsizetype begin)
{
    const QChar quote = text.at(begin);
    qsizetype i = begin + 1;
    while (i < text.size() && text.at(i) != quote) {
        // A backslash skips the unit after it, so an escaped quote does not end the literal.
        if (text.at(i) == u'\\')
            ++i;
        ++i;
    }
    // The min keeps the result at the text's end when the literal is unclosed or ends in a
    // backslash: for `"a\` (size 3), i reaches 4 and 3 is returned, while `"ab"` returns 4.
    return std::min(i + 1, text.size());
}

qsizetype skipBlanks(const QString& text, qsizetype i)
{
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    return i;
}

// A single-quoted literal's contents written for double quotes.
QString doubleQuotedContent(QStringView inner)
{
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        // An escaped single quote needs no backslash inside double quotes, so it loses it. Other
        // escapes are copied as pairs, so in `\\'` the second backslash is not read as escaping
        // the quote. A lone trailing backslash is copied as it is.
        if (c == u'\\' && i + 1 < inner.size()) {
            if (inner[i + 1] == u'\'') {
                out += u'\'';
            } else {
                out += c;
                out += inner[i + 1];
            }
            ++i;
        } else if (c == u'"') {
            // A bare double quote would end the new literal, so 'say "hi"' becomes "say \"hi\"".
            out += QLatin1String("\\\"");
        } else {
            out += c;
        }
    }
    return out;
}

int clampedInt(double value)
{
    // NaN and the infinities have no int, so they give 0. Other values are clamped before the
    // conversion, so 3e9 gives 2147483647, and the conversion truncates (2.9 gives 2).
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

} // namespace

QString scriptStringContent(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        // The result may sit inside either kind of quote, so both quotes are escaped. CR, LF,
        // U+2028 and U+2029 are escaped because a raw line terminator would end a script string
        // literal.
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\'':
            out += QLatin1String("\\'");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString scriptNumberText(double value)
{
    // NaN and the infinities have no numeric literal, so they are written as the script's global
    // names. Other values use the fewest digits that read back to the same double, so 0.1 gives
    // "0.1".
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Fifteen digits would store 1234567890123456789 as 1234567890123460000.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool unpackJsonTexts(QStringView packed, QStringList* list)
{
    // The list holds only this text's entries. After a false return it still holds those read
    // before the error, so the callers clear it.
    list->clear();
    qsizetype i = 0;
    while (i < packed.size()) {
        qsizetype length = 0;
        const qsizetype digits = i;
        // Each entry is a decimal length, a colon and that many characters: "3:abc0:" gives "abc"
        // and then "". Only ASCII digits count, because isDigit also accepts digits of other
        // scripts.
        while (i < packed.size() && packed[i].isDigit() && packed[i].unicode() < 0x80) {
            length = length * 10 + (packed[i].unicode() - u'0');
            ++i;
            // Once the length exceeds the whole text it cannot fit, so reading stops before
            // further digits could overflow it.
            if (length > packed.size())
                return false;
        }
        // Fails when there are no digits, no colon, or too few characters left: "5:abc" needs 5
        // after the colon but has 3.
        if (i == digits || i >= packed.size() || packed[i] != u':' || length > packed.size() - i - 1)
            return false;
        ++i;
        list->append(packed.mid(i, length).toString());
        i += length;
    }
    return true;
}

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(const JsonDocument& other) = default;
JsonDocument& JsonDocument::operator=(const JsonDocument& other) = default;

void JsonDocument::Repair(QString& text)
{
    QString out;
    out.reserve(text.size() + 64);
    // Blanks keep nameMayFollow as it is, and any other character outside a literal clears it, so
    // only the first token after "{" or "," can be a name.
    bool nameMayFollow = false; // after "{" or "," with only blanks since
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // A quoted literal is copied whole, so braces, commas and colons inside it never change
        // the state.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = stringLiteralEnd(text, i);
            const qsizetype after = skipBlanks(text, end);
            // A literal counts as closed only if it has at least two characters and ends with its
            // own quote. An unclosed literal that runs to the end of the text is copied unchanged.
            const bool closed = end - i >= 2 && text.at(end - 1) == c;
            // Only a single-quoted literal in name position with a ":" after it is rewritten, so
            // {'a':'b'} becomes {"a":'b'}.
            if (nameMayFollow && c == u'\'' && closed && after < text.size() && text.at(after) == u':') {
                out += u'"';
                out += doubleQuotedContent(QStringView(text).mid(i + 1, end - i - 2));
                out += u'"';
            } else {
                out += QStringView(text).mid(i, end - i);
            }
            nameMayFollow = false;
            i = end;
            continue;
        }
        // A run of name characters is quoted only when a ":" follows, so {a:1} becomes {"a":1} and
        // {1:2} becomes {"1":2}, while [1,true] stays as it is.
        if (nameMayFollow && isNameChar(c)) {
            qsizetype end = i;
            while (end < text.size() && isNameChar(text.at(end)))
                ++end;
            const qsizetype after = skipBlanks(text, end);
            const bool isName = after < text.size() && text.at(after) == u':';
            if (isName)
                out += u'"';
            out += QStringView(text).mid(i, end - i);
            if (isName)
                out += u'"';
            nameMayFollow = false;
            i = end;
            continue;
        }
        if (c == u'{' || c == u',')
            nameMayFollow = true;
        else if (!isBlank(c))
            nameMayFollow = false;
        out += c;
        ++i;
    }
    // The text is replaced once, at the end, so the scan always reads the unchanged input.
    text = out;
}

void JsonDocument::Init()
{
    // emplace destroys any engine already held, so Init drops the previous value. The document
    // script is loaded before Parse() stores the empty object.
    m_engine.emplace();
    m_engine->SetLanguage(QStringLiteral("JScript"));
    m_engine->ExecuteStatement(jsonDocumentScript());
    Parse();
}

Variant JsonDocument::evaluate(const QString& expression) const
{
    // Without an engine the result is an empty Variant, which every caller reads as failure.
    return m_engine ? m_engine->Eval(expression) : Variant();
}

Variant JsonDocument::run(const QString& procedure, const QList<Variant>& args) const
{
    return m_engine ? m_engine->Run(procedure, args) : Variant();
}

JsonDocument JsonDocument::subDocument(const QString& expression) const
{
    // The expression's JSON text is parsed into a new document with its own engine. If that text
    // parses to nothing, the new document keeps the empty object Init gave it.
    QString text = evaluate(expression).toText();
    JsonDocument document;
    document.Init();
    document.Parse(text);
    return document;
}

JsonDocument JsonDocument::GetObject(const QString& key) const
{
    // The key goes inside a single-quoted literal, so the key it's is looked up as Lobj['it\'s'].
    return subDocument(QStringLiteral("JSON.stringify(Lobj['%1'])").arg(scriptStringContent(key)));
}

bool JsonDocument::Parse()
{
    // "{}" is held in a local because Parse(QString&) may rewrite its argument.
    QString text = QStringLiteral("{}");
    return Parse(text);
}

bool JsonDocument::Parse(QString& text)
{
    // No progress callback is passed, so attempt makes a single "jiexi" call rather than building
    // in pieces.
    return parseText(text).parsed;
}

namespace {

// A text to parse in pieces, as UTF-16 or as UTF-8; offsets count its units.
struct TextSource {
    // Both sources give buildInPieces the same interface: at returns one UTF-16 unit or one byte,
    // and every offset counts those units.
    QStringView text;
    qsizetype size() const { return text.size(); }
    char32_t at(qsizetype i) const { return text[i].unicode(); }
    void append(QString& out, qsizetype begin, qsizetype end) const { out += text.mid(begin, end - begin); }
    QString slice(qsizetype begin, qsizetype end) const { return text.mid(begin, end - begin).toString(); }
    JsonSyntaxResult check(const JsonSyntaxOptions& options) const { return checkJsonSyntax(text, options); }
    qsizetype valueEnd(qsizetype begin) const { return jsonValueEnd(text, begin); }
};

struct Utf8Source {
    // Brackets, commas, colons and quotes are ASCII, so comparing bytes finds them. The text is
    // decoded only a piece at a time, in append and slice.
    QByteArrayView bytes;
    qsizetype size() const { return bytes.size(); }
    char32_t at(qsizetype i) const { return uchar(bytes[i]); }
    void append(QString& out, qsizetype begin, qsizetype end) const
    {
        out += QString::fromUtf8(bytes.sliced(begin, end - begin));
    }
    QString slice(qsizetype begin, qsizetype end) const { return QString::fromUtf8(bytes.sliced(begin, end - begin)); }
    JsonSyntaxResult check(const JsonSyntaxOptions& options) const { return checkJsonSyntax(bytes, options); }
    qsizetype valueEnd(qsizetype begin) const { return jsonValueEnd(bytes, begin); }
};

template <class Source> qsizetype skipBlanksIn(const Source& source, qsizetype i)
{
    while (i < source.size() && isJsonBlank(source.at(i)))
        ++i;
    return i;
}

// Checks the text natively, then builds its value in the engine from pieces of about
// pieceChars: every big object or array is opened in the engine, its small members or
// elements go to JSON.parse a piece at a time and are added to it. handled is false when
// the text is no big object or array, which one JSON.parse does as well.
template <class Source> bool buildInPieces(const JsonDocument& document, const Source& source,
                                           const JsonParseProgress& progress, qsizetype pieceChars,
                                           JsonParseReport* report, bool* handled)
{
    bool* stopped = &report->stopped;
    // Progress counts the check as one share of the work and the building as nine.
    const qint64 total = qint64(source.size()) * 10;
    JsonSyntaxOptions options;
    // The spans that come back are the containers this code opens as frames, taken in order
    // through nextSpan. Their size threshold comes from pieceChars, but is never below 2.
    options.spanMinimum = std::max<qsizetype>(pieceChars, 2);
    options.progress = [&](qsizetype done) { return progress(done, total); };
    const JsonSyntaxResult syntax = source.check(options);
    if (syntax.problem == JsonSyntaxProblem::Stopped) {
        *stopped = true;
        return false;
    }
    if (!syntax.ok()) {
        *handled = true; // the engine would refuse it as well
        return false;
    }
    report->depth = syntax.depth;
    const std::vector<JsonSpan>& spans = syntax.spans;
    // When no span starts at the top-level value, for example because the text is a small value or
    // a large string, handled stays false and the caller uses one JSON.parse.
    if (spans.empty() || spans.front().begin != syntax.valueBegin)
        return false;
    *handled = true;

    struct Frame {
        qsizetype end; // its closing bracket
        bool isArray;
        QString keyText; // its name in the object around it, as a JSON string
        qsizetype batchBegin = -1; // the children gathered for the next piece
        qsizetype batchEnd = -1;
    };
    std::vector<Frame> frames;
    size_t nextSpan = 0;
    bool failed = false;
    // failed latches: after the first procedure that returns Empty, no further procedure is called
    // and the loop ends.
    const auto call = [&](const char* procedure, const QList<Variant>& args) {
        if (!failed && document.run(QString::fromLatin1(procedure), args).isEmpty())
            failed = true;
        return !failed;
    };
    const auto open = [&](qsizetype begin, QString keyText) {
        const bool isArray = source.at(begin) == u'[';
        // Each open takes the next span, whose end is this container's closing bracket. This
        // relies on the spans being listed in the order their containers begin.
        frames.push_back(Frame {spans[nextSpan++].end, isArray, std::move(keyText)});
        return call("JsonBuildOpen", {Variant(isArray)});
    };
    // The gathered members are wrapped in the frame's brackets so that JSON.parse sees a whole
    // value: `"a":1,"b":2` becomes {"a":1,"b":2}.
    const auto flush = [&](Frame& frame, qsizetype reached) {
        if (frame.batchBegin < 0)
            return !failed;
        QString piece;
        piece.reserve(frame.batchEnd - frame.batchBegin + 2);
        piece += frame.isArray ? u'[' : u'{';
        source.append(piece, frame.batchBegin, frame.batchEnd);
        piece += frame.isArray ? u']' : u'}';
        frame.batchBegin = -1;
        if (!call("JsonBuildPiece", {Variant(piece), Variant(jsonNumbersWrittenOtherwise(piece))}))
            return false;
        // Progress is checked only after a piece has been sent, so a stop takes effect between
        // pieces.
        if (!progress(qint64(source.size()) + qint64(reached) * 9, total)) {
            *stopped = true;
            return false;
        }
        return true;
    };

    // Scanning starts just past the top-level opening bracket, and the top frame has an empty key.
    qsizetype pos = syntax.valueBegin + 1;
    open(syntax.valueBegin, QString());
    while (!frames.empty() && !failed && !*stopped) {
        Frame& frame = frames.back();
        pos = skipBlanksIn(source, pos);
        // At its closing bracket a frame sends its last members. A nested container is then
        // attached to its parent by JsonBuildClose with its key text, which is empty for array
        // elements. The outermost one is finished after the loop instead.
        if (pos == frame.end) {
            if (!flush(frame, pos))
                break;
            const QString keyText = frame.keyText;
            frames.pop_back();
            ++pos;
            if (frames.empty())
                break;
            if (!call("JsonBuildClose", {Variant(keyText)}))
                break;
            pos = skipBlanksIn(source, pos);
            // A comma after a closed child is skipped. The native check has already accepted the
            // syntax, so none is validated here.
            if (source.at(pos) == u',')
                ++pos;
            continue;
        }
        const qsizetype childBegin = pos;
        qsizetype valueBegin = pos;
        qsizetype keyEnd = pos;
        if (!frame.isArray) {
            // For `"k" : [`, keyEnd falls just past `"k"`, and valueBegin lands on "[" after the
            // colon and the blanks around it.
            keyEnd = source.valueEnd(pos);
            valueBegin = skipBlanksIn(source, skipBlanksIn(source, keyEnd) + 1); // past the ":"
        }
        // A value that begins a span is a large container. The pending members are sent first, so
        // the members stay in text order, and the raw quoted key goes with the new frame.
        if (nextSpan < spans.size() && spans[nextSpan].begin == valueBegin) {
            if (!flush(frame, pos))
                break;
            open(valueBegin, frame.isArray ? QString() : source.slice(childBegin, keyEnd));
            pos = valueBegin + 1;
            continue;
        }
        const qsizetype valueEnd = source.valueEnd(valueBegin);
        // Small children gather as one contiguous slice from the first child's key to the last
        // value's end, including the commas between them.
        if (frame.batchBegin < 0)
            frame.batchBegin = childBegin;
        frame.batchEnd = valueEnd;
        // A piece is sent once it reaches pieceChars: with pieceChars 100 and members of 40
        // characters, it goes after the third member, at about 122 characters.
        if (frame.batchEnd - frame.batchBegin >= pieceChars && !flush(frame, valueEnd))
            break;
        pos = skipBlanksIn(source, valueEnd);
        if (source.at(pos) == u',')
            ++pos;
    }
    // After a failure or a stop, the partly built value is handed to JsonBuildAbandon.
    if (failed || *stopped) {
        document.run(QStringLiteral("JsonBuildAbandon"));
        return false;
    }
    // The build succeeds only when JsonBuildFinish returns a value of the Object kind.
    return document.run(QStringLiteral("JsonBuildFinish")).kind() == VariantKind::Object;
}

// A parse takes as long as its text needs, also on a slow or busy machine, so the engine's
// time limit (meant for runaway scripts) is lifted while it runs.
class NoTimeLimit {
public:
    // The current timeout is saved and set to -1. The destructor puts it back, so it is restored
    // on every return from the parse. The optional is held by reference, so an engine created by
    // Init before this guard is still seen.
    explicit NoTimeLimit(std::optional<ScriptHost>& engine)
        : m_engine(engine)
        , m_timeout(engine ? engine->GetTimeout() : 0)
    {
        if (m_engine)
            m_engine->SetTimeout(-1);
    }
    ~NoTimeLimit()
    {
        if (m_engine)
            m_engine->SetTimeout(m_timeout);
    }
    NoTimeLimit(const NoTimeLimit&) = delete;
    NoTimeLimit& operator=(const NoTimeLimit&) = delete;

private:
    std::optional<ScriptHost>& m_engine;
    int m_timeout;
};

} // namespace

QByteArrayView withoutByteOrderMark(QByteArrayView utf8)
{
    // As decoding the text would drop it.
    return utf8.startsWith("\xEF\xBB\xBF") ? utf8.sliced(3) : utf8;
}

JsonParseReport JsonDocument::parseText(QString& text, const JsonParseProgress& progress, qsizetype pieceChars)
{
    JsonParseReport report;
    // Creating the engine here also parses "{}" first, so Lobj holds an empty object if nothing
    // parses.
    if (!m_engine)
        Init();
    const NoTimeLimit unlimited(m_engine);
    if (attempt(text, progress, pieceChars, &report)) {
        report.parsed = true;
        return report;
    }
    // A stopped parse does not go on to retry, so neither the text nor Lobj changes.
    if (report.stopped)
        return report;
    retry(text, progress, pieceChars, &report);
    return report;
}

JsonParseReport JsonDocument::parseUtf8(QByteArrayView text, const JsonParseProgress& progress, qsizetype pieceChars)
{
    JsonParseReport report;
    if (!m_engine)
        Init();
    const NoTimeLimit unlimited(m_engine);
    text = withoutByteOrderMark(text);
    bool handled = false;
    // depth stays -1 unless the native check runs and sets it.
    report.depth = -1;
    // Building in pieces needs a progress callback and a text longer than pieceChars. Otherwise
    // the whole text is decoded and parsed by one call.
    if (progress && text.size() > pieceChars) {
        report.parsed = buildInPieces(*this, Utf8Source {text}, progress, pieceChars, &report, &handled);
        // A text that was handled but failed, such as one with a syntax error, falls through. It
        // is decoded, skips "jiexi" and goes to retry.
        if (report.parsed || report.stopped)
            return report;
    }
    QString decoded = QString::fromUtf8(text);
    if (!handled)
        report.parsed
            = run(QStringLiteral("jiexi"), {Variant(decoded), Variant(jsonNumbersWrittenOtherwise(decoded))}).kind()
              == VariantKind::Object;
    // retry works on the decoded copy, so the caller's bytes are never rewritten.
    if (!report.parsed)
        retry(decoded, progress, pieceChars, &report);
    return report;
}

void JsonDocument::retry(QString& text, const JsonParseProgress& progress, qsizetype pieceChars,
                         JsonParseReport* report)
{
    // What the user's own _JSON class does with a text it cannot parse.
    QString repaired = text;
    // Every "\x" is removed before Repair runs.
    repaired.remove(QLatin1String("\\x"));
    Repair(repaired);
    // If nothing changed, a second attempt would fail again, so parsed stays false.
    if (repaired == text)
        return;
    // The caller's text takes the repaired form whenever it differs, even when the second attempt
    // also fails.
    text = repaired;
    report->parsed = attempt(text, progress, pieceChars, report);
}

bool JsonDocument::attempt(const QString& text, const JsonParseProgress& progress, qsizetype pieceChars,
                           JsonParseReport* report)
{
    // depth is reset on each attempt, so after a retry it describes the repaired text.
    report->depth = -1;
    if (progress && text.size() > pieceChars) {
        bool handled = false;
        const bool parsed = buildInPieces(*this, TextSource {text}, progress, pieceChars, report, &handled);
        if (handled || report->stopped)
            return parsed;
    }
    return run(QStringLiteral("jiexi"), {Variant(text), Variant(jsonNumbersWrittenOtherwise(text))}).kind()
           == VariantKind::Object;
}

QString JsonDocument::ToText() const
{
    return run(QStringLiteral("daowenben")).toText();
}

bool JsonDocument::Exists(const QString& member) const
{
    // The member is appended after "Lobj." as it stands, such as "a.b" or "a[0]". An undefined
    // value or a script error gives Empty, and so false.
    return !evaluate(QStringLiteral("Lobj.") + member).isEmpty();
}

int JsonDocument::PushText(const QString& text)
{
    // push returns the array's new length, which is clamped to an int. The text goes inside double
    // quotes, and both quote kinds are escaped.
    return clampedInt(evaluate(QStringLiteral("Lobj.push(\"%1\")").arg(scriptStringContent(text))).toNumber());
}

int JsonDocument::PushNumber(double number)
{
    return clampedInt(evaluate(QStringLiteral("Lobj.push(%1)").arg(scriptNumberText(number))).toNumber());
}

int JsonDocument::PushBool(bool value)
{
    return clampedInt(
        evaluate(value ? QStringLiteral("Lobj.push(true)") : QStringLiteral("Lobj.push(false)")).toNumber());
}

int JsonDocument::PushDate(double date)
{
    // The date is stored as a single-quoted text from variantDateText, not as a script date
    // object.
    return clampedInt(
        evaluate(QStringLiteral("Lobj.push('%1')").arg(scriptStringContent(variantDateText(date)))).toNumber());
}

int JsonDocument::PushObject(const JsonDocument& document)
{
    // The other document is passed as its JSON text to the script's SetMer.
    return clampedInt(run(QStringLiteral("SetMer"), {Variant(document.ToText())}).toNumber());
}

int JsonDocument::Length() const
{
    return clampedInt(evaluate(QStringLiteral("Lobj.length")).toNumber());
}

JsonDocument JsonDocument::GetItemObject(int index) const
{
    // The index is written into the expression as a number.
    return subDocument(QStringLiteral("JSON.stringify(Lobj[%1])").arg(index));
}

QString JsonDocument::GetItemText(int index) const
{
    return evaluate(QStringLiteral("Lobj[%1]").arg(index)).toText();
}

double JsonDocument::GetItemNumber(int index) const
{
    return evaluate(QStringLiteral("Lobj[%1]").arg(index)).toNumber();
}

bool JsonDocument::GetItemBool(int index) const
{
    return evaluate(QStringLiteral("Lobj[%1]").arg(index)).toBoolean();
}

double JsonDocument::GetItemDate(int index) const
{
    return evaluate(QStringLiteral("Lobj[%1]").arg(index)).toDate();
}

int JsonDocument::TypeOf(const QString& member) const
{
    const int kind = int(evaluate(QStringLiteral("Lobj.") + member).kind());
    // VariantKind values outside 0 to 5 are all reported as 255.
    return kind >= 0 && kind <= 5 ? kind : 255;
}

int JsonDocument::RemoveAt(int index, int count)
{
    // splice removes count elements starting at index. The remaining length is read back with a
    // separate call.
    evaluate(QStringLiteral("Lobj.splice(%1,%2)").arg(index).arg(count));
    return Length();
}

void JsonDocument::Delete(const QString& key)
{
    evaluate(QStringLiteral("delete Lobj['%1']").arg(scriptStringContent(key)));
}

QString JsonDocument::GetText(const QString& key) const
{
    return evaluate(QStringLiteral("Lobj['%1']").arg(scriptStringContent(key))).toText();
}

Variant JsonDocument::EvaString(const QString& path) const
{
    // The path is appended as it stands: ".a[0]" evaluates Lobj.a[0].
    return evaluate(QStringLiteral("Lobj") + path);
}

bool JsonDocument::ApplyExpression(const QString& tail)
{
    // The result is assigned back to Lobj, so the tail ".a" replaces the whole value with its
    // member a.
    return !evaluate(QStringLiteral("Lobj = Lobj") + tail).isEmpty();
}

QString JsonDocument::Stringify(const QString& path) const
{
    return evaluate(QStringLiteral("JSON.stringify(Lobj") + path + QLatin1Char(')')).toText();
}

QByteArray JsonDocument::GetBytes(const QString& key) const
{
    // The stored text is read as hex, the form SetBytes writes.
    return ByteHexHelper().HexToBytes(GetText(key));
}

double JsonDocument::GetNumber(const QString& key) const
{
    return evaluate(QStringLiteral("Lobj['%1']").arg(scriptStringContent(key))).toNumber();
}

bool JsonDocument::GetBool(const QString& key) const
{
    return evaluate(QStringLiteral("Lobj['%1']").arg(scriptStringContent(key))).toBoolean();
}

double JsonDocument::GetDate(const QString& key) const
{
    return evaluate(QStringLiteral("Lobj['%1']").arg(scriptStringContent(key))).toDate();
}

int JsonDocument::GetAllKeys(QStringList& keys) const
{
    // The script returns the keys as one packed text. A malformed one leaves no keys, and the
    // count is 0.
    if (!unpackJsonTexts(run(QStringLiteral("GetAllKey")).toText(), &keys))
        keys.clear();
    return int(keys.size());
}

int JsonDocument::GetAllValues(QStringList& values) const
{
    if (!unpackJsonTexts(run(QStringLiteral("GetAllValue")).toText(), &values))
        values.clear();
    return int(values.size());
}

bool JsonDocument::SetObject(const QString& key, const JsonDocument& document)
{
    // A document that gives no JSON stores nothing, rather than whatever was stored before.
    if (run(QStringLiteral("SetTemp"), {Variant(document.ToText())}).isEmpty())
        return false;
    // SetTemp has stored the parsed document in TempObj, and this assignment copies it into the
    // member.
    return !evaluate(QStringLiteral("Lobj['%1']=TempObj").arg(scriptStringContent(key))).isEmpty();
}

bool JsonDocument::SetText(const QString& key, const QString& text)
{
    // Both the key and the text are escaped, so quotes or newlines in either are stored unchanged.
    return !evaluate(QStringLiteral("Lobj['%1']=\"%2\"").arg(scriptStringContent(key), scriptStringContent(text)))
                .isEmpty();
}

bool JsonDocument::SetBytes(const QString& key, const QByteArray& bytes)
{
    return SetText(key, ByteHexHelper().BytesToHex(bytes));
}

bool JsonDocument::SetNumber(const QString& key, double number)
{
    // NaN and the infinities go in as NaN, Infinity and -Infinity.
    return !evaluate(QStringLiteral("Lobj['%1']=%2").arg(scriptStringContent(key), scriptNumberText(number))).isEmpty();
}

bool JsonDocument::SetBool(const QString& key, bool value)
{
    return !evaluate(QStringLiteral("Lobj['%1']=%2")
                         .arg(scriptStringContent(key), value ? QStringLiteral("true") : QStringLiteral("false")))
                .isEmpty();
}

bool JsonDocument::SetDate(const QString& key, double date)
{
    // As in PushDate, the date is stored as a single-quoted text.
    return !evaluate(QStringLiteral("Lobj['%1']='%2'")
                         .arg(scriptStringContent(key), scriptStringContent(variantDateText(date))))
                .isEmpty();
}

void JsonDocument::AttachEngine(const ScriptHost& engine)
{
    // The given engine is assigned into the optional, which replaces the engine held before.
    m_engine = engine;
}
