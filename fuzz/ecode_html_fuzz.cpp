// Arbitrary text through the E-source renderer: it must neither crash nor hang, the code
// view's tables must stay closed once and unnested whatever the lines say, and every "&" it
// writes must begin one of the entities it uses (a source "&" or "&lt;" is escaped).
#include "http/ecode_html_renderer.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void checkTables(const QString& html)
{
    int depth = 0;
    const QStringView view(html);
    for (qsizetype at = 0; at < view.size(); ++at) {
        if (view.mid(at).startsWith(u"<table"))
            ++depth;
        else if (view.mid(at).startsWith(u"</table>"))
            --depth;
        if (depth < 0 || depth > 1)
            std::abort();
    }
    if (depth != 0)
        std::abort();
}

void checkEntities(const QString& html)
{
    static const QString entities[] = {QStringLiteral("&amp;"),  QStringLiteral("&lt;"),  QStringLiteral("&gt;"),
                                       QStringLiteral("&quot;"), QStringLiteral("&#39;"), QStringLiteral("&nbsp;")};
    const QStringView view(html);
    for (qsizetype at = view.indexOf(u'&'); at >= 0; at = view.indexOf(u'&', at + 1)) {
        bool known = false;
        for (const QString& entity : entities)
            known = known || view.mid(at).startsWith(entity);
        if (!known)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static EcodeHtmlRenderer renderer; // reused, as the program does
    if (size == 0)
        return 0;
    const int declarationsOnly = data[0] & 1;
    // Bare LF lines become CR LF so the fuzzer reaches the line handlers easily.
    QString source = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 2)
        source.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const bool converted = renderer.load(source, declarationsOnly);
    if (converted == renderer.fatal())
        std::abort();
    checkTables(renderer.html(false));
    checkEntities(renderer.html(false));
    const QString credited = renderer.html(true);
    if (credited.size() < renderer.html(false).size())
        std::abort();
    return 0;
}
