// The conversions page shows bytes as system-code-page text and takes such text back to
// bytes. Any bytes read as text must write back to the same bytes, also after a trip
// through UTF-8 (the command line's side); and any text the page can show must come back
// from "↓" then "↑" of the items that work both ways.
#include "codec_fuzz_input.h"
#include "convert/byte_hex_helper.h"
#include "convert/conversion.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"

#include <cstdlib>

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

bool hasEscape(const QString& text)
{
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CodecFuzzInput input = codecFuzzInput(data, size);
    const qsizetype zero = input.bytes.indexOf('\0');
    const QByteArray bytes = zero < 0 ? input.bytes : input.bytes.left(zero);
    const QString shown = AnsiText(input.bytes);
    if (AnsiBytes(shown) != bytes || AnsiUnmappedCount(shown) != 0)
        std::abort();
    if (AnsiBytes(QString::fromUtf8(shown.toUtf8())) != bytes)
        std::abort();

    // A text as the page may hold it: what the fuzzer's text becomes once it went to bytes.
    const QString text = AnsiText(AnsiBytes(input.text));
    if (AnsiText(AnsiBytes(text)) != text)
        std::abort();

    const TextCodec codec;
    const ByteHexHelper hex;
    const DigestHelper digest;
    const Conversions conversions(codec, hex, digest);
    for (int item : {Conversions::Utf8, Conversions::Base64, Conversions::Bytes, Conversions::Ucs2, Conversions::Url}) {
        // A typed "%41" is an escape on the way up, as it is meant to be.
        if (item == Conversions::Url && hasEscape(text))
            continue;
        const Conversions::Outcome down = conversions.down(item, QString(), text);
        if (!down.done || down.unmapped != 0)
            std::abort();
        if (conversions.up(item, QString(), down.text).text != text)
            std::abort();
    }
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    const QString sealed = conversions.down(Conversions::QqTea, key, text).text;
    const QString dump = conversions.up(Conversions::QqTea, key, sealed).text;
    if (conversions.up(Conversions::Bytes, QString(), dump).text != text)
        std::abort();
    return 0;
}
