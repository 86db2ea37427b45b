#include "convert/text_codec.h"

#include "base/ascii_bytes.h"
#include "base/byte_scan.h"
#include "convert/ansi.h"
#include "convert/base64_bytes.h"
#include "convert/script_encoding_p.h"
#include "convert/uri_codec_p.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

// Names the converter would take for plain GB2312 (EUC-CN) are read as GBK, its superset,
// as the system code page does: text typed here is GBK whatever its label says.
QByteArray CharsetConverterName(const QString& charset)
{
    const QString name = charset.trimmed().toLower();
    if (name.isEmpty())
        return "UTF-8";
    static const char* const gbkLabels[]
        = {"gb2312", "gbk",      "cp936",      "ms936",   "windows-936", "x-gbk",          "csgb2312",
           "euc-cn", "x-euc-cn", "gb_2312-80", "chinese", "iso-ir-58",   "csiso58gb231280"};
    for (const char* label : gbkLabels) {
        if (name == QLatin1String(label))
            return "GBK";
    }
    // The stream object's "unicode" is little-endian UTF-16.
    if (name == QLatin1String("unicode"))
        return "UTF-16LE";
    if (name == QLatin1String("unicodefffe"))
        return "UTF-16BE";
    return name.toLatin1();
}

namespace {

QString upToZero(QString text)
{
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

// Lone surrogates cannot be shown or converted: each becomes "?".
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
        } else if (QChar::isSurrogate(c)) {
            text[i] = QLatin1Char('?');
        }
    }
    return text;
}

// A digit of any radix up to 36 (letters in either case go on from 10); 255 for anything else.
int radixDigitValue(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    return c >= u'0' && c <= u'9' ? c - u'0' : 255;
}

int hexDigitValue(char c)
{
    return ::hexDigitValue(char16_t(quint8(c)));
}

// Applies a byte-wise decoder to the text's GBK bytes and reads the result as GBK text,
// ending at its first zero byte. Characters GBK cannot hold (which the decoders never look at)
// pass through unchanged instead of turning into "?".
template <typename DecodeFn> QString decodeAnsiBytes(const QString& text, DecodeFn decode)
{
    qsizetype unmapped = 0;
    const QByteArray whole = AnsiBytes(text, &unmapped);
    if (unmapped == 0)
        return AnsiText(decode(whole));

    auto encodable = [](QStringView character) { return AnsiUnmappedCount(character) == 0; };
    QString out;
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        const QByteArray decoded = decode(AnsiBytes(text.mid(runStart, end - runStart)));
        out += AnsiText(decoded);
        return !decoded.contains('\0');
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width
            = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, width);
        if (!encodable(character)) {
            if (!flushRun(i))
                return out;
            out += character;
            runStart = i + width;
        }
        i += width;
    }
    flushRun(text.size());
    return out;
}

// The UTF-16 code units of a hex text, four digits a unit, up to the first zero unit.
QString utf16Units(const TextCodec& codec, const QString& hex)
{
    QString out;
    for (qsizetype i = 0; i < hex.size(); i += 4) {
        const qint64 high = codec.ParseRadix(hex.mid(i, 2), 16);
        const qint64 low = codec.ParseRadix(hex.mid(i + 2, 2), 16);
        const char16_t unit = char16_t(((high & 0xFF) << 8) | (low & 0xFF));
        if (unit == 0)
            break;
        out.append(QChar(unit));
    }
    return out;
}

