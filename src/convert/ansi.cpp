#include "convert/ansi.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray AnsiBytes(const QString& text)
{
    // The converter writes "?" for each character (or surrogate pair) that GBK cannot hold.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString AnsiText(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    return decoder.decode(zero < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(zero));
}
