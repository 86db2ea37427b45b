#include "json/json_browser.h"
#include "json/json_document.h"
#include "json/json_syntax.h"
#include "script/script_host.h"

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
        judge.ExecuteStatement(QStringLiteral("function accepts(t) { try { JSON.parse(t); return true; } catch (e) { return false; } }"));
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

} // namespace

// The native check agrees with the engine's JSON.parse on every text, and on its UTF-8 bytes
// with what it says of the decoded text; Repair changes no valid JSON and a second Repair
// changes nothing; a parse in pieces of any size, of the text or of its UTF-8 bytes, gives
// what one parse gives; the browser's parse either shows the tree or says where it stopped.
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
    const JsonParseReport report = engines.pieces.parseText(many, [](qint64, qint64) { return true; }, pieceChars);
    check(report.parsed == parsed && !report.stopped);
    check(one == many);
    check(engines.whole.ToText() == engines.pieces.ToText());
    engines.utf8.Parse();
    const JsonParseReport fromBytes = engines.utf8.parseUtf8(bytes, [](qint64, qint64) { return true; }, pieceChars);
    check(fromBytes.parsed == parsed);
    check(engines.utf8.ToText() == engines.whole.ToText());

    JsonDocument browser = engines.whole;
    const JsonBrowserParse shown = parseForBrowser(browser, text);
    check(shown.ok || shown.errorLine.startsWith(kJsonParseErrorText));
    return 0;
}
