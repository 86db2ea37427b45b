#include "convert/hex_view.h"

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

void appendOffset(QString& out, qsizetype offset)
{
    for (int shift = 28; shift >= 0; shift -= 4)
        out += QLatin1Char(kLowerHex[(quint64(offset) >> shift) & 15]);
}

} // namespace

QString hexView(QByteArrayView bytes)
{
    QString out;
    // 78 characters for every 16 bytes and the length line.
    out.reserve((bytes.size() / 16 + 2) * 80);
    for (qsizetype line = 0; line < bytes.size(); line += 16) {
        const qsizetype count = qMin<qsizetype>(16, bytes.size() - line);
        appendOffset(out, line);
        out += QLatin1String("  ");
        for (qsizetype i = 0; i < 16; ++i) {
            if (i < count) {
                const auto b = quint8(bytes[line + i]);
                out += QLatin1Char(kLowerHex[b >> 4]);
                out += QLatin1Char(kLowerHex[b & 15]);
                out += QLatin1Char(' ');
            } else {
                out += QLatin1String("   ");
            }
            if (i == 7)
                out += QLatin1Char(' ');
        }
        out += QLatin1String(" |");
        for (qsizetype i = 0; i < count; ++i) {
            const char c = bytes[line + i];
            out += (c >= 0x20 && c < 0x7f) ? QLatin1Char(c) : QLatin1Char('.');
        }
        out += QLatin1String("|\r\n");
    }
    if (!bytes.isEmpty()) {
        appendOffset(out, bytes.size());
        out += QLatin1String("\r\n");
    }
    return out;
}
