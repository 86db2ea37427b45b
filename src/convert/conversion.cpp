#include "convert/conversion.h"

#include "convert/ansi.h"
#include "convert/byte_hex_helper.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"

namespace {

const QString kTrue = QStringLiteral("真");

bool isBlank(QChar c)
{
    return c == QChar(0x20) || c == QChar(0x3000);
}

Conversions::Outcome result(const QString& text)
{
    return {true, text, QString()};
}

Conversions::Outcome nothing(int item)
{
    if (item < 0 || item >= Conversions::ItemCount)
        return {false, QString(), QStringLiteral("no conversion is selected")};
    return {false, QString(), QStringLiteral("a digest has no way back")};
}

} // namespace

Conversions::Conversions(const TextCodec& codec, const ByteHexHelper& hex, const DigestHelper& digest)
    : m_codec(codec), m_hex(hex), m_digest(digest)
{
}

bool Conversions::converts(int item, bool upward)
{
    if (item < 0 || item >= ItemCount)
        return false;
    return !upward || (item != Md5 && item != Sha1 && item != Crc32);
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

Conversions::Outcome Conversions::down(int item, const QString& parameter, const QString& upperText) const
{
    if (!converts(item, false))
        return nothing(item);
    const QString param = trimParameter(parameter);
    const bool flag = param == kTrue;
    switch (item) {
    case Url:
        return result(m_codec.UrlEncode(upperText, flag));
    case Base64:
        return result(m_codec.Base64Encode(AnsiBytes(upperText)));
    case Md5:
        return result(m_digest.Md5Hex(AnsiBytes(upperText)));
    case Utf8:
        return result(m_codec.ConvertCharset(AnsiBytes(upperText), QStringLiteral("GB2312"), QStringLiteral("UTF-8")));
    case Bytes:
        return result(m_hex.BytesToHexDump(AnsiBytes(upperText)));
    case Ucs2: {
        QString text = upperText;
        return result(m_codec.EscapeUnicode(text));
    }
    case Sha1: {
        // Sha1Hex hashes the text's GBK bytes, which are exactly the input bytes.
        const QString digits = m_digest.Sha1Hex(upperText);
        return result(flag ? digits : digits.toUpper());
    }
    case QqTea:
        return result(m_hex.BytesToHexDump(m_digest.QqEncrypt(AnsiBytes(upperText), m_hex.HexToBytes(param))));
    case Crc32:
        return result(m_digest.Crc32Hex(AnsiBytes(upperText), flag));
    }
    return nothing(item);
}

Conversions::Outcome Conversions::up(int item, const QString& parameter, const QString& lowerText) const
{
    if (!converts(item, true))
        return nothing(item);
    const QString param = trimParameter(parameter);
    const bool flag = param == kTrue;
    switch (item) {
    case Url:
        return result(m_codec.UrlDecode(lowerText, flag));
    case Base64:
        return result(AnsiText(m_codec.Base64Decode(lowerText)));
    case Utf8:
        return result(m_codec.ConvertCharset(AnsiBytes(lowerText), QStringLiteral("UTF-8"), QStringLiteral("GB2312")));
    case Bytes:
        return result(AnsiText(m_hex.HexToBytes(lowerText)));
    case Ucs2: {
        QString text = lowerText;
        return result(m_codec.UnescapeUnicode(text));
    }
    case QqTea:
        return result(m_hex.BytesToHexDump(m_digest.QqDecrypt(m_hex.HexToBytes(lowerText), m_hex.HexToBytes(param))));
    }
    return nothing(item);
}
