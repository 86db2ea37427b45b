// Text that arrives on a connection in pieces must read the same however the peer's sends
// were cut: decoding the pieces one after another gives the text of the whole.
#include "convert/text_codec.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const char* const kCharsets[] = {"GB2312", "GBK", "UTF-8", "BIG5", ""};
    const QString charset = QString::fromLatin1(kCharsets[data[0] % 5]);
    // The second byte seeds where the pieces are cut.
    unsigned seed = data[1];
    QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    // Zero bytes end a piece's text by design; a closing ASCII byte leaves nothing waiting.
    bytes.replace('\0', 'z');
    bytes.append('A');

    TextCodec codec;
    CharsetStreamDecoder whole = codec.StreamDecoder(charset);
    const QString expected = whole.decode(bytes);

    CharsetStreamDecoder pieces = codec.StreamDecoder(charset);
    QString got;
    for (qsizetype at = 0; at < bytes.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype length = 1 + qsizetype((seed >> 16) % 7);
        got += pieces.decode(bytes.mid(at, length));
        at += length;
    }
    if (got != expected)
        std::abort();
    return 0;
}