QString md5Hex(const QByteArray& data, bool lowerCase = false)
{
    const QByteArray hex = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    return lowerCase ? QString::fromLatin1(hex) : QString::fromLatin1(hex.toUpper());
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

TextCodec::TextCodec() = default;
TextCodec::~TextCodec() = default;
TextCodec::TextCodec(const TextCodec&) = default;
TextCodec& TextCodec::operator=(const TextCodec&) = default;

QString TextCodec::ConvertCharset(const QByteArray& data, const QString& sourceCharset, const QString& targetCharset,
                                  QByteArray* convertedBytes) const
{
    // GBK is the system code page: its bytes go through the one pair of functions that keeps
    // undecodable bytes in their reversible form, so "UTF-8" down and up keep every byte.
    const QByteArray sourceName = CharsetConverterName(sourceCharset);
    QString text;
    if (sourceName == "GBK") {
        text = AnsiText(data);
    } else {
        QStringDecoder decoder(sourceName.constData(), QStringConverter::Flag::Stateless);
        if (!decoder.isValid())
            return QString();
        text = upToZero(decoder.decode(data));
    }
    if (targetCharset.isEmpty())
        return text;

    // No byte-order mark is written, which is what dropping the stream's UTF-8 mark achieved.
    const QByteArray targetName = CharsetConverterName(targetCharset);
    QByteArray bytes;
    if (targetName == "GBK") {
        bytes = AnsiBytes(text);
    } else {
        QStringEncoder encoder(targetName.constData(), QStringConverter::Flag::Stateless);
        if (!encoder.isValid())
            return QString();
        bytes = encoder.encode(text);
    }
    if (convertedBytes)
        *convertedBytes = bytes;
    return AnsiText(bytes);
}

QByteArray TextCodec::encodeText(const QString& text, const QString& charset, qsizetype* unmapped, bool* known) const
{
    qsizetype lost = 0;
    if (unmapped)
        *unmapped = 0;
    if (known)
        *known = true;
    const QByteArray name = CharsetConverterName(charset);
    if (name == "GBK") {
        QByteArray bytes = AnsiBytes(text, &lost);
        if (unmapped)
            *unmapped = lost;
        return bytes;
    }
    QStringEncoder encoder(name.constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid() || !decoder.isValid()) {
        if (known)
            *known = false;
        return {};
    }
    // The converter gives no count of what it could not hold, and substitutes in its own
    // way: each character is tried once on its own, and the runs that map go through whole.
    QHash<char32_t, bool> maps;
    auto mapsAlone = [&](QStringView character, char32_t code) {
        const auto found = maps.constFind(code);
        if (found != maps.constEnd())
            return *found;
        const QByteArray bytes = encoder.encode(character);
        const bool ok = !encoder.hasError() && QString(decoder.decode(bytes)) == character && !decoder.hasError();
        encoder.resetState();
        decoder.resetState();
        maps.insert(code, ok);
        return ok;
    };
    const QStringView view(text);
    // "?" in the charset's own bytes (two of them in UTF-16).
    const QByteArray question = encoder.encode(u"?");
    QByteArray out;
    out.reserve(text.size());
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += QByteArray(encoder.encode(view.sliced(runStart, end - runStart)));
    };
    for (qsizetype i = 0; i < view.size();) {
        const QChar c = view[i];
        qsizetype length = 1;
        bool ok = true;
        if (c.unicode() >= 0x80) {
            if (c.isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate()) {
                length = 2;
                ok = mapsAlone(view.sliced(i, 2), QChar::surrogateToUcs4(c, view[i + 1]));
            } else {
                ok = !c.isSurrogate() && mapsAlone(view.sliced(i, 1), c.unicode());
            }
        }
        if (!ok) {
            flush(i);
            out += question;
            ++lost;
            runStart = i + length;
        }
        i += length;
    }
    flush(view.size());
    if (unmapped)
        *unmapped = lost;
    return out;
}

CharsetStreamDecoder TextCodec::StreamDecoder(const QString& sourceCharset) const
{
    return CharsetStreamDecoder(sourceCharset);
}

CharsetStreamDecoder::CharsetStreamDecoder(const QString& charset)
{
    const QByteArray name = CharsetConverterName(charset);
    m_ansi = name == "GBK";
    if (m_ansi)
        return;
    // UTF-8 is decoded without state, in whole sequences (see decode); a byte-order mark is
    // skipped at the start of the stream only, as a stream decoder does.
    m_utf8 = QStringConverter::encodingForName(name.constData()) == QStringConverter::Utf8;
    m_decoder = m_utf8 ? QStringDecoder(QStringConverter::Utf8,
                                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)
                       : QStringDecoder(name.constData());
}

bool CharsetStreamDecoder::isValid() const
{
    return m_ansi || m_decoder.isValid();
}

namespace {

// How many bytes at the end begin a UTF-8 sequence that only a later piece can complete.
qsizetype unfinishedUtf8Tail(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const quint8 byte = quint8(bytes[size - back]);
        if (byte < 0x80)
            return 0;
        if (byte < 0xC0)
            continue; // a continuation byte: its lead lies further back
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return back < length ? back : 0;
    }
    return 0;
}

} // namespace

