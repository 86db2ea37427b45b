#include "convert/text_codec.h"

#include "convert/ansi.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Names the converter would take for plain GB2312 (EUC-CN) are read as GBK, its superset,
// as the system code page does: text typed on this system is GBK whatever its label says.
QByteArray converterName(const QString& charset)
{
    const QString name = charset.trimmed().toLower();
    if (name.isEmpty())
        return "UTF-8";
    static const char* const gbkLabels[] = {"gb2312", "gbk", "cp936", "ms936", "windows-936",
                                            "x-gbk", "csgb2312", "euc-cn", "x-euc-cn",
                                            "gb_2312-80", "chinese", "iso-ir-58", "csiso58gb231280"};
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

QString upToZero(QString text)
{
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

} // namespace

TextCodec::TextCodec() = default;
TextCodec::~TextCodec() = default;
TextCodec::TextCodec(const TextCodec&) = default;
TextCodec& TextCodec::operator=(const TextCodec&) = default;

QString TextCodec::ConvertCharset(const QByteArray& data, const QString& sourceCharset,
                                  const QString& targetCharset, QByteArray* convertedBytes) const
{
    QStringDecoder decoder(converterName(sourceCharset).constData());
    if (!decoder.isValid())
        return QString();
    const QString text = upToZero(decoder.decode(data));
    if (targetCharset.isEmpty())
        return text;

    QStringEncoder encoder(converterName(targetCharset).constData());
    if (!encoder.isValid())
        return QString();
    const QByteArray bytes = encoder.encode(text);
    if (convertedBytes)
        *convertedBytes = bytes;
    return AnsiText(bytes);
}

QString TextCodec::EncodeUriComponent(const QString&) const { return QString(); }
QString TextCodec::DecodeUriComponent(const QString&) const { return QString(); }
QString TextCodec::EncodeScript(const QString&) const { return QString(); }
QString TextCodec::DecodeScript(const QString&) const { return QString(); }
QString TextCodec::UrlEncode(const QString&, bool) const { return QString(); }
QString TextCodec::UrlDecode(const QString&, bool) const { return QString(); }
qint64 TextCodec::ParseRadix(const QString&, int) const { return 0; }
QString TextCodec::Base64Encode(const QByteArray&) const { return QString(); }
QByteArray TextCodec::Base64Decode(const QString&) const { return QByteArray(); }
QString TextCodec::InsertUnicodeEscapes(const QString&) const { return QString(); }
QString TextCodec::DecodeUnicodeEscapes(const QString&) const { return QString(); }
QString TextCodec::UnescapeUnicode(QString& text) const { return text = QString(); }
QString TextCodec::EscapeUnicode(QString& text) const { return text = QString(); }
QString TextCodec::TextToUtf16Hex(const QString&) const { return QString(); }
QString TextCodec::Utf16HexToText(const QString&) const { return QString(); }
QByteArray TextCodec::ConvertImageFormat(const QByteArray&, const QString&) const { return QByteArray(); }
QString TextCodec::FindEncoderClsid(const QString&) const { return QString(); }
int TextCodec::ListImageEncoders(QList<ImageEncoderInfo>*) const { return 0; }
QString TextCodec::GuidToText(const QByteArray&) const { return QString(); }
QByteArray TextCodec::TextToWide(const QString&) const { return QByteArray(); }
QString TextCodec::WideToText(const QByteArray&) const { return QString(); }
QString TextCodec::WideToOemText(const QString&) const { return QString(); }
int TextCodec::CharToCode(const QString&) const { return 0; }
QString TextCodec::CodeToChar(int) const { return QString(); }
QString TextCodec::NumberToIp(qint64) const { return QString(); }
qint64 TextCodec::IpToNumber(const QString&) const { return 0; }
QString TextCodec::TrimLeadingZeros(const QString&) const { return QString(); }
QString TextCodec::ToTraditional(const QString&) const { return QString(); }
QString TextCodec::ToSimplified(const QString&) const { return QString(); }
QString TextCodec::ToBinaryText(int) const { return QString(); }
QString TextCodec::ToOctalText(qint64) const { return QString(); }
QString TextCodec::ToHexText(qint64) const { return QString(); }
QString TextCodec::KeyedTextCipher(const QString&, const QString&, const QString&, int) const { return QString(); }
