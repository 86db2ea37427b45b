#include "convert/byte_hex_helper.h"

#include "base/byte_scan.h"
#include "convert/ansi.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A decimal piece of a byte list, read the way the language's integer conversion reads it:
// leading blanks, an optional sign, then digits; no digits give 0.
int decimalPiece(const QByteArray& piece)
{
    qsizetype i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+'))
        negative = piece[i++] == '-';
    quint32 value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
        value = value * 10 + quint32(piece[i] - '0');
    return int(negative ? 0u - value : value);
}

qint64 readLittleEndian(const QByteArray& bytes, int position, int width)
{
    if (position < 1 || position > bytes.size())
        return 0;
    quint64 value = 0;
    for (int k = 0; k < width; ++k) {
        const qsizetype at = qsizetype(position) - 1 + k;
        if (at < bytes.size())
            value |= quint64(quint8(bytes[at])) << (8 * k);
    }
    return qint64(value);
}

} // namespace

ByteHexHelper::ByteHexHelper() = default;
ByteHexHelper::~ByteHexHelper() = default;
ByteHexHelper::ByteHexHelper(const ByteHexHelper&) = default;
ByteHexHelper& ByteHexHelper::operator=(const ByteHexHelper&) = default;

QByteArray ByteHexHelper::ReverseBytes(const QByteArray& bytes) const
{
    QByteArray out = bytes;
    std::reverse(out.begin(), out.end());
    return out;
}

QString ByteHexHelper::BytesToIp(const QByteArray& bytes) const
{
    if (bytes.size() < 4)
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(quint8(bytes[0]))
        .arg(quint8(bytes[1]))
        .arg(quint8(bytes[2]))
        .arg(quint8(bytes[3]));
}

QString ByteHexHelper::BytesToHex(const QByteArray& bytes, bool listForm) const
{
    if (bytes.isEmpty())
        return QString();
    if (listForm) {
        QByteArray out;
        out.reserve(bytes.size() * 4 + 2);
        out.append('{');
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (i > 0)
                out.append(',');
            out.append(QByteArray::number(quint8(bytes[i])));
        }
        out.append('}');
        return QString::fromLatin1(out);
    }
    QString out(bytes.size() * 2, Qt::Uninitialized);
    QChar* to = out.data();
    for (const char c : bytes) {
        *to++ = QLatin1Char(kHexDigits[quint8(c) >> 4]);
        *to++ = QLatin1Char(kHexDigits[quint8(c) & 15]);
    }
    return out;
}

QByteArray ByteHexHelper::HexToBytes(const QString& text, bool listForm) const
{
    const QByteArray bytes = AnsiBytes(text);
    QByteArray out;
    if (listForm) {
        if (bytes.size() <= 2)
            return out;
        const QList<QByteArray> pieces = bytes.mid(1, bytes.size() - 2).split(',');
        out.reserve(pieces.size());
        for (const QByteArray& piece : pieces)
            out.append(char(decimalPiece(piece) & 0xFF));
        return out;
    }
    QByteArray digits = withoutSpacesAndLineBreaks(bytes);
    if (digits.size() % 2)
        digits.prepend('0');
    // A non-digit counts as -2, so a stray character still yields a byte (as it always has).
    static const auto values = [] {
        std::array<int, 256> table;
        table.fill(-2);
        for (int c = 0; c < 128; ++c) {
            if (const int digit = hexDigitValue(char16_t(c)); digit >= 0)
                table[c] = digit;
        }
        return table;
    }();
    out.resize(digits.size() / 2);
    char* to = out.data();
    const char* from = digits.constData();
    for (qsizetype i = 0; i < out.size(); ++i, from += 2)
        to[i] = char((values[quint8(from[0])] * 16 + values[quint8(from[1])]) & 0xFF);
    return out;
}

int ByteHexHelper::HexDigitsToNumber(const QString& text, int radix) const
{
    // Wrapping arithmetic: a long text overflows the way a 32-bit register does, never UB.
    quint32 value = 0;
    for (const QChar ch : text) {
        // A non-digit counts as -2, as in HexToBytes.
        const int digit = hexDigitValue(ch.unicode());
        value = value * quint32(radix) + quint32(digit < 0 ? -2 : digit);
    }
    return int(value);
}

qint32 ByteHexHelper::ReadInt32At(const QByteArray& bytes, int position) const
{
    return qint32(quint32(readLittleEndian(bytes, position, 4)));
}

qint16 ByteHexHelper::ReadInt16At(const QByteArray& bytes, int position) const
{
    return qint16(quint16(readLittleEndian(bytes, position, 2)));
}

QString ByteHexHelper::BytesToHexDump(const QByteArray& bytes) const
{
    // Each byte's two digits and the separator after it are one 8-byte store from a table;
    // the separator of every 16th byte is then overwritten by the line end.
    static const auto cells = [] {
        std::array<quint64, 256> table {};
        for (int b = 0; b < 256; ++b) {
            const char16_t cell[4] = {char16_t(kHexDigits[b >> 4]), char16_t(kHexDigits[b & 15]), u' ', u'\0'};
            std::memcpy(&table[size_t(b)], cell, sizeof(cell));
        }
        return table;
    }();
    const qsizetype length = bytes.size();
    // Three characters per byte plus one more for each CR LF; one spare unit for the last store.
    QString out(length * 3 + length / 16 + 1, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    const auto* from = reinterpret_cast<const quint8*>(bytes.constData());
    const quint8* const end = from + length;
    const quint8* const wholeLinesEnd = from + length / 16 * 16;
    while (from < wholeLinesEnd) {
        for (int k = 0; k < 16; ++k) {
            std::memcpy(to, &cells[from[k]], sizeof(quint64));
            to += 3;
        }
        from += 16;
        to[-1] = u'\r';
        *to++ = u'\n';
    }
    for (; from < end; ++from) {
        std::memcpy(to, &cells[*from], sizeof(quint64));
        to += 3;
    }
    out.chop(1);
    return out;
}

int ByteHexHelper::FindAllBetween(const QByteArray& bytes, const QByteArray& startMarker, const QByteArray& endMarker,
                                  QList<QByteArray>* pieces) const
{
    QList<QByteArray> found;
    // Empty markers would match everywhere without moving on.
    if (!startMarker.isEmpty() && !endMarker.isEmpty()) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype start = bytes.indexOf(startMarker, from);
            if (start < 0)
                break;
            const qsizetype inner = start + startMarker.size();
            const qsizetype end = bytes.indexOf(endMarker, inner);
            if (end < 0)
                break;
            found.append(bytes.mid(inner, end - inner));
            from = end + endMarker.size();
        }
    }
    if (pieces)
        *pieces = found;
    return int(found.size());
}

QByteArray ByteHexHelper::FindBetween(const QByteArray& bytes, const QByteArray& startMarker,
                                      const QByteArray& endMarker) const
{
    const qsizetype start = bytes.indexOf(startMarker);
    if (start < 0)
        return QByteArray();
    const qsizetype inner = start + startMarker.size();
    const qsizetype end = bytes.indexOf(endMarker, inner);
    if (end < 0)
        return QByteArray();
    return bytes.mid(inner, end - inner);
}

QByteArray ByteHexHelper::ZeroBytes(int count) const
{
    return count > 0 ? QByteArray(count, '\0') : QByteArray();
}

qsizetype ByteHexHelper::BytesLength(const QByteArray& bytes) const
{
    return bytes.size();
}

QString ByteHexHelper::BytesToText(const QByteArray& bytes) const
{
    return AnsiText(bytes);
}