QString CharsetStreamDecoder::decode(const QByteArray& piece)
{
    QByteArray bytes = m_pending + piece;
    m_pending.clear();
    if (m_ansi) {
        // A lead byte that begins a character at the very end may pair with the next piece's
        // first byte.
        const qsizetype last = bytes.size() - 1;
        if (last >= 0 && quint8(bytes[last]) >= 0x81 && quint8(bytes[last]) <= 0xFE
            && AnsiCharacterStart(bytes, last) == last) {
            m_pending = bytes.right(1);
            bytes.chop(1);
        }
        return AnsiText(bytes);
    }
    if (!m_decoder.isValid())
        return QString();
    if (!m_utf8)
        return upToZero(m_decoder.decode(bytes));
    // Qt's UTF-8 stream decoder, left holding the start of a sequence, drops the byte after
    // it when the next piece does not continue the sequence; so the unfinished end waits
    // here, and the rest is decoded on its own.
    const qsizetype tail = unfinishedUtf8Tail(bytes);
    m_pending = bytes.right(tail);
    bytes.chop(tail);
    QString text = m_decoder.decode(bytes);
    if (!m_started && !text.isEmpty()) {
        m_started = true;
        if (text.front() == QChar::ByteOrderMark)
            text.remove(0, 1);
    }
    return upToZero(text);
}

QString TextCodec::EncodeUriComponent(const QString& text) const
{
    return uri::encodeUriComponent(text).value_or(QString());
}

QString TextCodec::DecodeUriComponent(const QString& text) const
{
    return uri::decodeUriComponent(text).value_or(QString());
}

QString TextCodec::EncodeScript(const QString& script) const
{
    return scriptenc::encode(script);
}

QString TextCodec::DecodeScript(const QString& encoded) const
{
    return scriptenc::decode(encoded);
}

QString TextCodec::UrlEncode(const QString& text, bool useScript) const
{
    if (useScript)
        return uri::encodeUri(text).value_or(QString());
    const QByteArray bytes = AnsiBytes(upToZero(text));
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const quint8 b = quint8(ch);
        const bool kept = b >= 0x21 && b <= 0x7A && b != '/' && b != '+' && b != '=' && b != '@';
        if (kept) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(kHexDigits[b >> 4]);
            out.append(kHexDigits[b & 15]);
        }
    }
    return QString::fromLatin1(out);
}

QString TextCodec::UrlDecode(const QString& text, bool useScript) const
{
    if (useScript)
        return DecodeUriComponent(text);
    return decodeAnsiBytes(text, [](const QByteArray& bytes) {
        QByteArray out;
        out.reserve(bytes.size());
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char c = bytes[i];
            // A "%" without two hex digits stays as it is, as browsers decode it.
            const int hi = c == '%' && i + 2 < n ? hexDigitValue(bytes[i + 1]) : -1;
            const int lo = hi >= 0 ? hexDigitValue(bytes[i + 2]) : -1;
            if (lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
            } else {
                out.append(c);
            }
        }
        return out;
    });
}

