#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QtGlobal>

// One installed image encoder, as ListImageEncoders reports it. Ids are braced
// registry-form GUID texts such as "{557CF401-1A04-11D3-9A73-0000F81EF32E}".
struct ImageEncoderInfo {
    QString clsid;
    QString formatId;
    QString codecName;
    QString dllName;
    QString formatDescription;
    QString filenameExtension;
    QString mimeType;
    quint32 flags = 0;
    quint32 version = 0;
    quint32 sigCount = 0;
    quint32 sigSize = 0;
    QByteArray sigPattern;
    QByteArray sigMask;
};

// The converter's name for a charset as the user names it: empty is UTF-8, every label of
// GB2312 is GBK (its superset, the system code page), "unicode" is UTF-16LE.
QByteArray CharsetConverterName(const QString& charset);

// Text in a charset (named as for TextCodec::ConvertCharset; empty: UTF-8) that arrives in
// pieces: a character split between two pieces is decoded whole. GBK, the system code page,
// goes through AnsiText like every other GBK text, so bytes that do not decode keep their
// reversible form; other charsets go through the charset converter.
class CharsetStreamDecoder {
public:
    explicit CharsetStreamDecoder(const QString& charset);
    // False for an unknown charset, whose pieces give no text.
    bool isValid() const;
    // The text of the next piece up to its first zero character. The start of a character
    // that the piece ends in the middle of waits for the next piece.
    QString decode(const QByteArray& piece);

private:
    bool m_ansi = false;
    bool m_utf8 = false;
    bool m_started = false; // UTF-8: text has come, so a byte-order mark is text now
    QByteArray m_pending; // the start of a character that ended the last piece
    QStringDecoder m_decoder;
};

// The program's library of text conversions: charsets, URL escapes, Base64, "\u"
// escapes, encoded scripts, number and address formats, Chinese variants, and a few
// wide-character and image helpers. It keeps no state: copies behave identically and
// every operation may be called from any thread.
//
// Failures never throw: they give the empty text, empty bytes or 0. Bytes turned into
// text end at the first zero byte (or zero character).
class TextCodec {
public:
    TextCodec();
    ~TextCodec();
    TextCodec(const TextCodec&);
    TextCodec& operator=(const TextCodec&);

    // The data decoded from sourceCharset (empty: UTF-8). With a targetCharset, the text is
    // re-encoded into it (no byte-order mark) and the result is those bytes read one byte
    // per GBK byte; convertedBytes, when given, receives the re-encoded bytes. An unknown
    // charset name gives the empty text and leaves convertedBytes untouched.
    QString ConvertCharset(const QByteArray& data, const QString& sourceCharset = QString(),
                           const QString& targetCharset = QString(), QByteArray* convertedBytes = nullptr) const;
    // The text's bytes in the charset (named as for ConvertCharset; GBK and its other names
    // go through AnsiBytes). Characters the charset cannot hold, and lone surrogates,
    // become "?"; unmapped, when given, receives how many did (a surrogate pair counts
    // once). An unknown charset name gives empty bytes and known false.
    QByteArray encodeText(const QString& text, const QString& charset, qsizetype* unmapped = nullptr,
                          bool* known = nullptr) const;
    // A decoder for text in the charset (named as for ConvertCharset) that arrives in pieces.
    CharsetStreamDecoder StreamDecoder(const QString& sourceCharset = QString()) const;
    // The results of the script language's encodeURIComponent / decodeURIComponent; the
    // empty text where the language would throw (lone surrogate, malformed escape, escapes
    // that are not UTF-8).
    QString EncodeUriComponent(const QString& text) const;
    QString DecodeUriComponent(const QString& text) const;
    // The "#@~^...^#~@" encoded-script format, both ways.
    QString EncodeScript(const QString& script) const;
    QString DecodeScript(const QString& encoded) const;
    // useScript: encodeURI (UTF-8 based); otherwise the byte-wise escape of the GBK bytes.
    QString UrlEncode(const QString& text, bool useScript = false) const;
    // useScript: DecodeUriComponent; otherwise "%XX" escapes become GBK bytes.
    QString UrlDecode(const QString& text, bool useScript = false) const;
    // The leading digits of the text in the radix (2-36; anything else means 16).
    qint64 ParseRadix(const QString& digits, int radix = 16) const;
    QString Base64Encode(const QByteArray& data) const;
    QByteArray Base64Decode(const QString& text) const;
    QString InsertUnicodeEscapes(const QString& text) const;
    QString DecodeUnicodeEscapes(const QString& text) const;
    // Both replace their argument with the result and return it.
    QString UnescapeUnicode(QString& text) const;
    QString EscapeUnicode(QString& text) const;
    // Four upper-case hex digits per UTF-16 code unit, including the terminating zero.
    QString TextToUtf16Hex(const QString& text) const;
    QString Utf16HexToText(const QString& hex) const;
    // The image re-encoded by the encoder of the braced format id; empty bytes on failure.
    QByteArray ConvertImageFormat(const QByteArray& image, const QString& formatId) const;
    QString FindEncoderClsid(const QString& formatId) const;
    // Fills encoders (when given) and returns how many there are.
    int ListImageEncoders(QList<ImageEncoderInfo>* encoders) const;
    // A 16-byte class id in the braced registry form (38 characters).
    QString GuidToText(const QByteArray& clsid) const;
    // UTF-16LE bytes of the text followed by two zero bytes.
    QByteArray TextToWide(const QString& text) const;
    QString WideToText(const QByteArray& wide) const;
    QString WideToOemText(const QString& wide) const;
    int CharToCode(const QString& character) const;
    QString CodeToChar(int code) const;
    QString NumberToIp(qint64 number) const;
    qint64 IpToNumber(const QString& dotted) const;
    QString TrimLeadingZeros(const QString& text) const;
    // Character for character, so the result has as many characters as the text.
    QString ToTraditional(const QString& text) const;
    QString ToSimplified(const QString& text) const;
    QString ToBinaryText(int number) const;
    QString ToOctalText(qint64 number) const;
    QString ToHexText(qint64 number) const;
    // operation "DECODE" decodes; anything else encodes with the lifetime (0: 120 seconds).
    QString KeyedTextCipher(const QString& text, const QString& operation, const QString& key,
                            int lifetimeSeconds = 0) const;
};
