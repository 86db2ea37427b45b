#include "convert/conversion.h"

#include "base/byte_scan.h"
#include "base/cancel_flag.h"
#include "convert/ansi.h"
#include "convert/byte_hex_helper.h"
#include "convert/digest_helper.h"
#include "convert/md5_digest.h"
#include "convert/text_codec.h"

#include <array>
#include <cstring>

namespace {

const QString kTrue = QStringLiteral("真");

bool isBlank(QChar c)
{
    return c == QChar(0x20) || c == QChar(0x3000);
}

Conversions::Outcome result(const QString& text, qsizetype unmapped = 0)
{
    return {true, text, QString(), unmapped};
}

Conversions::Outcome nothing(int item)
{
    if (item < 0 || item >= Conversions::ItemCount)
        return {false, QString(), QStringLiteral("no conversion is selected")};
    return {false, QString(), QStringLiteral("a digest has no way back")};
}

// The piece sizes of convertUtf8: whole Base64 groups (3 bytes in, 4 characters out) and whole
// hex dump lines (16 bytes), small enough to stay in the cache and below the size at which
// the allocator hands freed memory back to the system (each piece would fault it in again).
constexpr qsizetype kEncodePiece = 3 * 16384;
constexpr qsizetype kDumpPiece = 16 * 4096;
constexpr qsizetype kDecodePiece = 4 * 4096;

// UTF-8 text outside ASCII is turned into GBK in pieces of about this many bytes, so that a
// large input never exists as text (two bytes a character) and as GBK bytes all at once.
constexpr qsizetype kTextPiece = 16 * 1024;

// Where the piece of UTF-8 that starts at `at` ends: between two ASCII bytes, where a UTF-8
// decoder holds nothing pending and the next piece cannot start with a byte-order mark (which
// decoding would drop), so the pieces decode to exactly the text of the whole. Without such a
// place near kTextPiece, the first one after it; without any, the end.
qsizetype textPieceEnd(QByteArrayView utf8, qsizetype at)
{
    const qsizetype size = utf8.size();
    if (size - at <= kTextPiece)
        return size;
    const auto between = [&](qsizetype cut) { return quint8(utf8[cut - 1]) < 0x80 && quint8(utf8[cut]) < 0x80; };
    for (qsizetype cut = at + kTextPiece; cut > at + kTextPiece / 2; --cut) {
        if (between(cut))
            return cut;
    }
    for (qsizetype cut = at + kTextPiece + 1; cut < size; ++cut) {
        if (between(cut))
            return cut;
    }
    return size;
}

// The first byte of bytes that is not one of the 64 Base64 characters, or bytes.size().
qsizetype base64CharactersEnd(QByteArrayView bytes)
{
    static const auto isBase64 = [] {
        std::array<bool, 256> table {};
        for (const char c : QByteArrayView("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"))
            table[quint8(c)] = true;
        return table;
    }();
    qsizetype i = 0;
    while (i < bytes.size() && isBase64[quint8(bytes[i])])
        ++i;
    return i;
}

// A long conversion looks at its cancel flag between pieces of this many characters (or
// bytes): each piece takes a few milliseconds.
constexpr qsizetype kCancelPiece = 1 << 20;

bool isCancelled(const CancelFlag* cancel)
{
    return cancel && cancel->isCancelled();
}

Conversions::Outcome stopped()
{
    Conversions::Outcome outcome;
    outcome.reason = QStringLiteral("the conversion was stopped");
    outcome.cancelled = true;
    return outcome;
}

// Calls take with the pieces of text in order, never splitting a surrogate pair; false when
// cancel was set before the end.
template <typename Take> bool forEachTextPiece(QStringView text, const CancelFlag* cancel, Take take)
{
    for (qsizetype at = 0; at < text.size();) {
        if (isCancelled(cancel))
            return false;
        qsizetype end = qMin(text.size(), at + kCancelPiece);
        if (end < text.size() && text[end - 1].isHighSurrogate())
            ++end;
        take(text.sliced(at, end - at));
        at = end;
    }
    return !isCancelled(cancel);
}

// The same over bytes, in pieces of a whole number of units (Base64 groups, dump lines).
template <typename Take>
bool forEachBytePiece(QByteArrayView bytes, qsizetype unit, const CancelFlag* cancel, Take take)
{
    const qsizetype piece = kCancelPiece / unit * unit;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (isCancelled(cancel))
            return false;
        take(bytes.sliced(at, qMin(piece, bytes.size() - at)));
    }
    return !isCancelled(cancel);
}

