#include "convert/ansi.h"

#include "base/byte_scan.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr int kLeadFirst = 0x81;
constexpr int kLeadLast = 0xFE;
constexpr int kTrailFirst = 0x40;
constexpr int kTrailLast = 0xFE;
constexpr int kTrailCount = kTrailLast - kTrailFirst + 1;

bool isTrail(quint8 b)
{
    return b >= kTrailFirst && b <= kTrailLast && b != 0x7F;
}

bool isRawByte(char16_t c)
{
    return c >= kAnsiRawByteFirst && c <= kAnsiRawByteLast;
}

// GBK both ways, taken once from the charset converter. Only mappings that go both ways
// are kept, so that decoding and encoding are exact inverses: a byte pair whose character
// would encode to other bytes is left undecoded (raw), which keeps every byte.
struct GbkTables {
    std::array<char16_t, (kLeadLast - kLeadFirst + 1) * kTrailCount> pairs {}; // 0: no character
    char16_t single80 = 0; // the characters of the single bytes 0x80 and 0xFF, if any
    char16_t singleFF = 0;
    std::array<quint16, 0x10000> codes {}; // character -> bytes: < 0x100 one byte, else lead << 8 | trail; 0: none
};

std::unique_ptr<GbkTables> buildGbkTables()
{
    auto t = std::make_unique<GbkTables>();
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    auto bothWays = [&](const QByteArray& bytes, char16_t* character) {
        const QString text = decoder.decode(bytes);
        if (text.size() != 1 || text[0].isSurrogate() || text[0] == QChar::ReplacementCharacter)
            return false;
        if (QByteArray(encoder.encode(text)) != bytes)
            return false;
        *character = text[0].unicode();
        return true;
    };
    auto keep = [&](quint16 code, char16_t character, char16_t* slot) {
        // The range set aside for raw bytes never stands for a GBK character.
        if (isRawByte(character))
            return;
        *slot = character;
        if (t->codes[character] == 0)
            t->codes[character] = code;
    };

    for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
        // A whole row at a time; a row that does not map one pair to one character both
        // ways is taken pair by pair.
        QByteArray row;
        for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
            if (isTrail(quint8(trail))) {
                row += char(lead);
                row += char(trail);
            }
        }
        const QString text = decoder.decode(row);
        const bool wholeRow = text.size() == row.size() / 2 && !text.contains(QChar::ReplacementCharacter)
                              && QByteArray(encoder.encode(text)) == row;
        qsizetype at = 0;
        for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
            if (!isTrail(quint8(trail)))
                continue;
            const quint16 code = quint16(lead << 8 | trail);
            char16_t* slot = &t->pairs[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
            char16_t character = 0;
            if (wholeRow)
                keep(code, text[at].unicode(), slot);
            else if (bothWays(row.mid(at * 2, 2), &character))
                keep(code, character, slot);
            ++at;
        }
    }
    char16_t character = 0;
    if (bothWays(QByteArray(1, char(0x80)), &character) && !isRawByte(character) && t->codes[character] == 0) {
        t->single80 = character;
        t->codes[character] = 0x80;
    }
    if (bothWays(QByteArray(1, char(0xFF)), &character) && !isRawByte(character) && t->codes[character] == 0) {
        t->singleFF = character;
        t->codes[character] = 0xFF;
    }
    return t;
}

const GbkTables& gbk()
{
    static const std::unique_ptr<GbkTables> tables = buildGbkTables();
    return *tables;
}

// GBK keeps ASCII as it is, so plain ASCII skips the tables (large texts are mostly ASCII).
// The test looks at eight bytes at a time: it runs over every large input.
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

// Calls out(byte) for each byte of the text's GBK form and returns how many characters had
// none.
template <typename Out> qsizetype encodeGbk(QStringView text, Out out)
{
    const GbkTables& t = gbk();
    qsizetype unmapped = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out(char(c));
        } else if (isRawByte(c)) {
            out(char(c - kAnsiRawByteFirst + 0x80));
        } else if (QChar::isSurrogate(c)) {
            // A pair is one character; a lone surrogate is one too.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
                ++i;
            out('?');
            ++unmapped;
        } else if (const quint16 code = t.codes[c]) {
            if (code > 0xFF)
                out(char(code >> 8));
            out(char(code & 0xFF));
        } else {
            out('?');
            ++unmapped;
        }
    }
    return unmapped;
}

} // namespace

QByteArray AnsiBytes(const QString& text, qsizetype* unmapped)
{
    if (isAscii(text)) {
        if (unmapped)
            *unmapped = 0;
        return text.toLatin1();
    }
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char* p = bytes.data();
    const qsizetype lost = encodeGbk(text, [&p](char b) { *p++ = b; });
    bytes.truncate(p - bytes.constData());
    if (unmapped)
        *unmapped = lost;
    return bytes;
}

qsizetype AnsiUnmappedCount(QStringView text)
{
    if (isAscii(text))
        return 0;
    return encodeGbk(text, [](char) {});
}

QString AnsiText(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArrayView view = zero < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(zero);
    if (isAsciiBytes(view))
        return QString::fromLatin1(view);
    const GbkTables& t = gbk();
    const qsizetype n = view.size();
    QString text(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const begin = out;
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 b = quint8(view[i]);
        if (b < 0x80) {
            *out++ = b;
            continue;
        }
        char16_t c = 0;
        if (b >= kLeadFirst && b <= kLeadLast && i + 1 < n && isTrail(quint8(view[i + 1]))) {
            c = t.pairs[(b - kLeadFirst) * kTrailCount + (quint8(view[i + 1]) - kTrailFirst)];
            if (c)
                ++i;
        } else if (b == 0x80) {
            c = t.single80;
        } else if (b == 0xFF) {
            c = t.singleFF;
        }
        // A byte that starts no character keeps its own; the next byte is read afresh.
        *out++ = c ? c : char16_t(kAnsiRawByteFirst + (b - 0x80));
    }
    text.truncate(out - begin);
    return text;
}

qsizetype AnsiCharacterStart(QByteArrayView bytes, qsizetype at)
{
    const GbkTables& t = gbk();
    const qsizetype n = bytes.size();
    at = qBound(qsizetype(0), at, n);
    qsizetype i = 0;
    while (i < at) {
        const quint8 b = quint8(bytes[i]);
        // The same rule as AnsiText: a lead byte takes the next one only when the pair is a
        // character.
        const bool pair = b >= kLeadFirst && b <= kLeadLast && i + 1 < n && isTrail(quint8(bytes[i + 1]))
                          && t.pairs[(b - kLeadFirst) * kTrailCount + (quint8(bytes[i + 1]) - kTrailFirst)] != 0;
        const qsizetype length = pair ? 2 : 1;
        if (i + length > at)
            return i;
        i += length;
    }
    return i;
}
