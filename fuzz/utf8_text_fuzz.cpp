// The fast modules' UTF-8 reads files from outside: any bytes decode without writing past
// their room, as QStringDecoder decodes them where they are well-formed, and are refused
// exactly where it would put in a replacement character or drop a sequence cut off at the
// end; any UTF-16 text encodes as QString::toUtf8 encodes it.
#include "convert/utf8_text.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char16_t> text(size);
    const long length = decodeUtf8(data, size, text.data());
    // Stateless, so that a sequence cut off at the end counts as an error too (the full
    // module's decoder drops it).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString expected = decoder.decode(QByteArrayView(data, qsizetype(size)));
    if (length >= 0) {
        if (decoder.hasError() || expected != QStringView(text.data(), qsizetype(length)))
            std::abort();
    } else if (!decoder.hasError()) {
        std::abort();
    }

    // The same bytes read as UTF-16, lone surrogates and all.
    const QString utf16(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    std::vector<char> bytes(std::size_t(utf16.size()) * 3);
    char* end = encodeUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(utf16.constData()), std::size_t(utf16.size())),
        bytes.data());
    if (QByteArrayView(bytes.data(), end - bytes.data()) != utf16.toUtf8())
        std::abort();
    return 0;
}
