#include "http/body_text.h"

#include "base/byte_scan.h"
#include "convert/ansi.h"
#include "convert/text_codec.h"

#include <QStringDecoder>

#include <cstring>

namespace {

QString upToZero(const QString& text)
{
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

// Whether the body has bytes above ASCII and they all read as UTF-8. The body goes through
// the decoder a piece at a time into one small buffer: its whole text is not needed here.
bool isUtf8WithNonAscii(const QByteArray& bytes)
{
    if (isAsciiBytes(bytes))
        return false;
    constexpr qsizetype kPiece = 256 * 1024;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString buffer(decoder.requiredSpace(kPiece), Qt::Uninitialized);
    for (qsizetype at = 0; at < bytes.size() && !decoder.hasError(); at += kPiece)
        decoder.appendToBuffer(buffer.data(), QByteArrayView(bytes).sliced(at, qMin(kPiece, bytes.size() - at)));
    return !decoder.hasError();
}

bool isBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r';
}

} // namespace

BodyText::BodyText(const TextCodec& codec, const QByteArray& body, const QString& charset, bool autoEncode)
    : m_body(body)
{
    // Which reading the text takes: the same choice for the whole text and for its rows.
    const QString name = charset.toLower();
    if (!autoEncode) {
        m_reading = Reading::Ansi;
    } else if (name.isEmpty()) {
        m_reading = isUtf8WithNonAscii(body) ? Reading::Utf8 : Reading::Ansi;
    } else if (name.contains(QLatin1String("utf-8")) || name.contains(QLatin1String("utf8"))) {
        // A declaration cut out of a page may carry more than the name; these two are told
        // by what they contain.
        m_reading = Reading::Utf8;
    } else if (name.contains(QLatin1String("gb")) && !name.contains(QLatin1String("18030"))) {
        m_reading = Reading::Ansi;
    } else if (!body.isEmpty()) {
        // An unknown name gives the empty text for bytes that are there.
        const QString decoded = codec.ConvertCharset(body, charset);
        if (!decoded.isEmpty()) {
            m_reading = Reading::Whole;
            m_whole = upToZero(decoded);
        }
    }
    if (m_reading == Reading::Whole) {
        m_body.clear();
    } else {
        // Both readings end at the first zero byte: no other byte decodes to a zero character.
        const qsizetype zero = m_body.indexOf('\0');
        m_bytes = zero < 0 ? m_body.size() : zero;
    }
}

QString BodyText::text() const
{
    switch (m_reading) {
    case Reading::Ansi:
        return AnsiText(m_body);
    case Reading::Utf8: {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        return upToZero(decoder.decode(m_body));
    }
    case Reading::Whole:
        return m_whole;
    }
    return {};
}

qsizetype BodyText::length() const
{
    return m_reading == Reading::Whole ? m_whole.size() : m_bytes;
}

char16_t BodyText::unitAt(qsizetype i) const
{
    return m_reading == Reading::Whole ? m_whole.at(i).unicode() : char16_t(quint8(m_body.at(i)));
}

// The first CR or LF at or after from and before until; until when there is none.
qsizetype BodyText::breakAfter(qsizetype from, qsizetype until) const
{
    const qsizetype n = until;
    if (m_reading == Reading::Whole) {
        const QStringView text(m_whole);
        for (qsizetype i = from; i < n; ++i) {
            if (isBreak(text[i].unicode()))
                return i;
        }
        return n;
    }
    const char* const data = m_body.constData();
    const char* const end = data + n;
    const char* p = data + from;
    // Eight bytes at a time: a byte equal to CR or LF shows as a zero byte after XOR.
    constexpr quint64 kOnes = 0x0101010101010101ull;
    constexpr quint64 kHighs = 0x8080808080808080ull;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof(word));
        const quint64 lf = word ^ (kOnes * '\n');
        const quint64 cr = word ^ (kOnes * '\r');
        if (((lf - kOnes) & ~lf & kHighs) || ((cr - kOnes) & ~cr & kHighs))
            break;
    }
    for (; p < end; ++p) {
        if (*p == '\n' || *p == '\r')
            return p - data;
    }
    return n;
}

// Where a row that begins at start and would run past limit is cut: the last character
// boundary after start and at or before limit.
qsizetype BodyText::cutBefore(qsizetype start, qsizetype limit) const
{
    qsizetype cut = limit;
    switch (m_reading) {
    case Reading::Ansi:
        cut = start + AnsiCharacterStart(QByteArrayView(m_body.constData() + start, m_bytes - start), limit - start);
        break;
    case Reading::Utf8:
        // A character is at most four bytes: back to the byte that begins it.
        for (int back = 0; back < 3 && cut > start && (quint8(m_body.at(cut)) & 0xC0) == 0x80; ++back)
            --cut;
        break;
    case Reading::Whole:
        if (m_whole.at(cut).isLowSurrogate() && m_whole.at(cut - 1).isHighSurrogate())
            --cut;
        break;
    }
    return cut > start ? cut : limit;
}

// The end of the row that begins at start; *next receives where the next row begins, or -1
// when this row is the last.
qsizetype BodyText::rowEnd(qsizetype start, qsizetype* next) const
{
    const qsizetype n = length();
    // A line is looked at no further than its longest row.
    const qsizetype end = breakAfter(start, qMin(n, start + kMaxRowLength + 1));
    if (end - start > kMaxRowLength) {
        const qsizetype cut = cutBefore(start, start + kMaxRowLength);
        *next = cut;
        return cut;
    }
    if (end >= n) {
        *next = -1;
        return n;
    }
    // CR LF is one line break; so are a lone CR and a lone LF.
    *next = end + ((unitAt(end) == u'\r' && end + 1 < n && unitAt(end + 1) == u'\n') ? 2 : 1);
    return end;
}

void BodyText::indexRows()
{
    m_marks.clear();
    m_rowCount = 0;
    m_cutLines = false;
    qsizetype start = 0;
    while (start >= 0) {
        if (m_rowCount % kRowsPerMark == 0)
            m_marks.append(start);
        ++m_rowCount;
        qsizetype next = -1;
        const qsizetype end = rowEnd(start, &next);
        if (next == end)
            m_cutLines = true;
        start = next;
    }
}

QString BodyText::decode(qsizetype start, qsizetype end) const
{
    switch (m_reading) {
    case Reading::Ansi:
        return AnsiText(QByteArray::fromRawData(m_body.constData() + start, end - start));
    case Reading::Utf8: {
        // Only the text's own beginning drops a byte-order mark; one at the start of a later
        // row is a character of the text.
        QStringDecoder decoder(QStringDecoder::Utf8, start == 0 ? QStringConverter::Flag::Stateless
                                                                : QStringConverter::Flag::Stateless
                                                                      | QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(m_body.constData() + start, end - start));
    }
    case Reading::Whole:
        return m_whole.mid(start, end - start);
    }
    return {};
}

QString BodyText::rows(qsizetype first, qsizetype count) const
{
    QString text;
    if (first < 0 || first >= m_rowCount || count <= 0)
        return text;
    qsizetype start = m_marks.at(first / kRowsPerMark);
    qsizetype next = -1;
    for (qsizetype skip = first % kRowsPerMark; skip > 0; --skip) {
        rowEnd(start, &next);
        start = next;
    }
    for (qsizetype row = 0; row < count && start >= 0; ++row) {
        const qsizetype end = rowEnd(start, &next);
        if (row > 0)
            text += QLatin1Char('\n');
        text += decode(start, end);
        start = next;
    }
    return text;
}
