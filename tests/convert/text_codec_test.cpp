#include "convert/ansi.h"
#include "convert/text_codec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kChinese = QStringLiteral("中文");

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray hexBytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

class TextCodecTest : public ::testing::Test {
protected:
    TextCodec codec;
};

TEST_F(TextCodecTest, ConvertCharsetDecodesAndReencodes)
{
    const QByteArray gbk = AnsiBytes(kChinese);
    ASSERT_EQ(gbk, hexBytes("D6D0CEC4"));

    // GB2312 to UTF-8: six bytes without a byte-order mark, shown one byte per GBK byte.
    QByteArray converted = "untouched";
    const QString shown = codec.ConvertCharset(gbk, "GB2312", "UTF-8", &converted);
    EXPECT_EQ(converted, hexBytes("E4B8ADE69687"));
    EXPECT_EQ(AnsiBytes(shown), hexBytes("E4B8ADE69687"));

    // And back again, as the conversions page does upwards.
    EXPECT_EQ(codec.ConvertCharset(AnsiBytes(shown), "UTF-8", "GB2312"), kChinese);

    // No target: decode only, converted bytes untouched; the empty source name means UTF-8.
    converted = "untouched";
    EXPECT_EQ(codec.ConvertCharset(kChinese.toUtf8(), QString(), QString(), &converted), kChinese);
    EXPECT_EQ(converted, QByteArray("untouched"));
    EXPECT_EQ(codec.ConvertCharset(kChinese.toUtf8()), kChinese);
}