QStringView upToZero(QStringView text)
{
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    return zero < 0 ? text : text.first(zero);
}

// What "↑" of an item that reads digits accepts besides them: the blanks and line breaks
// the user lays them out with.
bool isLayout(char16_t c)
{
    return c == u' ' || c == u'\r' || c == u'\n';
}

bool isBase64Character(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/'
           || c == u'=';
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The first character "↑" of the item cannot read, or -1 when it can read them all (or the
// item reads any text). Looks at cancel between pieces and then gives -1.
template <typename Text> qsizetype firstUnreadable(int item, const Text& text, const CancelFlag* cancel)
{
    bool (*readable)(char16_t) = nullptr;
    if (item == Conversions::Base64)
        readable = isBase64Character;
    else if (item == Conversions::Bytes || item == Conversions::QqTea)
        readable = isHexDigit;
    if (!readable)
        return -1;
    for (qsizetype at = 0; at < text.size(); at += kCancelPiece) {
        if (isCancelled(cancel))
            return -1;
        const qsizetype end = qMin(text.size(), at + kCancelPiece);
        for (qsizetype i = at; i < end; ++i) {
            const char16_t c = text[i].unicode();
            if (!readable(c) && !isLayout(c))
                return i;
        }
    }
    return -1;
}

// position counts characters from 1 as the user sees them: a surrogate pair is one.
Conversions::Outcome unreadable(int item, qsizetype position, const QString& character)
{
    const QString what = item == Conversions::Base64 ? QStringLiteral("Base64 字符") : QStringLiteral("十六进制数字");
    Conversions::Outcome outcome;
    outcome.reason
        = QStringLiteral("无法转换：第 %1 个字符“%2”不是%3，两个编辑框保持原样").arg(position).arg(character, what);
    return outcome;
}

Conversions::Outcome unreadable(int item, QStringView text, qsizetype at)
{
    qsizetype pairs = 0;
    for (qsizetype i = 0; i < at; ++i)
        pairs += text[i].isLowSurrogate() ? 1 : 0;
    const qsizetype length = at + 1 < text.size() && text[at].isHighSurrogate() ? 2 : 1;
    return unreadable(item, at - pairs + 1, text.sliced(at, length).toString());
}

} // namespace

Conversions::Input::Input(const QString& text)
    : m_text(text)
{
}

Conversions::Input Conversions::Input::fromUtf8(const QByteArray& utf8)
{
    Input input;
    input.m_utf8 = utf8;
    input.m_fromUtf8 = true;
    return input;
}

QString Conversions::Input::text() const
{
    return m_fromUtf8 ? QString::fromUtf8(m_utf8) : m_text;
}

QByteArray Conversions::Input::ansiBytes(qsizetype* unmapped, const CancelFlag* cancel) const
{
    if (m_fromUtf8 && isAsciiBytes(m_utf8)) {
        if (unmapped)
            *unmapped = 0;
        return m_utf8;
    }
    const QString whole = text();
    if (whole.size() <= kCancelPiece)
        return AnsiBytes(whole, unmapped);
    // GBK has one form per character, so the pieces' bytes join into the bytes of the whole.
    QByteArray bytes;
    bytes.reserve(whole.size() + whole.size() / 2);
    qsizetype lost = 0;
    forEachTextPiece(whole, cancel, [&](QStringView piece) {
        qsizetype pieceLost = 0;
        bytes += AnsiBytes(piece.toString(), &pieceLost);
        lost += pieceLost;
    });
    if (unmapped)
        *unmapped = lost;
    return bytes;
}

Conversions::Conversions(const TextCodec& codec, const ByteHexHelper& hex, const DigestHelper& digest)
    : m_codec(codec)
    , m_hex(hex)
    , m_digest(digest)
{
}

bool Conversions::converts(int item, bool upward)
{
    if (item < 0 || item >= ItemCount)
        return false;
    return !upward || (item != Md5 && item != Sha1 && item != Crc32);
}

QString Conversions::unmappedNote(qsizetype unmapped)
{
    if (unmapped <= 0)
        return QString();
    return QStringLiteral("有 %1 个字符没有 GBK 编码，已按“?”转换").arg(unmapped);
}

QStringList Conversions::itemNames()
{
    return {"url", "base64", "md5", "utf8", "bytes", "ucs2", "sha1", "qqtea", "crc32"};
}

int Conversions::itemByName(const QString& name)
{
    return int(itemNames().indexOf(name));
}

QString Conversions::trimParameter(const QString& parameter)
{
    qsizetype begin = 0, end = parameter.size();
    while (begin < end && isBlank(parameter[begin]))
        ++begin;
    while (end > begin && isBlank(parameter[end - 1]))
        --end;
    return parameter.mid(begin, end - begin);
}

Conversions::Outcome Conversions::down(int item, const QString& parameter, const Input& upper,
                                       const CancelFlag* cancel) const
{
    if (!converts(item, false))
        return nothing(item);
    const QString param = trimParameter(parameter);
    const bool flag = param == kTrue;
    if (item == Url || item == Ucs2) {
        const QString text = upper.text();
        if (item == Url && flag)
            return result(m_codec.UrlEncode(text, true));
        // Both go character by character and stop where the text does, at a zero character.
        QString out;
        qsizetype lost = 0;
        const bool whole = forEachTextPiece(upToZero(text), cancel, [&](QStringView piece) {
            QString part = piece.toString();
            if (item == Ucs2) {
                out += m_codec.EscapeUnicode(part);
                return;
            }
            out += m_codec.UrlEncode(part);
            lost += AnsiUnmappedCount(piece);
        });
        return whole ? result(out, lost) : stopped();
    }
    qsizetype lost = 0;
    const QByteArray bytes = upper.ansiBytes(&lost, cancel);
    if (isCancelled(cancel))
        return stopped();
    switch (item) {
    case Base64: {
        // Whole groups encode on their own, so the pieces' texts join into the whole text.
        QString out;
        out.reserve((bytes.size() + 2) / 3 * 4);
        const bool whole = forEachBytePiece(
            bytes, 3, cancel, [&](QByteArrayView piece) { out += m_codec.Base64Encode(piece.toByteArray()); });
        return whole ? result(out, lost) : stopped();
    }
    case Md5: {
        Md5Digest md5;
        const bool whole = forEachBytePiece(
            bytes, 64, cancel, [&](QByteArrayView piece) { md5.add(piece.data(), std::size_t(piece.size())); });
        if (!whole)
            return stopped();
        // As Md5Hex writes it: 32 upper-case digits.
        const Md5Digest::Digest digest = md5.finish();
        return result(
            QString::fromLatin1(
                QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex().toUpper()),
            lost);
    }
    case Utf8:
        return result(m_codec.ConvertCharset(bytes, QStringLiteral("GB2312"), QStringLiteral("UTF-8")), lost);
    case Bytes: {
        // Whole lines likewise.
        QString out;
        const bool whole = forEachBytePiece(
            bytes, 16, cancel, [&](QByteArrayView piece) { out += m_hex.BytesToHexDump(piece.toByteArray()); });
        return whole ? result(out, lost) : stopped();
    }
    case Sha1: {
        const QString digits = m_digest.CryptoApiHashHex(bytes, DigestHelper::kAlgSha1, 20);
        return result(flag ? digits.toLower() : digits, lost);
    }
    case QqTea:
        return result(m_hex.BytesToHexDump(m_digest.QqEncrypt(bytes, m_hex.HexToBytes(param))), lost);
    case Crc32:
        return result(m_digest.Crc32Hex(bytes, flag), lost);
    }
    return nothing(item);
}

Conversions::Outcome Conversions::up(int item, const QString& parameter, const Input& lower,
                                     const CancelFlag* cancel) const
{
    if (!converts(item, true))
        return nothing(item);
    const QString param = trimParameter(parameter);
    const bool flag = param == kTrue;
    const QString text = lower.text();
    // Text that is not what the item reads would decode to a few stray bytes: the user's
    // text is worth more than that.
    if (const qsizetype at = firstUnreadable(item, text, cancel); at >= 0)
        return unreadable(item, text, at);
    if (isCancelled(cancel))
        return stopped();
    switch (item) {
    case Url:
        return result(m_codec.UrlDecode(text, flag));
    case Base64:
        return result(AnsiText(m_codec.Base64Decode(text)));
    case Utf8: {
        // The UTF-8 text is decoded here and taken to GBK in a second step, so that the
        // characters GBK cannot hold are counted on both ways to bytes: typed into the lower
        // box, and decoded from it.
        qsizetype typedLost = 0;
        const QByteArray typed = lower.ansiBytes(&typedLost, cancel);
        if (isCancelled(cancel))
            return stopped();
        const QString decoded = m_codec.ConvertCharset(typed, QStringLiteral("UTF-8"));
        qsizetype decodedLost = 0;
        const QByteArray gbk = AnsiBytes(decoded, &decodedLost);
        return result(AnsiText(gbk), typedLost + decodedLost);
    }
    case Bytes:
        return result(AnsiText(m_hex.HexToBytes(text)));
    case Ucs2: {
        QString unescaped = text;
        return result(m_codec.UnescapeUnicode(unescaped));
    }
    case QqTea:
        return result(m_hex.BytesToHexDump(m_digest.QqDecrypt(m_hex.HexToBytes(text), m_hex.HexToBytes(param))));
    }
    return nothing(item);
}

Conversions::Outcome Conversions::convertUtf8(int item, bool upward, const QString& parameter, const QByteArray& utf8,
                                              const Writer& write) const
{
    if (upward && converts(item, upward) && isAsciiBytes(utf8)) {
        const QLatin1StringView ascii(utf8);
        if (const qsizetype at = firstUnreadable(item, ascii, nullptr); at >= 0)
            return unreadable(item, at + 1, QString(ascii.sliced(at, 1)));
    }
    const bool pieces = converts(item, upward) && isAsciiBytes(utf8);
    if (pieces && item == Base64 && !upward) {
        // Whole groups encode on their own, so the pieces' texts join into the whole text.
        for (qsizetype at = 0; at < utf8.size(); at += kEncodePiece)
            write(m_codec.Base64Encode(utf8.mid(at, kEncodePiece)).toLatin1());
        return result(QString());
    }
    if (pieces && item == Bytes && !upward) {
        // Whole lines likewise.
        for (qsizetype at = 0; at < utf8.size(); at += kDumpPiece)
            write(m_hex.BytesToHexDump(utf8.mid(at, kDumpPiece)).toLatin1());
        return result(QString());
    }
    if (pieces && item == Base64 && upward) {
        // The leading run of plain Base64 characters decodes group by group; the rest (spaces,
        // line ends, "=", anything else) goes through in one piece with the last whole group
        // before it, whose values an invalid character in the next group would keep.
        const qsizetype plainEnd = base64CharactersEnd(utf8);
        const qsizetype head = qMax<qsizetype>(0, plainEnd / 4 * 4 - 4);
        QByteArray bytes;
        bytes.reserve(utf8.size() / 4 * 3 + 3);
        for (qsizetype at = 0; at < head; at += kDecodePiece)
            bytes += m_codec.Base64Decode(
                QString::fromLatin1(QByteArrayView(utf8).sliced(at, qMin(kDecodePiece, head - at))));
        bytes += m_codec.Base64Decode(QString::fromLatin1(QByteArrayView(utf8).sliced(head)));
        // As AnsiText reads them: up to the first zero byte, GBK beyond ASCII.
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        if (isAsciiBytes(bytes))
            write(bytes);
        else
            write(AnsiText(bytes).toUtf8());
        return result(QString());
    }
    if (!pieces && converts(item, upward) && !upward && (item == Md5 || item == Base64)) {
        // Text outside ASCII: its GBK bytes are made and used a piece at a time.
        qsizetype lost = 0;
        Md5Digest md5;
        QByteArray carried; // the bytes after the last whole Base64 group so far
        for (qsizetype at = 0; at < utf8.size();) {
            const qsizetype end = textPieceEnd(utf8, at);
            qsizetype pieceLost = 0;
            const QByteArray bytes
                = AnsiBytes(QString::fromUtf8(QByteArrayView(utf8).sliced(at, end - at)), &pieceLost);
            lost += pieceLost;
            at = end;
            if (item == Md5) {
                md5.add(bytes.constData(), std::size_t(bytes.size()));
                continue;
            }
            carried += bytes;
            const qsizetype whole = carried.size() / 3 * 3;
            write(m_codec.Base64Encode(carried.first(whole)).toLatin1());
            carried.remove(0, whole);
        }
        if (item == Base64) {
            write(m_codec.Base64Encode(carried).toLatin1());
            return result(QString(), lost);
        }
        // As Md5Hex writes it: 32 upper-case digits.
        const Md5Digest::Digest digest = md5.finish();
        write(QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex().toUpper());
        return result(QString(), lost);
    }
    const Input input = Input::fromUtf8(utf8);
    const Outcome outcome = upward ? up(item, parameter, input) : down(item, parameter, input);
    if (outcome.done)
        write(outcome.text.toUtf8());
    return outcome;
}
