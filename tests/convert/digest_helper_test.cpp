#include "convert/ansi.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"

#include <gtest/gtest.h>

#include <QSet>

#include <sys/mman.h>

namespace {

QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

struct DigestCase {
    const char* input;
    const char* md2;
    const char* md4;
};

// The test suites of RFC 1319 (MD2) and RFC 1320 (MD4).
const DigestCase kRfcCases[] = {
    {"", "8350E5A3E24C153DF2275C9F80692773", "31D6CFE0D16AE931B73C59D7E0C089C0"},
    {"a", "32EC01EC4A6DAC72C0AB96FB34C0B5D1", "BDE52CB31DE33E46245E05FBDBD6FB24"},
    {"abc", "DA853B0D3F88D99B30283A69E6DED6BB", "A448017AAF21D8525FC10AE87AA6729D"},
    {"message digest", "AB4F496BFB2A530B219FF33031FE06B0", "D9130A8164549FE818874806E1C7014B"},
    {"abcdefghijklmnopqrstuvwxyz", "4E8DDFF3650292AB5A4108C3AA47940B", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "DA33DEF2A42DF13975352846C30338CD",
     "043F8582F241DB351CE627E153E7F0E4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "D5976F79D83D3A0DC9806C3C66F3EFD8", "E33B4DDC9C38F2199C3E7B164FCC0536"},
};

TEST(DigestHelper, Md2AndMd4MatchTheRfcSuites)
{
    const DigestHelper d;
    for (const DigestCase& c : kRfcCases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(d.Md2Hex(c.input), QLatin1String(c.md2));
        EXPECT_EQ(d.Md4Hex(c.input), QLatin1String(c.md4));
    }
}

TEST(DigestHelper, Md5FlagsCutAndLowerTheDigits)
{
    const DigestHelper d;
    EXPECT_EQ(d.Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(d.Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(d.Md5Hex("", true), "8F00B204E9800998");
    EXPECT_EQ(d.Md5Hex("", false, true), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(d.Md5Hex("", true, true), "8f00b204e9800998");
    EXPECT_EQ(d.Md4Hex("abc", true, true), "af21d8525fc10ae8");
    EXPECT_EQ(d.Md2Hex("abc", true), "3F88D99B30283A69");
    EXPECT_EQ(d.Md5Bytes("abc"), hex("900150983CD24FB0D6963F7D28E17F72"));
}

TEST(DigestHelper, CryptoApiHashHexKnowsItsAlgorithmsAndBufferSize)
{
    const DigestHelper d;
    EXPECT_EQ(d.CryptoApiHashHex("abc", DigestHelper::kAlgMd5, 16), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(d.CryptoApiHashHex("abc", DigestHelper::kAlgSha1, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(d.CryptoApiHashHex("abc", DigestHelper::kAlgMd5, 8), ""); // buffer too small
    EXPECT_EQ(d.CryptoApiHashHex("abc", 0x660E, 16), ""); // not a hash algorithm
}

TEST(DigestHelper, Sha1HexHashesTheGbkBytesOfTheText)
{
    const DigestHelper d;
    EXPECT_EQ(d.Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(d.Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // "中" is D6 D0 in GBK; the low byte of its UTF-16 unit alone would give another digest.
    EXPECT_EQ(d.Sha1Hex(QStringLiteral("中")), "66cb1675a06c10311f991ab9d6fb62407146f653");
    // Quotes and backslashes are ordinary characters.
    EXPECT_EQ(d.Sha1Hex(QStringLiteral("a\"b\\c")).size(), 40);
    EXPECT_NE(d.Sha1Hex(QStringLiteral("a\"b")), d.Sha1Hex(QStringLiteral("ab")));
}

TEST(DigestHelper, Crc32HexWritesPrintfStyleDigits)
{
    const DigestHelper d;
    EXPECT_EQ(d.Crc32Hex("123456789"), "CBF43926");
    EXPECT_EQ(d.Crc32Hex("123456789", true), "cbf43926");
    EXPECT_EQ(d.Crc32Hex("62"), "12D20A"); // 0x0012D20A: no leading zeros
    EXPECT_EQ(d.Crc32Hex(""), "");
}

TEST(DigestHelper, HashByKindPicksTheDigest)
{
    const DigestHelper d;
    EXPECT_EQ(d.HashByKind("abc", 1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(d.HashByKind(QByteArray("abc\0def", 7), 1), d.Sha1Hex("abc")); // read as text
    EXPECT_EQ(d.HashByKind("abc", 2), d.Md2Hex("abc"));
    EXPECT_EQ(d.HashByKind("123456789", 3), "CBF43926");
    EXPECT_EQ(d.HashByKind("abc", 4), d.Md4Hex("abc"));
    EXPECT_EQ(d.HashByKind("abc", 0), d.Md5Hex("abc"));
    EXPECT_EQ(d.HashByKind("abc", 99), d.Md5Hex("abc"));
}

TEST(DigestHelper, Rc4MatchesKnownStreamsAndInvertsItself)
{
    const DigestHelper d;
    struct {
        const char* key;
        QByteArray plain;
        const char* cipher;
    } const cases[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "45A01F645FC35B383552544B9BF5"},
        {"", QByteArray(8, '\0'), "0205070D0D171F28"}, // the unshuffled state's keystream
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QByteArray cipher = d.Rc4(c.plain, QString::fromUtf8(c.key));
        EXPECT_EQ(cipher, hex(c.cipher));
        EXPECT_EQ(d.Rc4(cipher, QString::fromUtf8(c.key)), c.plain);
    }
    // The key is taken as GBK bytes.
    EXPECT_EQ(d.Rc4(AnsiBytes(QStringLiteral("中文")), QStringLiteral("密钥")), hex("EA3665FD"));
    EXPECT_EQ(d.Rc4("", "Key"), "");
}

TEST(DigestHelper, XxteaRunsOverTheHexTextOfTheData)
{
    const DigestHelper d;
    // Produced by the script path: encrypt(hex of data, hex of key), Base64-decoded.
    EXPECT_EQ(d.XxteaEncrypt("abc", "0123456789abcdefXYZ"), hex("9F3021A53B60D3D5208A5D9A"));
    EXPECT_EQ(d.XxteaEncrypt(hex("000102FFFE"), ""), hex("7E53D5DF2D42093947483BFB8AE680D8"));
    EXPECT_EQ(d.XxteaEncrypt("", "key"), "");

    const QByteArray key = "0123456789abcdef";
    for (const QByteArray& data :
         {QByteArray("a"), QByteArray("ab"), QByteArray("hello, world"), QByteArray(1000, '\xA5')}) {
        const QByteArray cipher = d.XxteaEncrypt(data, key);
        EXPECT_EQ(cipher.size(), 4 * ((2 * data.size() + 3) / 4 + 1));
        EXPECT_EQ(d.XxteaDecrypt(cipher, key), data);
        // Only the first eight key bytes take part.
        EXPECT_EQ(d.XxteaDecrypt(cipher, "01234567-anything"), data);
        EXPECT_EQ(d.XxteaDecrypt(cipher, "x1234567"), "");
    }
    EXPECT_EQ(d.XxteaDecrypt("", key), "");
    EXPECT_EQ(d.XxteaDecrypt("abcd", key), ""); // a single word has no length word
}

TEST(DigestHelper, QqDecryptReadsTheCipherModuleFormat)
{
    const DigestHelper d;
    const QByteArray key = hex("000102030405060708090A0B0C0D0E0F");
    // Built independently from the format: header, filler, two random bytes, data, seven zeros.
    EXPECT_EQ(d.QqDecrypt(hex("57B58B82793309629382A1830778ED0FFDA9E2D58CB72E32"), key), "hello, world");
    EXPECT_EQ(d.QqDecrypt(hex("063D5AF067D611F36A582A2350F200E8"), key), AnsiBytes(QStringLiteral("中文")));
    EXPECT_EQ(d.QqDecrypt(hex("4A62B9D8F3A0E5A0A9F4D142FB62A08E"), key), "");
}

TEST(DigestHelper, QqEncryptPadsRandomlyAndRoundTrips)
{
    const DigestHelper d;
    const QByteArray key = "0123456789ABCDEF";
    for (int n = 0; n <= 24; ++n) {
        const QByteArray data(n, char('a' + n));
        const QByteArray cipher = d.QqEncrypt(data, key);
        SCOPED_TRACE(n);
        EXPECT_EQ(cipher.size() % 8, 0);
        EXPECT_GE(cipher.size(), n + 10);
        EXPECT_LE(cipher.size(), n + 17);
        EXPECT_EQ(d.QqDecrypt(cipher, key), data);
    }
    QSet<QByteArray> seen;
    for (int i = 0; i < 8; ++i)
        seen.insert(d.QqEncrypt("same text", key));
    EXPECT_GT(seen.size(), 1);
}

TEST(DigestHelper, QqDecryptRejectsBadInput)
{
    const DigestHelper d;
    const QByteArray key = "0123456789ABCDEF";
    const QByteArray cipher = d.QqEncrypt("some data here", key);
    EXPECT_EQ(d.QqDecrypt(cipher.left(8), key), ""); // below 16 bytes
    EXPECT_EQ(d.QqDecrypt(cipher + "x", key), ""); // not whole blocks
    EXPECT_EQ(d.QqDecrypt(QByteArray(), key), "");
    EXPECT_EQ(d.QqDecrypt(cipher, "FEDCBA9876543210"), ""); // wrong key fails the zero check
    QByteArray tampered = cipher;
    tampered[tampered.size() - 1] = char(tampered[tampered.size() - 1] ^ 1);
    EXPECT_EQ(d.QqDecrypt(tampered, key), "");
}

// Zero bytes that take no memory until written: inputs of several GiB for the size tests.
class SparseZeros {
public:
    explicit SparseZeros(qsizetype size)
        : m_size(size)
        , m_data(mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }
    ~SparseZeros()
    {
        if (m_data != MAP_FAILED)
            munmap(m_data, size_t(m_size));
    }
    SparseZeros(const SparseZeros&) = delete;
    SparseZeros& operator=(const SparseZeros&) = delete;
    bool ok() const { return m_data != MAP_FAILED; }
    QByteArray bytes() const { return QByteArray::fromRawData(static_cast<const char*>(m_data), m_size); }

private:
    qsizetype m_size;
    void* m_data;
};

// Lengths of 2 GiB and more do not fit an int: the cipher takes them whole. The round trip
// runs the cipher over 4 GiB and holds 4 GiB: it runs when LANZHOU_LARGE_TESTS is set (as
// `make large-tests` does), not in every test run.
TEST(DigestHelper, QqCipherTakesInputsBeyondTwoGiB)
{
    if (qEnvironmentVariableIsEmpty("LANZHOU_LARGE_TESTS"))
        GTEST_SKIP() << "4 GiB of cipher work: set LANZHOU_LARGE_TESTS=1 to run it";
    const SparseZeros zeros((qsizetype(1) << 31) + 5);
    ASSERT_TRUE(zeros.ok());
    const QByteArray data = zeros.bytes();
    const DigestHelper d;
    const QByteArray key = "0123456789ABCDEF";
    QByteArray cipher = d.QqEncrypt(data, key);
    EXPECT_EQ(cipher.size() % 8, 0);
    EXPECT_GE(cipher.size(), data.size() + 10);
    EXPECT_LE(cipher.size(), data.size() + 17);
    const QByteArray plain = d.QqDecrypt(cipher, key);
    cipher = QByteArray();
    EXPECT_EQ(plain.size(), data.size());
    EXPECT_TRUE(plain == data);
}

// XXTEA keeps the length of the data's hex text in a 32-bit word: what does not fit is
// refused, and the caller learns why.
TEST(DigestHelper, XxteaRefusesDataItsLengthWordCannotHold)
{
    const SparseZeros zeros(DigestHelper::kXxteaMaxBytes + 1);
    ASSERT_TRUE(zeros.ok());
    const DigestHelper d;
    QString refusal;
    EXPECT_EQ(d.XxteaEncrypt(zeros.bytes(), "key", &refusal), QByteArray());
    EXPECT_EQ(refusal,
              QStringLiteral("XXTEA 最多只能加密 2147483647 字节（其长度字只有 32 位），数据有 2147483648 字节"));
    EXPECT_FALSE(d.XxteaEncrypt("abc", "key", &refusal).isEmpty());
    EXPECT_EQ(refusal, QString());
}

TEST(DigestHelper, QqKeyIsCutOrPaddedToSixteenBytes)
{
    const DigestHelper d;
    const QByteArray longKey = "0123456789ABCDEF-and-more";
    EXPECT_EQ(d.QqDecrypt(d.QqEncrypt("data", longKey), longKey.left(16)), "data");
    const QByteArray shortKey = "abc";
    EXPECT_EQ(d.QqDecrypt(d.QqEncrypt("data", shortKey), shortKey + QByteArray(13, '\0')), "data");
    EXPECT_EQ(d.QqDecrypt(d.QqEncrypt("data", ""), QByteArray(16, '\0')), "data");
}

// A 512-bit key made with `openssl genpkey`; the cipher block was computed as m^65537 mod n.
const char kModulus[] = "B831BAAE9EEC4D4F7ED66FC99377833F0AF93A573E1252333FB8A230FC2C7108"
                        "EB543D8717839783E3BC8EC021E96CEF4D87D9106A70860907559559D25D1D4D";
const char kPrivate[] = "60FF4F1FC5F10A856275EA486CAFF31DAFD9AF2F6230A3B8F94571A3FA282D1D"
                        "6F49DF16D14A29131DEBDA86EE2233FC1AD795BDD3457FA8D46D8C7FB3B602D";
const char kPlainBlock[] = "006C616E7A686F752072736120626C6F636B6C616E7A686F752072736120626C"
                           "6F636B6C616E7A686F752072736120626C6F636B6C616E7A686F752072736120";
const char kCipherBlock[] = "0C41733E2C67BB6F3E4B0A9493AA233312BBC995A258F0A9FA5BEDF2A6FE5A38"
                            "7F204340E35BB2373EE5DDD1B124E09EEE1F86A0E6847687FA618FB21F85C01A";

TEST(DigestHelper, RsaWithoutPaddingWorksOnWholeBlocks)
{
    const DigestHelper d;
    EXPECT_EQ(d.RsaPublicEncrypt(hex(kPlainBlock), kModulus, kPrivate), hex(kCipherBlock));
    EXPECT_EQ(d.RsaPrivateDecrypt(hex(kCipherBlock), kModulus, kPrivate), hex(kPlainBlock));
    // A small number keeps its leading zero bytes in the block.
    const QByteArray small = QByteArray(63, '\0') + '\x02';
    EXPECT_EQ(d.RsaPrivateDecrypt(d.RsaPublicEncrypt(small, kModulus, kPrivate), kModulus, kPrivate), small);

    EXPECT_EQ(d.RsaPublicEncrypt("", kModulus, kPrivate), "");
    EXPECT_EQ(d.RsaPublicEncrypt(hex(kPlainBlock).mid(1), kModulus, kPrivate), ""); // not key-size bytes
    EXPECT_EQ(d.RsaPrivateDecrypt(hex(kCipherBlock) + '\0', kModulus, kPrivate), "");
    EXPECT_EQ(d.RsaPublicEncrypt(QByteArray(64, '\xFF'), kModulus, kPrivate), ""); // not below the modulus
    EXPECT_EQ(d.RsaPublicEncrypt(hex(kPlainBlock), "not hex", kPrivate), "");
}

TEST(DigestHelper, EcdhAgreesWithThePeer)
{
    const DigestHelper d;
    // The peer's key is the curve's generator (private key 1), so the shared point is our own
    // public point and the shared key is the start of its x-coordinate.
    const QByteArray generator = hex("03DB4FF10EC057E9AE26B07D0280B7F4341DA5D1B1EAE06C7D");
    QByteArray own, shared;
    ASSERT_EQ(d.EcdhSharedKey(generator, own, shared), 16);
    ASSERT_EQ(own.size(), 25);
    EXPECT_TRUE(own[0] == '\x02' || own[0] == '\x03');
    EXPECT_EQ(shared, own.mid(1, 16));

    QByteArray own2, shared2 = "old";
    EXPECT_EQ(d.EcdhSharedKey(hex("02FFFF"), own2, shared2), 0);
    EXPECT_EQ(shared2, "");
    EXPECT_EQ(own2.size(), 25); // a fresh pair is still made and written
    EXPECT_NE(own2, own);
}

TEST(KeyedTextCipher, ZeroBytesInTheStreamDoNotCutIt)
{
    // Over many texts the cipher stream is bound to hold zero bytes; each must still decode.
    const TextCodec codec;
    for (int i = 0; i < 60; ++i) {
        const QString text = QStringLiteral("message number %1 with some length to it").arg(i);
        EXPECT_EQ(codec.KeyedTextCipher(codec.KeyedTextCipher(text, "ENCODE", "k"), "DECODE", "k"), text) << i;
    }
}

} // namespace
