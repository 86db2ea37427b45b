#include "convert/ansi.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// GBK keeps ASCII as it is, so plain ASCII skips the converter (large texts are mostly ASCII).
bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (quint8(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QByteArray AnsiBytes(const QString& text)
{
    if (isAscii(text))
        return text.toLatin1();
    // The converter writes "?" for each character (or surrogate pair) that GBK cannot hold,
    // but silently drops a lone high surrogate at the very end, waiting for its partner.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!text.isEmpty() && text.back().isHighSurrogate())
        return QByteArray(encoder.encode(QStringView(text).chopped(1))).append('?');
    return encoder.encode(text);
}

QString AnsiText(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArrayView view = zero < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(zero);
    if (isAscii(view))
        return QString::fromLatin1(view);
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    return decoder.decode(view);
}
