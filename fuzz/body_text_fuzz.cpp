// An answer body read as the POST调试 page reads it: the charset declared in it, found by
// searching its bytes, must be the one the text in the system code page declares, and its
// rows, decoded a piece at a time, must hold the whole text's characters in order, with
// only the line breaks between them. The first byte picks the charset and whether the body
// is decoded by it; the rest is the body.
#include "convert/ansi.h"
#include "convert/text_codec.h"
#include "http/body_text.h"
#include "http/send_workflow.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The declaration as the text read whole shows it: "charset=" up to the end mark.
QString declaredInText(const QString& text, QChar end)
{
    const qsizetype start = text.indexOf(QLatin1String("charset="));
    if (start < 0)
        return {};
    const qsizetype stop = text.indexOf(end, start + 8);
    return stop < 0 ? QString() : text.mid(start + 8, stop - start - 8);
}

QString withoutBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const TextCodec codec;
    static const char* const charsets[] = {"", "utf-8", "gbk", "big5", "iso-8859-1", "utf-16le"};
    const QString charset = QString::fromLatin1(charsets[data[0] % 6]);
    const bool autoEncode = (data[0] & 0x80) == 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    // With a Content-Type that names no charset, the body's first declaration decides.
    const QString text = AnsiText(body);
    QString expected;
    for (const QChar end : {QChar('"'), QChar(' '), QChar(','), QChar('#'), QChar('\'')}) {
        if (!expected.isEmpty() && !expected.contains(QLatin1String("html"))
            && !expected.contains(QLatin1String("text")))
            break;
        expected = declaredInText(text, end);
    }
    expected = expected.trimmed();
    for (const QChar c : {QChar('"'), QChar('\''), QChar('>'), QChar('<')})
        expected.remove(c);
    check(detectCharset(QStringLiteral("text/html"), body, QString()) == expected);

    BodyText rows(codec, body, charset, autoEncode);
    rows.indexRows();
    check(rows.rowCount() >= 1);
    QString joined;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const QString row = rows.rows(i, 1);
        check(!row.contains(QLatin1Char('\r')) && !row.contains(QLatin1Char('\n')));
        joined += row;
    }
    check(joined == withoutBreaks(rows.text()));
    check(rows.text() == decodeBody(codec, body, charset, autoEncode));
    return 0;
}
