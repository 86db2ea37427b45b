#include "base/cancel_flag.h"
#include "convert/ansi.h"
#include "convert/byte_hex_helper.h"
#include "convert/conversion.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace {

class ConversionsTest : public ::testing::Test {
protected:
    TextCodec codec;
    ByteHexHelper hex;
    DigestHelper digest;
    Conversions conversions {codec, hex, digest};
};

struct Case {
    int item;
    const char* parameter;
    const char* input;
    const char* output;
};

// The text the other box gets, for each item, in both directions (UTF-8 literals).
const Case kDown[] = {
    {Conversions::Url, "", "a b/中", "a%20b%2F%D6%D0"},
    {Conversions::Url, "真", "a b/中", "a%20b/%E4%B8%AD"},
    {Conversions::Base64, "", "中abc", "1tBhYmM="},
    {Conversions::Md5, "", "", "D41D8CD98F00B204E9800998ECF8427E"},
    {Conversions::Md5, "真", "abc", "900150983CD24FB0D6963F7D28E17F72"},
    {Conversions::Bytes, "", "ABCDEFGHIJKLMNOPQ", "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\r\n51 "},
    {Conversions::Bytes, "", "中", "D6 D0 "},
    {Conversions::Ucs2, "", "中a", "\\u4E2D\\u0061"},
    {Conversions::Sha1, "", "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {Conversions::Sha1, "真", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Conversions::Sha1, " \u3000真\u3000 ", "中", "66cb1675a06c10311f991ab9d6fb62407146f653"},
    {Conversions::Sha1, "true", "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {Conversions::Crc32, "", "123456789", "CBF43926"},
    {Conversions::Crc32, "　真 ", "123456789", "cbf43926"},
    {Conversions::Crc32, "", "", ""},
};

const Case kUp[] = {
    {Conversions::Url, "", "%D6%D0a+b", "中a+b"},
    {Conversions::Url, "真", "%E4%B8%AD%20", "中 "},
    {Conversions::Url, "真", "%D6%D0", ""}, // GBK escapes are not UTF-8
    {Conversions::Base64, "", "1tBhYmM=", "中abc"},
    {Conversions::Base64, "", "QUIAQ0Q=", "AB"}, // read as text: ends at the zero byte
    {Conversions::Bytes, "", "D6 D0 41\r\n42", "中AB"},
    {Conversions::Ucs2, "", "\\u4E2D\\u0061", "中a"},
    {Conversions::QqTea, "", "00", ""}, // not whole blocks
};

TEST_F(ConversionsTest, DownwardItems)
{
    for (const Case& c : kDown) {
        SCOPED_TRACE(QStringLiteral("item %1 input %2").arg(c.item).arg(QString::fromUtf8(c.input)).toStdString());
        const Conversions::Outcome out
            = conversions.down(c.item, QString::fromUtf8(c.parameter), QString::fromUtf8(c.input));
        EXPECT_TRUE(out.done);
        EXPECT_EQ(out.text, QString::fromUtf8(c.output));
        // Text given as UTF-8 bytes (the command line) converts the same.
        const auto utf8 = Conversions::Input::fromUtf8(QByteArray(c.input));
        EXPECT_EQ(conversions.down(c.item, QString::fromUtf8(c.parameter), utf8).text, out.text);
    }
}

TEST_F(ConversionsTest, UpwardItems)
{
    for (const Case& c : kUp) {
        SCOPED_TRACE(QStringLiteral("item %1 input %2").arg(c.item).arg(QString::fromUtf8(c.input)).toStdString());
        const Conversions::Outcome out
            = conversions.up(c.item, QString::fromUtf8(c.parameter), QString::fromUtf8(c.input));
        EXPECT_TRUE(out.done);
        EXPECT_EQ(out.text, QString::fromUtf8(c.output));
    }
}

TEST_F(ConversionsTest, Utf8ShowsTheUtf8BytesOneByteAPieceAndComesBack)
{
    const Conversions::Outcome down = conversions.down(Conversions::Utf8, "", QStringLiteral("中文"));
    ASSERT_TRUE(down.done);
    EXPECT_EQ(AnsiBytes(down.text), QByteArray::fromHex("E4B8ADE69687"));
    EXPECT_EQ(conversions.up(Conversions::Utf8, "", down.text).text, QStringLiteral("中文"));
}

TEST_F(ConversionsTest, DownThenUpGivesTheTextBack)
{
    const QString text = QStringLiteral("Hello 中文, a/b+c=d@e ~ 100%!\r\nline 2");
    for (int item : {Conversions::Base64, Conversions::Bytes, Conversions::Ucs2, Conversions::Url}) {
        SCOPED_TRACE(item);
        const QString lower = conversions.down(item, "", text).text;
        EXPECT_EQ(conversions.up(item, "", lower).text, text);
    }
}

// "UTF-8" down shows the UTF-8 bytes one GBK character at a time; bytes that start no GBK
// character keep a form of their own, so every way back to bytes (up in "UTF-8", down in
// URL, Base64, 字节集) finds the same bytes, and the bytes that come up from URL, Base64,
// 字节集 or QQTEA show as the same text.
TEST_F(ConversionsTest, Utf8BytesShownAsTextComeBackWhole)
{
    const char* const texts[] = {"中", "你好", "你好吗", "abc中文def", "€", "价格：€100 ±5％", "a\r\n中\tb", "ｘ→★"};
    const QString key = "00112233445566778899AABBCCDDEEFF";
    for (const char* literal : texts) {
        const QString text = QString::fromUtf8(literal);
        SCOPED_TRACE(literal);
        const QByteArray utf8 = text.toUtf8();
        const Conversions::Outcome down = conversions.down(Conversions::Utf8, "", text);
        EXPECT_EQ(down.unmapped, 0);
        EXPECT_EQ(AnsiBytes(down.text), utf8);
        const Conversions::Outcome up = conversions.up(Conversions::Utf8, "", down.text);
        EXPECT_EQ(up.text, text);
        EXPECT_EQ(up.unmapped, 0);

        // The shown text taken to bytes by the other items: exactly the UTF-8 bytes.
        EXPECT_EQ(conversions.down(Conversions::Base64, "", down.text).text, QString::fromLatin1(utf8.toBase64()));
        EXPECT_EQ(hex.HexToBytes(conversions.down(Conversions::Bytes, "", down.text).text), utf8);
        EXPECT_EQ(conversions.up(Conversions::Url, "", conversions.down(Conversions::Url, "", down.text).text).text,
                  down.text);
        // And the UTF-8 bytes brought up by them: the same text, which "UTF-8" up turns back.
        const QString hexDump = hex.BytesToHexDump(utf8);
        const QString fromUp[] = {
            conversions.up(Conversions::Base64, "", QString::fromLatin1(utf8.toBase64())).text,
            conversions.up(Conversions::Bytes, "", hexDump).text,
            conversions.up(Conversions::Url, "", QString::fromLatin1(utf8.toPercentEncoding())).text,
            conversions
                .up(Conversions::Bytes, "",
                    conversions
                        .up(Conversions::QqTea, key, hex.BytesToHexDump(digest.QqEncrypt(utf8, hex.HexToBytes(key))))
                        .text)
                .text,
        };
        for (const QString& shown : fromUp) {
            EXPECT_EQ(shown, down.text);
            EXPECT_EQ(conversions.up(Conversions::Utf8, "", shown).text, text);
        }
    }
}

// Characters GBK cannot hold still become "?", and every outcome says how many did.
TEST_F(ConversionsTest, CharactersWithoutAGbkFormAreCounted)
{
    const QString text = QString::fromUtf8("한 and ? and 😀, 中");
    for (int item : {Conversions::Url, Conversions::Base64, Conversions::Md5, Conversions::Utf8, Conversions::Bytes,
                     Conversions::Sha1, Conversions::QqTea, Conversions::Crc32}) {
        SCOPED_TRACE(item);
        const Conversions::Outcome out = conversions.down(item, "", text);
        EXPECT_TRUE(out.done);
        EXPECT_EQ(out.unmapped, 2);
        EXPECT_EQ(conversions.down(item, "", Conversions::Input::fromUtf8(text.toUtf8())).unmapped, 2);
    }
    // The same digest as for a typed "?", but no longer silently.
    EXPECT_EQ(conversions.down(Conversions::Md5, "", QString::fromUtf8("한")).text,
              conversions.down(Conversions::Md5, "", QStringLiteral("?")).text);
    EXPECT_EQ(conversions.down(Conversions::Md5, "", QStringLiteral("?")).unmapped, 0);
    // Kept as they are where no GBK bytes are made.
    EXPECT_EQ(conversions.down(Conversions::Ucs2, "", text).unmapped, 0);
    EXPECT_EQ(conversions.down(Conversions::Url, "真", text).unmapped, 0);
    // Up in "UTF-8": typed in the lower box, or decoded from it.
    const QString koreanBytes = AnsiText(QString::fromUtf8("한").toUtf8());
    const Conversions::Outcome up = conversions.up(Conversions::Utf8, "", koreanBytes + QString::fromUtf8("한"));
    EXPECT_EQ(up.text, "??");
    EXPECT_EQ(up.unmapped, 2);
    EXPECT_EQ(Conversions::unmappedNote(2), QStringLiteral("有 2 个字符没有 GBK 编码，已按“?”转换"));
    EXPECT_EQ(Conversions::unmappedNote(0), QString());
}

TEST_F(ConversionsTest, QqTeaRoundTripGivesTheDumpOfTheBytes)
{
    const QString key = "00112233445566778899AABBCCDDEEFF";
    const QString text = QStringLiteral("中文 and more text");
    const QString first = conversions.down(Conversions::QqTea, key, text).text;
    const QString second = conversions.down(Conversions::QqTea, key, text).text;
    EXPECT_NE(first, second);
    const QByteArray cipher = hex.HexToBytes(first);
    const int n = int(AnsiBytes(text).size());
    EXPECT_EQ(cipher.size() % 8, 0);
    EXPECT_GE(cipher.size(), n + 10);
    EXPECT_LE(cipher.size(), n + 17);
    const QString back = conversions.up(Conversions::QqTea, key, first).text;
    EXPECT_EQ(back, conversions.down(Conversions::Bytes, "", text).text);
    EXPECT_EQ(conversions.up(Conversions::Bytes, "", back).text, text);
    // A key of other than 16 bytes is cut or padded with zero bytes.
    const QString cipherShort = conversions.down(Conversions::QqTea, "0011", text).text;
    EXPECT_EQ(conversions.up(Conversions::QqTea, "00110000000000000000000000000000", cipherShort).text, back);
    const QString cipherLong = conversions.down(Conversions::QqTea, key + "1234", text).text;
    EXPECT_EQ(conversions.up(Conversions::QqTea, key, cipherLong).text, back);
}

TEST_F(ConversionsTest, NothingToDoLeavesBothBoxes)
{
    for (int item : {Conversions::Md5, Conversions::Sha1, Conversions::Crc32}) {
        const Conversions::Outcome out = conversions.up(item, "", QString("abc"));
        EXPECT_FALSE(out.done) << item;
        EXPECT_FALSE(out.reason.isEmpty());
    }
    for (int item : {-1, int(Conversions::ItemCount)}) {
        EXPECT_FALSE(conversions.down(item, "", QString("abc")).done);
        EXPECT_FALSE(conversions.up(item, "", QString("abc")).done);
    }
}

// The command line converts large plain inputs piece by piece; whatever the pieces, the
// result must be the text the page would show.
TEST_F(ConversionsTest, PiecewiseCommandLinePathGivesThePageResult)
{
    const QByteArray base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    auto randomText = [&](qsizetype size, const QByteArray& alphabet) {
        QByteArray text(size, 'A');
        for (char& c : text)
            c = alphabet[next() % alphabet.size()];
        return text;
    };
    QList<QByteArray> inputs = {"", "QQ", "QUI=", "QUJD", "@@@@", "QU=J", "中文"};
    for (qsizetype size : {qsizetype(3 * 16384 + 7), qsizetype(16 * 4096 * 2 + 3), qsizetype(4 * 4096 * 3 + 5)}) {
        const QByteArray plain = randomText(size, base64Alphabet);
        inputs << plain;
        // Irregular groups: a space, a line end, "=", an invalid character, near and far from the start.
        for (const QByteArray& odd : {QByteArray(" "), QByteArray("\r\n"), QByteArray("="), QByteArray("*")}) {
            inputs << plain.left(size / 2) + odd + plain.mid(size / 2);
            inputs << plain + odd + "QQ";
            inputs << odd + plain;
        }
    }
    for (int item : {int(Conversions::Base64), int(Conversions::Bytes), int(Conversions::Md5)}) {
        for (bool upward : {false, true}) {
            if (!Conversions::converts(item, upward))
                continue;
            for (const QByteArray& input : inputs) {
                QByteArray written;
                const Conversions::Outcome piecewise = conversions.convertUtf8(
                    item, upward, QString(), input, [&written](QByteArrayView piece) { written += piece; });
                const QString text = QString::fromUtf8(input);
                const Conversions::Outcome page
                    = upward ? conversions.up(item, QString(), text) : conversions.down(item, QString(), text);
                ASSERT_EQ(piecewise.done, page.done) << item << upward;
                EXPECT_EQ(QString::fromUtf8(written), page.done ? page.text : QString())
                    << "item " << item << (upward ? " up" : " down") << ", input of " << input.size() << " bytes";
            }
        }
    }
}

// Text outside ASCII goes to GBK a piece at a time for MD5 and Base64: the pieces must give
// the page's result and count every character without a GBK form once, whatever lies at
// their edges (characters of two to four bytes, invalid UTF-8, byte-order marks, long runs
// without ASCII).
TEST_F(ConversionsTest, PiecewiseGbkOfOtherTextGivesThePageResult)
{
    const QList<QByteArray> parts = {"a",
                                     "b c",
                                     "\r\n",
                                     "中",
                                     "文字",
                                     "한",
                                     "\xF0\x9F\x98\x80",
                                     "\xE4\xB8",
                                     "\xFF",
                                     "\xEF\xBB\xBF",
                                     QByteArray("\0", 1),
                                     "€"};
    quint32 seed = 99;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    QList<QByteArray> inputs = {"\xEF\xBB\xBF中", "中\xEF\xBB\xBF"};
    for (int round = 0; round < 6; ++round) {
        QByteArray input = round % 2 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        while (input.size() < 40000) {
            // Some stretches without ASCII, longer than a piece.
            const bool wide = round >= 4 && next() % 3 == 0;
            input += wide ? QByteArray(3000, 'x').replace("x", "中") : parts[next() % parts.size()];
        }
        inputs << input;
    }
    for (int item : {int(Conversions::Md5), int(Conversions::Base64)}) {
        for (const QByteArray& input : inputs) {
            QByteArray written;
            const Conversions::Outcome piecewise = conversions.convertUtf8(
                item, false, QString(), input, [&written](QByteArrayView piece) { written += piece; });
            const Conversions::Outcome page = conversions.down(item, QString(), QString::fromUtf8(input));
            ASSERT_TRUE(piecewise.done);
            EXPECT_EQ(QString::fromLatin1(written), page.text)
                << "item " << item << ", input of " << input.size() << " bytes";
            EXPECT_EQ(piecewise.unmapped, page.unmapped);
        }
    }
}

// "↑" of an item that reads Base64 or hex digits leaves both boxes when the text holds
// anything else, and says which character is in the way; layout (blanks, line breaks) is fine.
TEST_F(ConversionsTest, TextTheItemCannotReadIsRefusedWithTheCharacterInTheWay)
{
    const struct {
        int item;
        const char* input;
        const char* named; // the position and character the reason names; null: converted
    } cases[] = {
        {Conversions::Base64, "!!!@@@", "第 1 个字符“!”不是Base64 字符"},
        {Conversions::Base64, "QUJD 中", "第 6 个字符“中”"},
        {Conversions::Base64, "QUJD\r\nQUJD\n=", nullptr},
        {Conversions::Bytes, "GG 4", "第 1 个字符“G”不是十六进制数字"},
        {Conversions::Bytes, "41 42\r\n4x", "第 9 个字符“x”"},
        {Conversions::Bytes, "😀 41", "第 1 个字符“😀”"},
        {Conversions::Bytes, "41 42 😀", "第 7 个字符“😀”"},
        {Conversions::Bytes, "41 42\n43 ", nullptr},
        {Conversions::QqTea, "0x12", "第 2 个字符“x”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const QString input = QString::fromUtf8(c.input);
        const Conversions::Outcome page = conversions.up(c.item, QString(), input);
        QByteArray written;
        const Conversions::Outcome command = conversions.convertUtf8(
            c.item, true, QString(), input.toUtf8(), [&written](QByteArrayView piece) { written += piece; });
        EXPECT_EQ(page.done, c.named == nullptr);
        EXPECT_EQ(command.done, c.named == nullptr);
        if (c.named) {
            EXPECT_TRUE(page.reason.contains(QString::fromUtf8(c.named))) << page.reason.toStdString();
            EXPECT_EQ(command.reason, page.reason);
            EXPECT_TRUE(written.isEmpty());
            EXPECT_TRUE(page.text.isEmpty());
        }
    }
}

// Inputs longer than a piece give what the whole-text functions give, and stop at a cancel.
TEST_F(ConversionsTest, LongInputsConvertInPiecesAndStopWhenCancelled)
{
    QString text;
    for (int i = 0; text.size() < (1 << 20) + 5; ++i)
        text += QStringLiteral("line %1 中文 😀 \u20AC\r\n").arg(i);
    qsizetype lost = 0;
    const QByteArray bytes = AnsiBytes(text, &lost);
    ASSERT_GT(lost, 0);
    const struct {
        int item;
        QString expected;
    } downs[] = {
        {Conversions::Base64, QString::fromLatin1(bytes.toBase64())},
        {Conversions::Md5,
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper())},
        {Conversions::Bytes, hex.BytesToHexDump(bytes)},
        {Conversions::Url, codec.UrlEncode(text)},
        {Conversions::Sha1,
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toUpper())},
    };
    for (const auto& d : downs) {
        const Conversions::Outcome out = conversions.down(d.item, QString(), text);
        EXPECT_TRUE(out.done) << d.item;
        EXPECT_TRUE(out.text == d.expected) << d.item;
        EXPECT_EQ(out.unmapped, lost) << d.item;
    }
    QString escaped = text;
    EXPECT_TRUE(conversions.down(Conversions::Ucs2, QString(), text).text == codec.EscapeUnicode(escaped));

    CancelFlag cancel;
    cancel.cancel();
    const QString dump = hex.BytesToHexDump(bytes);
    for (int item = 0; item < Conversions::ItemCount; ++item) {
        for (bool upward : {false, true}) {
            // The Url and Ucs2 texts are read in one step on the way up.
            if (!Conversions::converts(item, upward)
                || (upward && (item == Conversions::Url || item == Conversions::Ucs2)))
                continue;
            const QString input = upward && item != Conversions::Utf8 ? dump : text;
            const Conversions::Outcome out = upward ? conversions.up(item, QString(), input, &cancel)
                                                    : conversions.down(item, QString(), input, &cancel);
            EXPECT_FALSE(out.done) << item << upward;
            EXPECT_TRUE(out.cancelled) << item << upward;
        }
    }
}

} // namespace