TEST_F(TextCodecTest, ConvertCharsetNames)
{
    struct Case {
        QByteArray data;
        const char* charset;
        QString text;
    } cases[] = {
        {hexBytes("EFBBBF41"), "utf-8", "A"}, // byte-order mark skipped
        {hexBytes("8140"), "gb2312", u8("丂")}, // GB2312 label read as GBK
        {hexBytes("A4A4A4E5"), "big5", kChinese},
        {hexBytes("41E9"), "windows-1252", u8("Aé")},
        {hexBytes("2D4E8765"), "unicode", kChinese}, // little-endian UTF-16
        {hexBytes("410042"), "utf-8", "A"}, // text ends at a zero byte
        {hexBytes("41"), "no-such-charset", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codec.ConvertCharset(c.data, c.charset), c.text) << c.charset;

    QByteArray converted = "untouched";
    EXPECT_EQ(codec.ConvertCharset("A", "utf-8", "no-such-charset", &converted), QString());
    EXPECT_EQ(converted, QByteArray("untouched"));
}

TEST_F(TextCodecTest, ScriptUriFunctionsMatchTheLanguage)
{
    // Expected values are those of encodeURI / encodeURIComponent / decodeURIComponent in a
    // JavaScript engine; std::nullopt where it throws URIError.
    struct Encode {
        QString text;
        QString uri;
        QString component;
    } encodes[] = {
        {u8("a b/中?&=#"), "a%20b/%E4%B8%AD?&=#", "a%20b%2F%E4%B8%AD%3F%26%3D%23"},
        {u8("😀x"), "%F0%9F%98%80x", "%F0%9F%98%80x"},
        {"~!*()'-_.", "~!*()'-_.", "~!*()'-_."},
        {";/?:@&=+$,#", ";/?:@&=+$,#", "%3B%2F%3F%3A%40%26%3D%2B%24%2C%23"},
        {QString(QChar(0xD800)) + "a", QString(), QString()}, // lone surrogate
    };
    for (const Encode& e : encodes) {
        EXPECT_EQ(codec.UrlEncode(e.text, true), e.uri) << e.text.toStdString();
        EXPECT_EQ(codec.EncodeUriComponent(e.text), e.component) << e.text.toStdString();
    }

    struct Decode {
        const char* text;
        std::optional<QString> result;
    } decodes[] = {
        {"%E4%B8%AD", u8("中")},
        {"%f0%9f%98%80a%2F", u8("😀a/")},
        {"a+b", "a+b"},
        {"%D6%D0", std::nullopt}, // GBK bytes are not UTF-8
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%C0%80", std::nullopt}, // overlong
        {"%ED%A0%80", std::nullopt}, // surrogate
        {"%E4%B8", std::nullopt},
        {"%E4%B8%", std::nullopt},
        {"%E4%41%AD", std::nullopt},
        {"%F8%80%80%80%80", std::nullopt},
        {"%F4%90%80%80", std::nullopt}, // beyond U+10FFFF
    };
    for (const Decode& d : decodes) {
        const QString expected = d.result.value_or(QString());
        EXPECT_EQ(codec.DecodeUriComponent(d.text), expected) << d.text;
        EXPECT_EQ(codec.UrlDecode(d.text, true), expected) << d.text;
    }
}

TEST_F(TextCodecTest, UrlEncodeBytewise)
{
    struct Case {
        QString text;
        const char* encoded;
    } cases[] = {
        {"a b", "a%20b"},
        {"a/b+c=d@e", "a%2Fb%2Bc%3Dd%40e"},
        {u8("中"), "%D6%D0"},
        {"~{|}", "%7E%7B%7C%7D"},
        {"a&b?c%#:\\", "a&b?c%#:\\"},
        {"\t\r\n", "%09%0D%0A"},
        {QString("a") + QChar(0xD800), "a?"}, // a lone surrogate, even at the end, is "?"
        {QString(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codec.UrlEncode(c.text), QString(c.encoded)) << c.encoded;
}

TEST_F(TextCodecTest, UrlDecodeBytewise)
{
    struct Case {
        QString text;
        QString decoded;
    } cases[] = {
        {"%D6%D0", u8("中")},
        {"%d6%d0", u8("中")},
        {"a+b", "a+b"},
        {"a%20b%2F", "a b/"},
        // A "%" without two hex digits stays as it is.
        {"abc%", "abc%"},
        {"%41%", "A%"},
        {"%4", "%4"},
        {"%4G%zz", "%4G%zz"},
        {"100%%41", "100%A"},
        // An escaped zero byte still ends the text.
        {"ab%00cd", "ab"},
        // Characters GBK cannot hold pass through.
        {u8("😀%D6%D0é"), u8("😀中é")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codec.UrlDecode(c.text), c.decoded) << c.text.toStdString();

    // The bytewise pair round-trips any text without "%" and two hex digits.
    const QString text = u8("中文 a/b+c=d@e ~?&");
    EXPECT_EQ(codec.UrlDecode(codec.UrlEncode(text)), text);
}

TEST_F(TextCodecTest, ParseRadix)
{
    struct Case {
        const char* digits;
        int radix;
        qint64 value;
    } cases[] = {
        {"ff", 16, 255},
        {"FF", 16, 255},
        {"1G", 16, 1},
        {"", 16, 0},
        {"g", 16, 0},
        {"ff", 0, 255},
        {"ff", 37, 255},
        {"ff", 1, 255},
        {"101", 2, 5},
        {"zz", 36, 1295},
        {"777", 8, 511},
        {"1fffffffffffff", 16, 0x1FFFFFFFFFFFFFLL},
        // Computed in double precision, this rounds to 2^63, beyond the 64-bit range.
        {"7fffffffffffffff", 16, std::numeric_limits<qint64>::min()},
        {"ffffffffffffffffffff", 16, std::numeric_limits<qint64>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codec.ParseRadix(c.digits, c.radix), c.value) << c.digits << " " << c.radix;
    EXPECT_EQ(codec.ParseRadix("10"), 16);
}

TEST_F(TextCodecTest, Base64)
{
    struct Encode {
        QByteArray data;
        const char* text;
    } encodes[] = {
        {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {hexBytes("00FFFE"), "AP/+"}, {"Man is", "TWFuIGlz"}};
    for (const Encode& e : encodes)
        EXPECT_EQ(codec.Base64Encode(e.data), QString(e.text)) << e.text;

    struct Decode {
        QString text;
        QByteArray data;
    } decodes[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QU JD\r\n", "ABC"},
        {"QUJD\n", "ABC"}, // a lone LF is an invalid character of its own group
        {"AP/+", hexBytes("00FFFE")},
        // A last group without "=" gives only the bytes it carries.
        {"QQ", "A"},
        {"QUI", "AB"},
        {"QUJDRA", "ABCD"},
        {"Q", ""},
        {"QUJDR", "ABC"},
    };
    for (const Decode& d : decodes)
        EXPECT_EQ(codec.Base64Decode(d.text), d.data) << d.text.toStdString();

    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    for (int length = 0; length <= 256; length += 37)
        EXPECT_EQ(codec.Base64Decode(codec.Base64Encode(all.left(length))), all.left(length));
}

TEST_F(TextCodecTest, UnicodeEscapes)
{
    EXPECT_EQ(codec.TextToUtf16Hex(u8("中a")), "4E2D00610000");
    EXPECT_EQ(codec.TextToUtf16Hex(QString()), "0000");
    EXPECT_EQ(codec.InsertUnicodeEscapes("4E2D0061"), "\\u4E2D\\u0061");
    EXPECT_EQ(codec.InsertUnicodeEscapes("4E2D00"), "\\u4E2D\\u00");
    EXPECT_EQ(codec.Utf16HexToText("4E2D006100000041"), u8("中a"));

    struct Case {
        QString text;
        QString escaped;
    } cases[] = {
        {u8("中a"), "\\u4E2D\\u0061"},
        {QString(), QString()},
        {u8("😀"), "\\uD83D\\uDE00"},
        {"a\r\n", "\\u0061\\u000D\\u000A"},
    };
    for (const Case& c : cases) {
        QString text = c.text;
        EXPECT_EQ(codec.EscapeUnicode(text), c.escaped);
        EXPECT_EQ(text, c.escaped);
        QString back = c.escaped;
        EXPECT_EQ(codec.UnescapeUnicode(back), c.text);
        EXPECT_EQ(back, c.text);
    }

    struct Decode {
        QString text;
        QString decoded;
    } decodes[] = {
        {"\\u4e2d\\u6587", kChinese},
        {"x=\\u4E2Dy", u8("x=中y")}, // text before the first escape stays
        {"\\u4E2", "\\u4E2"}, // too few digits: kept as written
        {"a\\user\\u0041", "a\\userA"},
        {"\\uD83D", "?"}, // a lone surrogate
        {"\\u0000b", "b"},
    };
    for (const Decode& d : decodes)
        EXPECT_EQ(codec.DecodeUnicodeEscapes(d.text), d.decoded) << d.text.toStdString();
}

TEST_F(TextCodecTest, NumbersAndAddresses)
{
    EXPECT_EQ(codec.NumberToIp(3232235777LL), "192.168.1.1");
    EXPECT_EQ(codec.NumberToIp(0), "0.0.0.0");
    EXPECT_EQ(codec.NumberToIp(4294967295LL), "255.255.255.255");
    EXPECT_EQ(codec.NumberToIp(-1), "0.0.0.0");
    EXPECT_EQ(codec.NumberToIp(4294967296LL), "0.0.0.0");

    struct Ip {
        const char* text;
        qint64 number;
    } ips[] = {{"192.168.1.1", 3232235777LL},     {"1.2.3.256", 0},        {"256.1.1.1", 0},         {"0.0.0.0", 0},
               {"255.255.255.255", 4294967295LL}, {"10.0.0", 167772160LL}, {"1.2.3.4.5", 16909060LL}};
    for (const Ip& ip : ips)
        EXPECT_EQ(codec.IpToNumber(ip.text), ip.number) << ip.text;

    EXPECT_EQ(codec.ToHexText(255), "FF");
    EXPECT_EQ(codec.ToHexText(0), "");
    EXPECT_EQ(codec.ToHexText(-1), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(codec.ToOctalText(8), "10");
    EXPECT_EQ(codec.ToOctalText(0), "");
    EXPECT_EQ(codec.ToBinaryText(5), "101");
    EXPECT_EQ(codec.ToBinaryText(0), "");
    EXPECT_EQ(codec.ToBinaryText(-5), "");
    EXPECT_EQ(codec.TrimLeadingZeros("000"), "");
    EXPECT_EQ(codec.TrimLeadingZeros("0102"), "102");

    EXPECT_EQ(codec.CharToCode("A"), 65);
    EXPECT_EQ(codec.CharToCode(u8("中")), 0);
    EXPECT_EQ(codec.CharToCode("AB"), 0);
    EXPECT_EQ(codec.CharToCode("\t"), 0);
    EXPECT_EQ(codec.CodeToChar(65), "A");
    EXPECT_EQ(codec.CodeToChar(127), "");
    EXPECT_EQ(codec.CodeToChar(31), "");
}

TEST_F(TextCodecTest, WideCharacters)
{
    EXPECT_EQ(codec.TextToWide(u8("中a")), hexBytes("2D4E61000000"));
    EXPECT_EQ(codec.WideToText(hexBytes("2D4E610000004200")), u8("中a"));
    EXPECT_EQ(codec.WideToText(hexBytes("4100 42")), "A"); // an odd last byte is no unit
    EXPECT_EQ(codec.WideToOemText(u8("中a")), u8("中a"));

    const QByteArray jpegClsid = hexBytes("01F47C55041AD3119A730000F81EF32E");
    EXPECT_EQ(codec.GuidToText(jpegClsid), "{557CF401-1A04-11D3-9A73-0000F81EF32E}");
    EXPECT_EQ(codec.GuidToText(jpegClsid.left(15)), "");
}

TEST_F(TextCodecTest, ChineseVariantsKeepTheLength)
{
    struct Case {
        QString simplified;
        QString traditional;
    } cases[] = {
        {u8("简体中文转换"), u8("簡體中文轉換")},
        {u8("发展头发"), u8("發展頭髮")}, // context-free: each character takes its first form
        {u8("abc 123"), u8("abc 123")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        const QString traditional = codec.ToTraditional(c.simplified);
        EXPECT_EQ(traditional.size(), c.simplified.size());
        EXPECT_EQ(codec.ToSimplified(c.traditional), c.simplified) << c.traditional.toStdString();
    }
    EXPECT_EQ(codec.ToTraditional(u8("简体中文转换")), u8("簡體中文轉換"));
}

TEST_F(TextCodecTest, EncodedScripts)
{
    const QString script = QStringLiteral("alert(\"<b>@</b>\");\r\nvar x = 1;\tWScript.Echo(x);");
    // The same script encoded by an independent implementation of the format.
    const QString encoded
        = QStringLiteral("#@~^NgAAAA==C^+.D`r@!4@*@$@!&4@*Jbi@#@&-CMP6,xP8idqj^DbwDR3m4Gv6bidg0AAA==^#~@");
    EXPECT_EQ(codec.EncodeScript(script), encoded);
    EXPECT_EQ(codec.DecodeScript(encoded), script);

    // Text around blocks is kept; the language names lose their ".Encode".
    const QString page = "<script language=\"JScript.Encode\">" + encoded
                         + "</script>\r\n"
                           "<script language=vbscript.ENCODE>"
                         + codec.EncodeScript("MsgBox 1") + "</script>";
    EXPECT_EQ(codec.DecodeScript(page),
              "<script language=\"JScript\">" + script + "</script>\r\n<script language=vbscript>MsgBox 1</script>");

    // Characters beyond ASCII pass through, and a "//**Start Encode**" line stays readable.
    for (const QString& text :
         {u8("var s = \"中文 é\"; // 注释\n"), QString(), u8("// head\r\n//**Start Encode**\r\nvar a = 1;")}) {
        const QString round = codec.EncodeScript(text);
        EXPECT_TRUE(round.contains("#@~^"));
        EXPECT_EQ(codec.DecodeScript(round), text) << text.toStdString();
    }
    // The length field counts system code page bytes: two for a Chinese character.
    EXPECT_TRUE(codec.EncodeScript(u8("中")).startsWith("#@~^AgAAAA==")) << codec.EncodeScript(u8("中")).toStdString();
    EXPECT_TRUE(codec.EncodeScript(u8("// head\r\n//**Start Encode**\r\nvar a = 1;"))
                    .startsWith("// head\r\n//**Start Encode**\r\n#@~^"));

    // Broken blocks give what can be read, never more.
    for (const char* broken : {"#@~^", "#@~^Ng", "#@~^NgAAAA==C^+", "#@~^//////==@", "x#@~^AAAAAA=="})
        codec.DecodeScript(broken);
    EXPECT_EQ(codec.DecodeScript("plain text"), "plain text");
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage imageOf(const QByteArray& bytes, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

TEST_F(TextCodecTest, ImageEncoders)
{
    QList<ImageEncoderInfo> encoders;
    EXPECT_EQ(codec.ListImageEncoders(&encoders), 5);
    ASSERT_EQ(encoders.size(), 5);
    EXPECT_EQ(encoders[1].mimeType, "image/jpeg");
    EXPECT_EQ(codec.FindEncoderClsid("{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}"),
              "{557CF401-1A04-11D3-9A73-0000F81EF32E}");
    EXPECT_EQ(codec.FindEncoderClsid("{00000000-0000-0000-0000-000000000000}"), "");

    QImage picture(37, 23, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(3, 4, 20, 10, Qt::red);
    painter.fillRect(10, 12, 20, 8, QColor(10, 200, 30));
    painter.end();
    const QByteArray png = pngOf(picture);

    struct Case {
        const char* formatId;
        const char* qtFormat;
        bool lossless;
    } cases[] = {
        {"{B96B3CAB-0728-11D3-9D7B-0000F81EF32E}", "bmp", true},
        {"{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}", "jpeg", false},
        {"{b96b3cb0-0728-11d3-9d7b-0000f81ef32e}", "gif", true},
        {"{B96B3CB1-0728-11D3-9D7B-0000F81EF32E}", "tiff", true},
        {"{B96B3CAF-0728-11D3-9D7B-0000F81EF32E}", "png", true},
    };
    for (const Case& c : cases) {
        const QByteArray written = codec.ConvertImageFormat(png, c.formatId);
        QByteArray format;
        const QImage back = imageOf(written, &format);
        EXPECT_EQ(format, QByteArray(c.qtFormat)) << c.formatId;
        EXPECT_EQ(back.size(), picture.size()) << c.formatId;
        if (c.lossless) {
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture) << c.formatId;
        }
    }

    EXPECT_TRUE(codec.ConvertImageFormat(png, "{00000000-0000-0000-0000-000000000000}").isEmpty());
    EXPECT_TRUE(codec.ConvertImageFormat("not an image", cases[0].formatId).isEmpty());
}

TEST_F(TextCodecTest, GifKeepsManyColoursAndTransparency)
{
    // 256 distinct colours over a large area exercise the code-table resets.
    QImage noisy(300, 200, QImage::Format_ARGB32);
    quint32 seed = 12345;
    QList<QRgb> palette;
    for (int i = 0; i < 255; ++i)
        palette.append(qRgb(i, (i * 7) & 0xFF, (i * 13) & 0xFF));
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x) {
            seed = seed * 1103515245 + 12345;
            noisy.setPixel(x, y, palette[(seed >> 16) % palette.size()]);
        }
    }
    noisy.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const QByteArray gif = codec.ConvertImageFormat(pngOf(noisy), "{B96B3CB0-0728-11D3-9D7B-0000F81EF32E}");
    const QImage back = imageOf(gif).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), noisy.size());
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    int differences = 0;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            differences += (x || y) && back.pixel(x, y) != noisy.pixel(x, y);
    EXPECT_EQ(differences, 0);

    // Beyond 256 colours the picture is dithered onto a palette but keeps its size.
    QImage gradient(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            gradient.setPixel(x, y, qRgb(x * 4, y * 4, 128));
    const QImage dithered
        = imageOf(codec.ConvertImageFormat(pngOf(gradient), "{B96B3CB0-0728-11D3-9D7B-0000F81EF32E}"));
    EXPECT_EQ(dithered.size(), gradient.size());
}

TEST_F(TextCodecTest, KeyedTextCipher)
{
    for (const QString& text : {u8("中文 text"), QString("x"), QString(200, QChar('a'))}) {
        const QString sealed = codec.KeyedTextCipher(text, "ENCODE", "key");
        EXPECT_FALSE(sealed.contains('='));
        EXPECT_EQ(codec.KeyedTextCipher(sealed, "DECODE", "key"), text);
        EXPECT_EQ(codec.KeyedTextCipher(sealed, "DECODE", "other key"), "");
    }
    const QString sealed = codec.KeyedTextCipher("secret", "ENCODE", "key", 3600);
    QString tampered = sealed;
    tampered[40] = tampered[40] == 'A' ? 'B' : 'A';
    EXPECT_EQ(codec.KeyedTextCipher(tampered, "DECODE", "key"), "");
    EXPECT_EQ(codec.KeyedTextCipher("short", "DECODE", "key"), "");
}

} // namespace
