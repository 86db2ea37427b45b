// The cipher items on text: forms of keys and data, charsets, summaries, errors, timestamps.
// The bytes themselves are checked against openssl in cipher_bench_test.cpp.
#include "convert/cipher_items.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

using namespace cipher;

// Key and IV of 16 bytes each, given as text; the CBC summary and Base64 output expected below
// come from these two fields and the remaining defaults.
Settings aesCbc()
{
    Settings s;
    s.key = "1234567890123456";
    s.iv = "abcdefghijklmnop";
    return s;
}

TEST(CipherItems, KeyAndIvFormsGiveTheSameCipher)
{
    // The hex key and the spaced hex IV must name the same bytes as the text forms for the
    // ciphertexts to match, so blanks between hex pairs are accepted.
    Settings text = aesCbc();
    Settings hex = text;
    hex.key = "31323334353637383930313233343536";
    hex.keyForm = Form::Hex;
    hex.iv = "61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70";
    hex.ivForm = Form::Hex;
    Settings base64 = text;
    base64.key = QByteArray("1234567890123456").toBase64();
    base64.keyForm = Form::Base64;
    // false selects the forward direction, encryption; the 11 input bytes pad to one 16-byte
    // block, which is the 16 in the summary and the 24-character Base64 text.
    const Outcome expected = runItem(Item::Aes, false, text, "hello world");
    ASSERT_TRUE(expected.done) << expected.error.toStdString();
    // openssl enc -aes-128-cbc -K 3132...3536 -iv 6162...6f70 -base64
    EXPECT_EQ(expected.text, "KHJBtEPv43ymPh5yZK/+wg==");
    EXPECT_EQ(expected.summary, "AES-128-CBC 加密，PKCS#7 填充，16 字节");
    EXPECT_EQ(runItem(Item::Aes, false, hex, "hello world").text, expected.text);
    EXPECT_EQ(runItem(Item::Aes, false, base64, "hello world").text, expected.text);
    // outForm changes only the output encoding: hex comes out lower-case, while decryption below
    // accepts the same bytes upper-case and spaced.
    Settings hexOut = text;
    hexOut.outForm = "hex";
    EXPECT_EQ(runItem(Item::Aes, false, hexOut, "hello world").text, "287241b443efe37ca63e1e7264affec2");
    const Outcome back = runItem(Item::Aes, true, hexOut, "28 72 41 B4 43 EF E3 7C A6 3E 1E 72 64 AF FE C2");
    EXPECT_EQ(back.text, "hello world");
    EXPECT_EQ(back.summary, "AES-128-CBC 解密，PKCS#7 填充，11 字节");
}