qint64 TextCodec::ParseRadix(const QString& digits, int radix) const
{
    if (radix < 2 || radix > 36)
        radix = 16;
    double value = 0;
    for (const QChar c : digits) {
        const int digit = radixDigitValue(c.unicode());
        if (digit >= radix)
            break;
        value = value * radix + digit;
    }
    // Beyond the 64-bit range the conversion gives the lowest value, as the processor's does.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

QString TextCodec::Base64Encode(const QByteArray& data) const
{
    // Written straight into the text: large inputs (megabytes from the command line) would
    // otherwise pass through an intermediate copy.
    QString out(qsizetype(base64EncodedSize(std::size_t(data.size()))), Qt::Uninitialized);
    base64Encode(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()),
                 reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QByteArray TextCodec::Base64Decode(const QString& text) const
{
    const QByteArray input = withoutSpacesAndLineBreaks(AnsiBytes(text));
    QByteArray out(qsizetype(base64DecodeRoom(std::size_t(input.size()))), Qt::Uninitialized);
    out.truncate(qsizetype(base64Decode(input.constData(), std::size_t(input.size()), out.data())));
    return out;
}

QString TextCodec::InsertUnicodeEscapes(const QString& text) const
{
    QString out;
    out.reserve(text.size() + text.size() / 2 + 2);
    for (qsizetype i = 0; i < text.size(); i += 4) {
        out += QLatin1String("\\u");
        out += QStringView(text).mid(i, 4);
    }
    return out;
}

QString TextCodec::DecodeUnicodeEscapes(const QString& text) const
{
    // Text before the first escape, and a "\u" without four hex digits, stay as they are;
    // escapes of a surrogate pair join into one character; "\u0000" stands for nothing.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    const QChar* from = text.constData();
    qsizetype i = 0;
    while (i < n) {
        int unit = -1;
        if (from[i] == QLatin1Char('\\') && i + 5 < n && from[i + 1] == QLatin1Char('u')) {
            unit = 0;
            for (qsizetype k = i + 2; k < i + 6 && unit >= 0; ++k) {
                const int digit = hexDigitValue(from[k].unicode());
                unit = digit < 0 ? -1 : unit << 4 | digit;
            }
        }
        if (unit < 0) {
            out.append(from[i++]);
            continue;
        }
        if (unit != 0)
            out.append(QChar(char16_t(unit)));
        i += 6;
    }
    return withoutLoneSurrogates(out);
}

QString TextCodec::UnescapeUnicode(QString& text) const
{
    text = DecodeUnicodeEscapes(text);
    return text;
}

QString TextCodec::EscapeUnicode(QString& text) const
{
    QString hex = TextToUtf16Hex(text);
    hex.chop(4);
    text = InsertUnicodeEscapes(hex);
    return text;
}

QString TextCodec::TextToUtf16Hex(const QString& text) const
{
    const QString units = upToZero(text);
    QString out;
    out.reserve(units.size() * 4 + 4);
    for (const QChar c : units) {
        const char16_t u = c.unicode();
        out += QLatin1Char(kHexDigits[(u >> 12) & 15]);
        out += QLatin1Char(kHexDigits[(u >> 8) & 15]);
        out += QLatin1Char(kHexDigits[(u >> 4) & 15]);
        out += QLatin1Char(kHexDigits[u & 15]);
    }
    out += QLatin1String("0000");
    return out;
}

QString TextCodec::Utf16HexToText(const QString& hex) const
{
    return withoutLoneSurrogates(utf16Units(*this, hex));
}

QString TextCodec::GuidToText(const QByteArray& clsid) const
{
    if (clsid.size() < 16)
        return QString();
    const auto byte = [&](int i) { return quint8(clsid[i]); };
    QString out = QStringLiteral("{");
    auto hex = [&](int i) {
        out += QLatin1Char(kHexDigits[byte(i) >> 4]);
        out += QLatin1Char(kHexDigits[byte(i) & 15]);
    };
    // The first three fields are little-endian numbers, the last eight bytes are in order.
    for (int i : {3, 2, 1, 0})
        hex(i);
    out += QLatin1Char('-');
    hex(5), hex(4);
    out += QLatin1Char('-');
    hex(7), hex(6);
    out += QLatin1Char('-');
    hex(8), hex(9);
    out += QLatin1Char('-');
    for (int i = 10; i < 16; ++i)
        hex(i);
    out += QLatin1Char('}');
    return out;
}

QByteArray TextCodec::TextToWide(const QString& text) const
{
    const QString units = upToZero(text);
    QByteArray out;
    out.reserve(units.size() * 2 + 2);
    for (const QChar c : units) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append('\0');
    out.append('\0');
    return out;
}

QString TextCodec::WideToText(const QByteArray& wide) const
{
    QString out;
    out.reserve(wide.size() / 2);
    for (qsizetype i = 0; i + 1 < wide.size(); i += 2) {
        const char16_t unit = char16_t(quint8(wide[i]) | (quint8(wide[i + 1]) << 8));
        if (unit == 0)
            break;
        out.append(QChar(unit));
    }
    return withoutLoneSurrogates(out);
}

QString TextCodec::WideToOemText(const QString& wide) const
{
    return withoutLoneSurrogates(upToZero(wide));
}

int TextCodec::CharToCode(const QString& character) const
{
    if (character.size() != 1)
        return 0;
    const char16_t c = character.at(0).unicode();
    return c >= 32 && c <= 126 ? int(c) : 0;
}

QString TextCodec::CodeToChar(int code) const
{
    return code >= 32 && code <= 126 ? QString(QChar(char16_t(code))) : QString();
}

QString TextCodec::NumberToIp(qint64 number) const
{
    if (number < 0 || number > 0xFFFFFFFFLL)
        return QStringLiteral("0.0.0.0");
    return QStringLiteral("%1.%2.%3.%4")
        .arg(number >> 24)
        .arg((number >> 16) & 0xFF)
        .arg((number >> 8) & 0xFF)
        .arg(number & 0xFF);
}

qint64 TextCodec::IpToNumber(const QString& dotted) const
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    qint64 result = 0;
    for (int i = 0; i < 4; ++i) {
        // The fourth part runs to the end of the text; each part counts by its leading digits.
        const QString part = i < 3 ? parts.value(i) : QStringList(parts.mid(3)).join(QLatin1Char('.'));
        qint64 value = 0;
        qsizetype k = 0;
        while (k < part.size() && part.at(k).isSpace())
            ++k;
        if (k < part.size() && part.at(k) == QLatin1Char('-'))
            return 0;
        if (k < part.size() && part.at(k) == QLatin1Char('+'))
            ++k;
        for (; k < part.size() && part.at(k) >= QLatin1Char('0') && part.at(k) <= QLatin1Char('9'); ++k) {
            value = value * 10 + (part.at(k).unicode() - u'0');
            if (value >= 256)
                return 0;
        }
        result = result * 256 + value;
    }
    return result;
}

QString TextCodec::TrimLeadingZeros(const QString& text) const
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    return text.mid(i);
}

