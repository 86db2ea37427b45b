#include "script/script_host.h"
#include "json/json_browser.h"
#include "json/json_document.h"
#include "json/json_path.h"
#include "json/json_syntax.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The engines live across inputs: a fresh one costs milliseconds.
struct Engines {
    ScriptHost judge;
    JsonDocument whole;
    JsonDocument pieces;
    JsonDocument utf8;
    Engines()
    {
        judge.ExecuteStatement(
            QStringLiteral("function accepts(t) { try { JSON.parse(t); return true; } catch (e) { return false; } }"));
        whole.Init();
        pieces.Init();
        utf8.Init();
    }
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The number literals of a JSON text (outside its strings), as written.
QSet<QString> numberTexts(const QString& text)
{
    QSet<QString> numbers;
    const auto numberCharacter = [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E';
    };
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'"') {
            for (++i; i < text.size() && text[i] != u'"'; ++i) {
                if (text[i] == u'\\')
                    ++i;
            }
            ++i;
        } else if (text[i] == u'-' || (text[i] >= u'0' && text[i] <= u'9')) {
            const qsizetype begin = i;
            while (i < text.size() && numberCharacter(text[i]))
                ++i;
            numbers.insert(text.mid(begin, i - begin));
        } else {
            ++i;
        }
    }
    return numbers;
}

} // namespace

// The native check agrees with the engine's JSON.parse on every text, and on its UTF-8 bytes
// with what it says of the decoded text; Repair changes no valid JSON and a second Repair
// changes nothing; a parse in pieces of any size, of the text or of its UTF-8 bytes, gives
// what one parse gives, and the browser shows the same value of each, every number in it as
// the text writes it; the browser's parse either shows the tree or says where it stopped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Engines engines;
    if (size < 1)
        return 0;
    const qsizetype pieceChars = 1 + data[0] % 16;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromUtf8(bytes);

    const JsonSyntaxResult syntax = checkJsonSyntax(text);
    check(checkJsonSyntax(withoutByteOrderMark(bytes)).ok() == syntax.ok());
    check(syntax.ok() == engines.judge.Run(QStringLiteral("accepts"), {Variant(text)}).toBoolean());
    check(syntax.ok() || (syntax.offset >= 0 && syntax.offset <= text.size()));

    QString repaired = text;
    JsonDocument::Repair(repaired);
    if (syntax.ok())
        check(repaired == text);
    QString twice = repaired;
    JsonDocument::Repair(twice);
    check(twice == repaired);

    QString one = text;
    QString many = text;
    engines.whole.Parse();
    engines.pieces.Parse();
    const bool parsed = engines.whole.Parse(one);
    const JsonParseReport report = engines.pieces.parseText(
        many, [](qint64, qint64) { return true; }, pieceChars);
    check(report.parsed == parsed && !report.stopped);
    check(one == many);
    check(engines.whole.ToText() == engines.pieces.ToText());
    engines.utf8.Parse();
    const JsonParseReport fromBytes = engines.utf8.parseUtf8(
        bytes, [](qint64, qint64) { return true; }, pieceChars);
    check(fromBytes.parsed == parsed);
    check(engines.utf8.ToText() == engines.whole.ToText());
    if (parsed) {
        const QString shown = jsonValueText(engines.whole, kJsonRootText);
        check(jsonValueText(engines.pieces, kJsonRootText) == shown);
        check(jsonValueText(engines.utf8, kJsonRootText) == shown);
        const QSet<QString> written = numberTexts(one);
        for (const QString& number : numberTexts(shown))
            check(written.contains(number));
    }

    JsonDocument browser = engines.whole;
    const JsonBrowserParse shown = parseForBrowser(browser, text);
    check(shown.ok || shown.errorLine.startsWith(kJsonParseErrorText));
    return 0;
}
