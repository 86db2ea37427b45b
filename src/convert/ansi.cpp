#include "convert/ansi.h"

#include "convert/byte_scan.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace {

// GBK keeps ASCII as it is, so plain ASCII skips the converter (large texts are mostly ASCII).
// Both tests look at eight bytes at a time: they run over every large input.
bool isAscii(QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    for (; end - p >= 4; p += 4) {
        quint64 units;
        std::memcpy(&units, p, sizeof(units));
        if (units & 0xFF80FF80FF80FF80ull)
            return false;
    }
    for (; p < end; ++p) {
        if (*p >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QByteArray AnsiBytes(const QString& text)
{
    if (isAscii(text))
        return text.toLatin1();
    // The converter writes "?" for each character (or surrogate pair) that GBK cannot hold.
    // Lone surrogates it handles unevenly (one at the very end is dropped, waiting for its
    // partner; some are merged with the next character), so they become "?" beforehand.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QString checked = text;
    for (qsizetype i = 0; i < checked.size(); ++i) {
        const QChar c = checked.at(i);
        if (c.isHighSurrogate() && i + 1 < checked.size() && checked.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            checked[i] = QLatin1Char('?');
    }
    return encoder.encode(checked);
}

QString AnsiText(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArrayView view = zero < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(zero);
    if (isAsciiBytes(view))
        return QString::fromLatin1(view);
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    // A lead byte cut off at the end would vanish without a trace; show it as "?".
    const qsizetype n = view.size();
    bool cutLead = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (quint8(view[i]) < 0x81 || quint8(view[i]) > 0xFE)
            continue;
        if (i + 1 == n) {
            cutLead = true;
            break;
        }
        const quint8 trail = quint8(view[i + 1]);
        if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE))
            ++i;
    }
    if (cutLead)
        return QString(decoder.decode(view.chopped(1))).append(QLatin1Char('?'));
    return decoder.decode(view);
}