TEST(CipherItems, PlainTextIsGbkUnlessUtf8IsAsked)
{
    // Only the charset differs, so the same two characters give different plaintext bytes and
    // different ciphertexts, yet each decrypts back under its own charset.
    Settings gbk = aesCbc();
    Settings utf8 = gbk;
    utf8.charset = "UTF-8";
    gbk.outForm = utf8.outForm = "hex";
    const Outcome g = runItem(Item::Sm4, false, gbk, "中文");
    const Outcome u = runItem(Item::Sm4, false, utf8, "中文");
    EXPECT_NE(g.text, u.text);
    EXPECT_EQ(runItem(Item::Sm4, true, gbk, g.text).text, "中文");
    EXPECT_EQ(runItem(Item::Sm4, true, utf8, u.text).text, "中文");
    // The digests read the GBK bytes: SM3 of D6 D0 CE C4.
    EXPECT_EQ(runItem(Item::Sm3, false, Settings(), "中文").text.size(), 64);
    // Digests come out as upper-case hex.
    EXPECT_EQ(runItem(Item::Sha256, false, Settings(), "abc").text,
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(CipherItems, JavaNamesModeDefaultsAndHmac)
{
    Settings s = aesCbc();
    // A Java-style transformation string sets mode and padding and gives the same ciphertext as
    // the plain CBC settings.
    s.transformation = "AES/CBC/PKCS5Padding";
    EXPECT_EQ(runItem(Item::Aes, false, s, "hello world").text, "KHJBtEPv43ymPh5yZK/+wg==");
    s.transformation = "DESede/ECB/PKCS5Padding";
    // A transformation naming an algorithm other than the item's is a usage error, putting the
    // fault on the settings.
    const Outcome wrongItem = runItem(Item::Aes, false, s, "x");
    EXPECT_TRUE(wrongItem.usage);
    // With no IV and no mode given, AES falls back to ECB.
    Settings ecb;
    ecb.key = "1234567890123456";
    EXPECT_TRUE(runItem(Item::Aes, false, ecb, "x").summary.startsWith("AES-128-ECB 加密"));
    Settings h;
    h.key = "key";
    h.hash = "md5";
    // openssl dgst -md5 -hmac key
    EXPECT_EQ(runItem(Item::Hmac, false, h, "The quick brown fox jumps over the lazy dog").text,
              "80070713463E7749B90C2DC24911E275");
    // base64 re-encodes the same digest bytes that the hex form shows.
    h.outForm = "base64";
    EXPECT_EQ(runItem(Item::Hmac, false, h, "The quick brown fox jumps over the lazy dog").text,
              QByteArray::fromHex("80070713463E7749B90C2DC24911E275").toBase64());
}

TEST(CipherItems, ErrorsAreOneLineAndSayWhoseFaultItIs)
{
    // usage is true where the settings are to blame and false where the input is; reason is a
    // fragment the error text must contain.
    const struct {
        Item item;
        bool upward;
        Settings settings;
        const char* text;
        bool usage;
        const char* reason;
    } cases[] = {
        {Item::Aes, false,
         [] {
             Settings s = aesCbc();
             s.key = "short";
             return s;
         }(),
         "x", true, "key of 16, 24 or 32 bytes"},
        {Item::Aes, false,
         [] {
             Settings s = aesCbc();
             s.mode = "xts";
             return s;
         }(),
         "x", true, "unknown mode"},
        {Item::Aes, false,
         [] {
             Settings s = aesCbc();
             s.key = "00112233445566778899aabbccddeezz";
             s.keyForm = Form::Hex;
             return s;
         }(),
         "x", true, "the key is not hex"},
        {Item::Aes, true, aesCbc(), "not base64!", false, "the input is not Base64"},
        {Item::Aes, true, aesCbc(), "AAAAAAAAAAAAAAAAAAAAAA==", false, "bad PKCS#7 padding"},
        {Item::Hmac, false,
         [] {
             Settings s;
             s.hash = "sha224";
             return s;
         }(),
         "x", true, "unknown hash"},
        {Item::Rsa, false, Settings(), "x", true, "RSA needs a key"},
        {Item::Sm2, true, Settings(), "00", true, "private key"},
        {Item::Timestamp, true, Settings(), "12ab", false, "not a number"},
        {Item::Timestamp, false, Settings(), "2023-13-45 00:00:00", false, "not a date-time"},
        {Item::Sha256, true, Settings(), "x", false, "no way back"},
        {Item::Aes, false,
         [] {
             Settings s = aesCbc();
             s.charset = "latin9";
             return s;
         }(),
         "x", true, "unknown charset"},
    };
    // Every failure must report not done, leave the text empty, carry the expected fault flag and
    // keep its error to one line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Outcome o = runItem(c.item, c.upward, c.settings, c.text);
        EXPECT_FALSE(o.done);
        EXPECT_TRUE(o.text.isEmpty());
        EXPECT_EQ(o.usage, c.usage);
        EXPECT_TRUE(o.error.contains(QLatin1String(c.reason))) << o.error.toStdString();
        EXPECT_FALSE(o.error.contains('\n'));
    }
}

TEST(CipherItems, TimestampsInBeijingTimeOrUtc)
{
    Settings beijing;
    Settings utc;
    utc.utc = true;
    Settings ms;
    ms.milliseconds = true;
    // 1700000000 is 22:13:20 UTC on the 14th; Beijing time adds eight hours and crosses into the
    // 15th, just as zero shows as 08:00.
    EXPECT_EQ(runItem(Item::Timestamp, true, beijing, "1700000000").text, "2023-11-15 06:13:20");
    // Thirteen digits are read as milliseconds even without the milliseconds setting, and the
    // fraction is shown.
    EXPECT_EQ(runItem(Item::Timestamp, true, beijing, "1700000000123").text, "2023-11-15 06:13:20.123");
    EXPECT_EQ(runItem(Item::Timestamp, true, utc, "1700000000").text, "2023-11-14 22:13:20");
    EXPECT_EQ(runItem(Item::Timestamp, true, beijing, "0").text, "1970-01-01 08:00:00");
    EXPECT_EQ(runItem(Item::Timestamp, false, beijing, "2023-11-15 06:13:20").text, "1700000000");
    // With milliseconds set, a slash-separated date with a fraction gives a thirteen-digit count.
    EXPECT_EQ(runItem(Item::Timestamp, false, ms, "2023/11/15 06:13:20.123").text, "1700000000123");
    EXPECT_EQ(runItem(Item::Timestamp, false, utc, "2023-11-14T22:13:20").text, "1700000000");
    // A date alone means Beijing midnight: 1700000000 less 22400 seconds, the 6 h 13 min 20 s past
    // midnight.
    EXPECT_EQ(runItem(Item::Timestamp, false, beijing, "2023-11-15").text, "1699977600");
    // An empty input is now, both ways.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const qint64 now = runItem(Item::Timestamp, false, beijing, "").text.toLongLong();
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentSecsSinceEpoch());
    // The current time is shown with milliseconds, so it must parse with the .zzz format.
    const QString shown = runItem(Item::Timestamp, true, utc, "").text;
    const QDateTime parsed = QDateTime::fromString(shown, "yyyy-MM-dd HH:mm:ss.zzz");
    EXPECT_TRUE(parsed.isValid()) << shown.toStdString();
}

} // namespace