QString TextCodec::ToBinaryText(int number) const
{
    return number > 0 ? QString::number(number, 2) : QString();
}

QString TextCodec::ToOctalText(qint64 number) const
{
    return TrimLeadingZeros(QString::number(quint64(number), 8));
}

QString TextCodec::ToHexText(qint64 number) const
{
    return TrimLeadingZeros(QString::number(quint64(number), 16).toUpper());
}

QString TextCodec::KeyedTextCipher(const QString& text, const QString& operation, const QString& key,
                                   int lifetimeSeconds) const
{
    const bool decoding = operation == QLatin1String("DECODE");
    const QString k = md5Hex(AnsiBytes(key), true);
    const QString ka = md5Hex(k.left(16).toLatin1());
    const QString kb = md5Hex(k.mid(16, 16).toLatin1());
    const qint64 now = nowSeconds();
    QString kc;
    if (decoding) {
        kc = text.left(32);
    } else {
        QByteArray time(8, '\0');
        for (int i = 0; i < 8; ++i)
            time[i] = char(quint64(now) >> (8 * i));
        kc = md5Hex(time);
    }
    const QByteArray cipherKey = (ka + md5Hex(AnsiBytes(ka + kc))).toLatin1();

    // The body stays bytes all the way: read as text, it would end at the first zero byte
    // that the cipher happens to produce.
    QByteArray body;
    if (decoding) {
        body = Base64Decode(text.mid(32));
    } else {
        const qint64 expiry = now + (lifetimeSeconds > 0 ? lifetimeSeconds : 120);
        body = QByteArray::number(expiry) + md5Hex(AnsiBytes(text) + kb.toLatin1()).left(16).toLatin1()
               + AnsiBytes(text);
    }

    quint8 state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = quint8(i);
    int j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + state[i] + quint8(cipherKey[i % cipherKey.size()])) % 256;
        std::swap(state[i], state[j]);
    }
    QByteArray result(body.size(), '\0');
    int a = 0;
    j = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        a = (a + 1) % 256;
        j = (j + state[a]) % 256;
        std::swap(state[a], state[j]);
        result[i] = char(quint8(body[i]) ^ state[(state[a] + state[j]) % 256]);
    }

    if (!decoding) {
        QByteArray encoded = result.toBase64();
        encoded.replace("=", "");
        return kc + QString::fromLatin1(encoded);
    }
    if (result.size() < 26)
        return QString();
    const QByteArray head = result.left(10);
    bool numeric = true;
    for (const char c : head)
        numeric = numeric && c >= '0' && c <= '9';
    const bool alive = numeric && (head == "0000000000" || head.toLongLong() > now);
    const QByteArray plain = result.mid(26);
    if (!alive || result.mid(10, 16) != md5Hex(plain + kb.toLatin1()).left(16).toLatin1())
        return QString();
    return AnsiText(plain);
}
