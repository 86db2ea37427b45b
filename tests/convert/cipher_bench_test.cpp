// Every digest, HMAC, cipher, mode and padding checked against the openssl program, both ways;
// AES-GCM against Node.js; SM2 against the openssl program's own SM2 (its DER taken apart and
// put together by `openssl asn1parse`) and, where npm can provide it, the sm-crypto library.
#include "convert/cipher_bench.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

using namespace cipher;
using testsupport::runProgram;
using testsupport::writeTempFile;

// Runs openssl with the given stdin. A nonzero exit is recorded as a non-fatal failure along with
// stderr, and stdout is returned anyway, so the calling test carries on.
QByteArray openssl(const QStringList& args, const QByteArray& input = {})
{
    const auto r = runProgram(QStringLiteral("openssl"), args, input);
    EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.constData();
    return r.out;
}

// Lowercase hex, the form openssl's -K, -iv and hexkey: options and the Node scripts take.
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Text of every length class that matters to a block cipher: empty, short, one block, more.
const QByteArray kTexts[] = {QByteArray(), QByteArray("abc"), QByteArray("0123456789abcdef"),
                             QByteArray("\xd6\xd0\xce\xc4 GBK text of 29 bytes!!")};

// Each digest over each text; "dgst -binary" prints the raw digest, so it compares directly with
// Result::bytes.
TEST(CipherBench, DigestsEqualOpenssl)
{
    const struct {
        Digest kind;
        const char* option;
    } digests[] = {{Digest::Sha224, "-sha224"}, {Digest::Sha256, "-sha256"},     {Digest::Sha384, "-sha384"},
                   {Digest::Sha512, "-sha512"}, {Digest::Sha3_256, "-sha3-256"}, {Digest::Sm3, "-sm3"}};
    for (const auto& d : digests) {
        for (const QByteArray& text : kTexts) {
            SCOPED_TRACE(std::string(d.option) + " " + text.toStdString());
            const Result r = digest(d.kind, text);
            ASSERT_TRUE(r.ok()) << r.error.toStdString();
            EXPECT_EQ(r.bytes, openssl({"dgst", d.option, "-binary"}, text));
        }
    }
}

// GB/T 32905 (SM3) and GB/T 32907 (SM4) give these.
TEST(CipherBench, PublishedSm3AndSm4Vectors)
{
    EXPECT_EQ(hex(digest(Digest::Sm3, "abc").bytes),
              "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
    EXPECT_EQ(hex(digest(Digest::Sm3, QByteArray("abcd").repeated(16)).bytes),
              "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732");
    const QByteArray key = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
    const BlockSpec ecb {Algorithm::Sm4, Mode::Ecb, Padding::None};
    // The published SM4 vector encrypts the key itself as the plaintext; ECB takes an empty IV.
    const Result r = blockCipher(ecb, key, {}, key, true);
    EXPECT_EQ(hex(r.bytes), "681edf34d206965e86b3e94f536e4246");
    EXPECT_EQ(blockCipher(ecb, key, {}, r.bytes, false).bytes, key);
}

TEST(CipherBench, HmacEqualsOpenssl)
{
    const struct {
        Digest kind;
        const char* name;
    } hashes[] = {{Digest::Md5, "md5"},
                  {Digest::Sha1, "sha1"},
                  {Digest::Sha256, "sha256"},
                  {Digest::Sha512, "sha512"},
                  {Digest::Sm3, "sm3"}};
    const QByteArray keys[] = {QByteArray("key"), QByteArray(200, '\x5a')}; // longer than any block: hashed first
    for (const auto& h : hashes) {
        for (const QByteArray& key : keys) {
            SCOPED_TRACE(std::string(h.name) + " key of " + std::to_string(key.size()));
            const QByteArray text = "what do ya want for nothing?";
            const Result r = hmac(h.kind, key, text);
            ASSERT_TRUE(r.ok()) << r.error.toStdString();
            // hexkey: passes the key as hex, so any bytes, such as the 200 × 0x5A key, get through
            // the command line.
            EXPECT_EQ(r.bytes, openssl({"dgst", QStringLiteral("-") + h.name, "-mac", "HMAC", "-macopt",
                                        "hexkey:" + hex(key), "-binary"},
                                       text));
        }
    }
}

// keyLength is in bytes; two-key DES-EDE takes 16 and three-key DES-EDE3 takes 24.
struct CipherCase {
    const char* enc; // openssl enc's name
    Algorithm algorithm;
    Mode mode;
    int keyLength;
};

// AES-GCM is left out here and tested against Node below.
const CipherCase kCiphers[] = {
    {"aes-128-ecb", Algorithm::Aes, Mode::Ecb, 16},
    {"aes-192-cbc", Algorithm::Aes, Mode::Cbc, 24},
    {"aes-256-cbc", Algorithm::Aes, Mode::Cbc, 32},
    {"aes-128-cfb", Algorithm::Aes, Mode::Cfb, 16},
    {"aes-128-ofb", Algorithm::Aes, Mode::Ofb, 16},
    {"aes-256-ctr", Algorithm::Aes, Mode::Ctr, 32},
    {"des-ecb", Algorithm::Des, Mode::Ecb, 8},
    {"des-cbc", Algorithm::Des, Mode::Cbc, 8},
    {"des-cfb", Algorithm::Des, Mode::Cfb, 8},
    {"des-ofb", Algorithm::Des, Mode::Ofb, 8},
    {"des-ede", Algorithm::TripleDes, Mode::Ecb, 16},
    {"des-ede3", Algorithm::TripleDes, Mode::Ecb, 24},
    {"des-ede-cbc", Algorithm::TripleDes, Mode::Cbc, 16},
    {"des-ede3-cbc", Algorithm::TripleDes, Mode::Cbc, 24},
    {"des-ede3-cfb", Algorithm::TripleDes, Mode::Cfb, 24},
    {"des-ede3-ofb", Algorithm::TripleDes, Mode::Ofb, 24},
    {"sm4-ecb", Algorithm::Sm4, Mode::Ecb, 16},
    {"sm4-cbc", Algorithm::Sm4, Mode::Cbc, 16},
    {"sm4-cfb", Algorithm::Sm4, Mode::Cfb, 16},
    {"sm4-ofb", Algorithm::Sm4, Mode::Ofb, 16},
    {"sm4-ctr", Algorithm::Sm4, Mode::Ctr, 16},
};

// The padding as each scheme writes it; ISO 10126's random bytes are 0xA5 here.
QByteArray padded(const QByteArray& text, Padding padding, int block)
{
    // n runs from 1 to block, so a text of whole blocks gets a full extra block, except with zero
    // padding, which then adds nothing. For a 3-byte text and 16-byte blocks n=13: PKCS#7 adds
    // thirteen 0x0D bytes, and ANSI X.923 adds twelve zeros then 0x0D.
    const int n = block - int(text.size() % block);
    switch (padding) {
    case Padding::Pkcs7:
        return text + QByteArray(n, char(n));
    case Padding::Zero:
        return n == block ? text : text + QByteArray(n, '\0');
    case Padding::Iso10126:
        return text + QByteArray(n - 1, '\xa5') + char(n);
    case Padding::AnsiX923:
        return text + QByteArray(n - 1, '\0') + char(n);
    case Padding::None:
        return text;
    }
    return text;
}

QStringList encArgs(const CipherCase& c, const QByteArray& key, const QByteArray& iv, bool decrypt)
{
    // -nopad makes openssl neither add nor strip padding, so the test both sees and supplies
    // padding bytes itself through padded(). Both providers are loaded so that legacy algorithms
    // such as single DES are found next to the default ones.
    QStringList args {
        "enc", QStringLiteral("-") + c.enc, "-nopad", "-provider", "legacy", "-provider", "default", "-K", hex(key)};
    // ECB takes no IV, so -iv is left out for it.
    if (!iv.isEmpty())
        args << "-iv" << hex(iv);
    if (decrypt)
        args << "-d";
    return args;
}

TEST(CipherBench, BlockCiphersEqualOpensslInEveryModeAndPadding)
{
    const Padding paddings[] = {Padding::Pkcs7, Padding::Zero, Padding::Iso10126, Padding::AnsiX923, Padding::None};
    for (const CipherCase& c : kCiphers) {
        const int block = blockSize(c.algorithm);
        // Prefixes of one 32-byte string give the 8-, 16-, 24- and 32-byte keys; the IV is cut to
        // the block size, 8 bytes for DES and 16 for AES and SM4.
        const QByteArray key = QByteArray("K3y-of-thirty-two-bytes-for-AES!").left(c.keyLength);
        const QByteArray iv = c.mode == Mode::Ecb ? QByteArray() : QByteArray("IV-sixteen-bytes").left(block);
        for (const Padding padding : paddings) {
            // Every length class with PKCS#7; one telling text with each other padding (each
            // openssl run costs a process).
            const bool blockMode = c.mode == Mode::Ecb || c.mode == Mode::Cbc;
            // ISO 10126 uses the 3-byte text and other paddings the 29-byte one; PKCS#7 takes all
            // four. With no padding, ECB and CBC take only the 16-byte text, since they need whole
            // blocks, while CFB, OFB and CTR take 29 bytes as they are.
            QList<QByteArray> texts {kTexts[padding == Padding::Iso10126 ? 1 : 3]};
            if (padding == Padding::Pkcs7)
                texts = {kTexts[0], kTexts[1], kTexts[2], kTexts[3]};
            else if (padding == Padding::None && blockMode)
                texts = {kTexts[2]};
            for (const QByteArray& text : texts) {
                // Zero padding cannot give back text that ends in zero bytes; none of these does.
                SCOPED_TRACE(std::string(c.enc) + " " + paddingTitle(padding).toStdString() + " "
                             + std::to_string(text.size()));
                const BlockSpec spec {c.algorithm, c.mode, padding};
                // Ours encrypts, openssl decrypts.
                const Result ours = blockCipher(spec, key, iv, text, true);
                ASSERT_TRUE(ours.ok()) << ours.error.toStdString();
                const QByteArray plain = openssl(encArgs(c, key, iv, true), ours.bytes);
                // ISO 10126 fills with random bytes, so only the text, the padded length and the
                // final count byte are compared: 3 bytes in a 16-byte block give 16 bytes ending
                // in 13.
                if (padding == Padding::Iso10126) {
                    EXPECT_EQ(plain.left(text.size()), text);
                    EXPECT_EQ(plain.size(), padded(text, padding, block).size());
                    EXPECT_EQ(quint8(plain.back()), plain.size() - text.size());
                } else {
                    EXPECT_EQ(plain, padded(text, padding, block));
                }
                // openssl encrypts, ours decrypts.
                const QByteArray theirs = openssl(encArgs(c, key, iv, false), padded(text, padding, block));
                const Result back = blockCipher(spec, key, iv, theirs, false);
                ASSERT_TRUE(back.ok()) << back.error.toStdString();
                EXPECT_EQ(back.bytes, text);
            }
        }
    }
}

TEST(CipherBench, UnusableKeysIvsAndLengthsAreRefusedWithAReason)
{
    const QByteArray k16(16, 'k');
    const QByteArray iv16(16, 'i');
    const struct {
        BlockSpec spec;
        QByteArray key, iv, data;
        bool encrypt;
        bool usage;
        const char* reason;
    } cases[] = {
        {{Algorithm::Aes, Mode::Cbc, Padding::Pkcs7},
         QByteArray(15, 'k'),
         iv16,
         "x",
         true,
         true,
         "key of 16, 24 or 32 bytes"},
        {{Algorithm::Des, Mode::Ecb, Padding::Pkcs7}, k16, {}, "x", true, true, "key of 8 bytes"},
        {{Algorithm::TripleDes, Mode::Ecb, Padding::Pkcs7}, QByteArray(8, 'k'), {}, "x", true, true, "16 or 24"},
        {{Algorithm::Sm4, Mode::Cbc, Padding::Pkcs7},
         k16,
         QByteArray(8, 'i'),
         "x",
         true,
         true,
         "IV of 16 bytes, not 8"},
        {{Algorithm::Aes, Mode::Ecb, Padding::Pkcs7}, k16, iv16, "x", true, true, "ECB takes no IV"},
        {{Algorithm::Aes, Mode::Cbc, Padding::None}, k16, iv16, "abc", true, true, "whole blocks of 16"},
        {{Algorithm::Des, Mode::Ctr, Padding::None},
         QByteArray(8, 'k'),
         QByteArray(8, 'i'),
         "x",
         true,
         true,
         "no DES-CTR"},
        {{Algorithm::Aes, Mode::Cbc, Padding::Pkcs7}, k16, iv16, "abc", false, false, "not whole blocks"},
        {{Algorithm::Aes, Mode::Gcm, Padding::None}, k16, QByteArray(12, 'i'), "short", false, false, "16-byte tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Result r = blockCipher(c.spec, c.key, c.iv, c.data, c.encrypt);
        EXPECT_FALSE(r.ok());
        // A failure never returns partial output.
        EXPECT_TRUE(r.bytes.isEmpty());
        EXPECT_EQ(r.usage, c.usage);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << r.error.toStdString();
        // Every error fits on one line.
        EXPECT_FALSE(r.error.contains('\n'));
    }
}

TEST(CipherBench, AWrongKeyGivesABadPaddingNotGarbage)
{
    const BlockSpec spec {Algorithm::Aes, Mode::Cbc, Padding::Pkcs7};
    const QByteArray iv(16, 'i');
    const Result ct = blockCipher(spec, QByteArray(16, 'a'), iv, "secret text", true);
    // A wrong key almost never leaves a valid PKCS#7 tail; these two keys are known not to.
    const Result back = blockCipher(spec, QByteArray(16, 'b'), iv, ct.bytes, false);
    EXPECT_FALSE(back.ok());
    EXPECT_TRUE(back.error.contains("bad PKCS#7 padding")) << back.error.toStdString();
}

TEST(CipherBench, JavaStyleNamesGiveAlgorithmModeAndPadding)
{
    const struct {
        const char* name;
        Algorithm algorithm;
        Mode mode;
        Padding padding;
    } cases[] = {{"AES/CBC/PKCS5Padding", Algorithm::Aes, Mode::Cbc, Padding::Pkcs7},
                 {"DESede/ECB/PKCS5Padding", Algorithm::TripleDes, Mode::Ecb, Padding::Pkcs7},
                 {"SM4/CBC/PKCS7Padding", Algorithm::Sm4, Mode::Cbc, Padding::Pkcs7},
                 {"AES/GCM/NoPadding", Algorithm::Aes, Mode::Gcm, Padding::None},
                 {"DES/CFB/ZeroPadding", Algorithm::Des, Mode::Cfb, Padding::Zero},
                 {"AES/ECB/ISO10126Padding", Algorithm::Aes, Mode::Ecb, Padding::Iso10126},
                 {"AES", Algorithm::Aes, Mode::Ecb, Padding::Pkcs7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockSpec spec;
        QString error;
        ASSERT_TRUE(parseTransformation(c.name, &spec, &error)) << error.toStdString();
        EXPECT_EQ(spec.algorithm, c.algorithm);
        EXPECT_EQ(spec.mode, c.mode);
        EXPECT_EQ(spec.padding, c.padding);
    }
    // Rejects an unknown algorithm, mode or padding, and a name with two parts; each failure must
    // also fill in error.
    for (const char* bad : {"RC2/CBC/PKCS5Padding", "AES/XTS/NoPadding", "AES/CBC/OddPadding", "AES/CBC"}) {
        BlockSpec spec;
        QString error;
        EXPECT_FALSE(parseTransformation(bad, &spec, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

// Node counts as present only when "node -e 0" runs and exits 0.
bool haveNode()
{
    return runProgram(QStringLiteral("node"), {"-e", "0"}).exitCode == 0;
}

TEST(CipherBench, AesGcmEqualsNodeAndChecksItsTag)
{
    if (!haveNode())
        GTEST_SKIP() << "node is not installed";
    // A 12-byte IV, the usual GCM nonce length.
    const QByteArray iv = "twelve bytes";
    for (const int keyLength : {16, 24, 32}) {
        const QByteArray key = QByteArray("K3y-of-thirty-two-bytes-for-AES!").left(keyLength);
        for (const QByteArray& text : kTexts) {
            SCOPED_TRACE(std::to_string(keyLength) + " " + std::to_string(text.size()));
            // The padding setting must have no effect in GCM: the output has to equal Node's,
            // which pads nothing.
            const BlockSpec spec {Algorithm::Aes, Mode::Gcm, Padding::Pkcs7};
            const Result ours = blockCipher(spec, key, iv, text, true);
            ASSERT_TRUE(ours.ok()) << ours.error.toStdString();
            // The script takes key, IV and text as hex arguments, picks aes-128, -192 or -256-gcm
            // from the key length (16·8 = 128), and prints the ciphertext followed by the tag, in
            // hex.
            const auto node = runProgram(
                QStringLiteral("node"),
                {"-e",
                 "const c=require('crypto');const [k,i,t]=process.argv.slice(1).map(h=>Buffer.from(h,'hex'));"
                 "const e=c.createCipheriv('aes-'+k.length*8+'-gcm',k,i);"
                 "process.stdout.write(Buffer.concat([e.update(t),e.final(),e.getAuthTag()]).toString('hex'))",
                 hex(key), hex(iv), hex(text)});
            // So ours puts its output in the same layout: ciphertext first, tag last.
            EXPECT_EQ(QString::fromLatin1(node.out), hex(ours.bytes));
            EXPECT_EQ(blockCipher(spec, key, iv, ours.bytes, false).bytes, text);
            // Flipping the low bit of the last byte, which lies inside the tag, must make
            // authentication fail.
            QByteArray tampered = ours.bytes;
            tampered[tampered.size() - 1] = char(tampered.back() ^ 1);
            const Result bad = blockCipher(spec, key, iv, tampered, false);
            EXPECT_FALSE(bad.ok());
            EXPECT_TRUE(bad.error.contains("tag does not match"));
        }
    }
}

// ---- RSA ---------------------------------------------------------------------------------

class RsaTest : public ::testing::Test {
protected:
    // One 1024-bit key, with its 128-byte modulus, serves the whole suite. It is kept as a PEM
    // file and in several forms: public PEM, public DER, private PEM, a public PEM file, and the
    // modulus hex.
    static void SetUpTestSuite()
    {
        s_private = testsupport::tempFilePath("rsa.pem");
        openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", s_private});
        s_publicPem = openssl({"pkey", "-in", s_private, "-pubout"});
        s_publicDer = openssl({"pkey", "-in", s_private, "-pubout", "-outform", "DER"});
        s_privatePem = openssl({"pkey", "-in", s_private});
        s_publicFile = writeTempFile("rsa_pub.pem", s_publicPem);
        s_modulus
            = QString::fromLatin1(openssl({"rsa", "-in", s_private, "-noout", "-modulus"})).trimmed().section('=', 1);
    }
    static inline QString s_private, s_publicFile, s_modulus;
    static inline QByteArray s_publicPem, s_publicDer, s_privatePem;
};

TEST_F(RsaTest, EveryPaddingAndKeyFormEqualsOpensslPkeyutl)
{
    const struct {
        RsaPadding padding;
        QStringList options;
    } paddings[] = {
        {RsaPadding::Pkcs1, {"-pkeyopt", "rsa_padding_mode:pkcs1"}},
        {RsaPadding::Oaep, {"-pkeyopt", "rsa_padding_mode:oaep"}},
        {RsaPadding::OaepSha256, {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha256"}},
        {RsaPadding::None, {"-pkeyopt", "rsa_padding_mode:none"}},
    };
    // The four public forms are PEM, raw DER, Base64 of that DER, and a bare modulus with exponent
    // 010001, which is 65537.
    const RsaKey publicKeys[]
        = {{s_publicPem, {}, {}}, {s_publicDer, {}, {}}, {s_publicDer.toBase64(), {}, {}}, {{}, s_modulus, "010001"}};
    const RsaKey privateKey {s_privatePem, {}, {}};
    for (const auto& p : paddings) {
        SCOPED_TRACE(rsaPaddingTitle(p.padding).toStdString());
        // Raw RSA takes a whole modulus; the text is zero-filled in front.
        const QByteArray text = p.padding == RsaPadding::None ? QByteArray(127, 'r') : QByteArray("password123");
        // ours takes 127 bytes and fills the modulus size with a zero in front, so openssl's raw
        // decrypt gives 0x00 followed by the text; full is that form.
        const QByteArray full = p.padding == RsaPadding::None ? QByteArray(1, '\0') + text : text;
        for (const RsaKey& key : publicKeys) {
            const Result ours = rsa(key, p.padding, text, true);
            ASSERT_TRUE(ours.ok()) << ours.error.toStdString();
            // RSA ciphertext is always the size of the modulus, 128 bytes here.
            EXPECT_EQ(ours.bytes.size(), 128);
            EXPECT_EQ(openssl(QStringList {"pkeyutl", "-decrypt", "-inkey", s_private} + p.options, ours.bytes), full);
        }
        const QByteArray theirs
            = openssl(QStringList {"pkeyutl", "-encrypt", "-pubin", "-inkey", s_publicFile} + p.options, full);
        const Result back = rsa(privateKey, p.padding, theirs, false);
        ASSERT_TRUE(back.ok()) << back.error.toStdString();
        EXPECT_EQ(back.bytes, text);
        // PEM pasted into one line, its breaks lost, decrypts as well.
        EXPECT_EQ(rsa({QByteArray(s_privatePem).replace('\n', ' '), {}, {}}, p.padding, theirs, false).bytes, text);
        // The Base64 of the PKCS#8 DER, as sites embed it, decrypts as well.
        const QByteArray der = openssl({"pkey", "-in", s_private, "-outform", "DER"});
        EXPECT_EQ(rsa({der.toBase64(), {}, {}}, p.padding, theirs, false).bytes, text);
    }
}

TEST_F(RsaTest, FailuresAreOneLine)
{
    // Decrypting with only a public key is a usage error that names the private key.
    const Result noPrivate = rsa({s_publicPem, {}, {}}, RsaPadding::Pkcs1, QByteArray(128, 'x'), false);
    EXPECT_TRUE(noPrivate.usage);
    EXPECT_TRUE(noPrivate.error.contains("private key"));
    const Result garbage = rsa({"not a key at all", {}, {}}, RsaPadding::Pkcs1, "x", true);
    EXPECT_TRUE(garbage.usage);
    // PKCS#1 v1.5 leaves room for 128 − 11 = 117 bytes under this key, so 120 is refused as a
    // usage error.
    const Result tooLong = rsa({s_publicPem, {}, {}}, RsaPadding::Pkcs1, QByteArray(120, 'x'), true);
    EXPECT_TRUE(tooLong.usage);
    EXPECT_TRUE(tooLong.error.contains("cannot encrypt 120 bytes")) << tooLong.error.toStdString();
    // 128 bytes of 'x' are not a valid OAEP ciphertext, so this fails on the data, not on usage.
    const Result broken = rsa({s_privatePem, {}, {}}, RsaPadding::Oaep, QByteArray(128, 'x'), false);
    EXPECT_FALSE(broken.ok());
    EXPECT_FALSE(broken.usage);
    for (const Result& r : {noPrivate, garbage, tooLong, broken})
        EXPECT_FALSE(r.error.contains('\n'));
}

// ---- SM2 ---------------------------------------------------------------------------------

class Sm2Test : public ::testing::Test {
protected:
    // One SM2 key serves the whole suite; its private number and public point are read out of
    // openssl's text dump as hex.
    static void SetUpTestSuite()
    {
        s_keyFile = testsupport::tempFilePath("sm2.pem");
        openssl({"genpkey", "-algorithm", "SM2", "-out", s_keyFile});
        // "priv:" and "pub:" blocks of hex bytes separated by ":" and line breaks.
        const QString text = QString::fromLatin1(openssl({"pkey", "-in", s_keyFile, "-text", "-noout"}));
        // Takes the text between two labels and keeps only lowercase hex digits, dropping the
        // colons, spaces and line breaks.
        const auto digits = [&text](const char* from, const char* to) {
            const qsizetype begin = text.indexOf(QLatin1String(from)) + qsizetype(strlen(from));
            QString block = text.mid(begin, text.indexOf(QLatin1String(to)) - begin);
            block.remove(QRegularExpression(QStringLiteral("[^0-9a-f]")));
            return block;
        };
        // The private number is printed without leading zero bytes.
        s_private = digits("priv:", "pub:").rightJustified(64, '0');
        // The public key is the uncompressed point, 04 then x then y, which is 65 bytes or 130 hex
        // digits, as checked below.
        s_public = digits("pub:", "ASN1 OID");
    }
    static inline QString s_keyFile, s_private, s_public;
};

// openssl writes SM2 ciphertext as DER: SEQUENCE { x, y, C3, C2 }.
QByteArray rawFromOpensslDer(const QByteArray& der)
{
    // asn1parse prints one line per element; for the INTEGER and OCTET STRING lines, the hex value
    // follows the last colon.
    const QString parsed = QString::fromLatin1(openssl({"asn1parse", "-inform", "DER"}, der));
    QStringList fields;
    for (const QString& line : parsed.split('\n')) {
        const qsizetype colon = line.lastIndexOf(':');
        if (line.contains("INTEGER") || line.contains("OCTET STRING"))
            fields << line.mid(colon + 1).trimmed();
    }
    // Only the expected four fields, x, y, C3 and C2, are taken apart; anything else gives an
    // empty result.
    if (fields.size() != 4)
        return {};
    // Pads x and y to 32 bytes when the integer prints shorter.
    const QByteArray x = QByteArray::fromHex(fields[0].toLatin1()).rightJustified(32, '\0');
    const QByteArray y = QByteArray::fromHex(fields[1].toLatin1()).rightJustified(32, '\0');
    // Gives C1 as x and y (64 bytes, no 04), then C3 (32 bytes), then C2 (as long as the text):
    // the C1C3C2 layout.
    return x + y + QByteArray::fromHex(fields[2].toLatin1()) + QByteArray::fromHex(fields[3].toLatin1());
}

QByteArray opensslDerFromRaw(const QByteArray& raw)
{
    // Integers in asn1parse -genconf syntax, as 0x followed by hex.
    const auto integer = [](const QByteArray& b) { return "INTEGER:0x" + QString::fromLatin1(b.toHex()); };
    // Slices raw as x = bytes 0–31, y = 32–63, C3 = 64–95 and C2 = 96 onward, the layout
    // rawFromOpensslDer gives.
    const QString conf
        = QStringLiteral(
              "asn1=SEQUENCE:c\n[c]\nx=%1\ny=%2\nh=FORMAT:HEX,OCTETSTRING:%3\nc2=FORMAT:HEX,OCTETSTRING:%4\n")
              .arg(integer(raw.left(32)), integer(raw.mid(32, 32)), hex(raw.mid(64, 32)), hex(raw.mid(96)));
    const QString confFile = writeTempFile("sm2.cnf", conf.toLatin1());
    const QString out = testsupport::tempFilePath("sm2.der");
    // -genconf writes the DER to the file, and -noout suppresses the listing.
    openssl({"asn1parse", "-genconf", confFile, "-out", out, "-noout"});
    QFile file(out);
    // Empty if openssl wrote no file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(Sm2Test, CiphertextEqualsOpensslsBothWaysInEitherOrder)
{
    // Both checks confirm the text dump was taken apart as expected before anything depends on it.
    ASSERT_EQ(s_private.size(), 64);
    ASSERT_EQ(s_public.size(), 130);
    const QByteArray text = "SM2 plain text \xd6\xd0\xce\xc4";
    // Ours encrypts (C1C3C2, the public key with and without its 04), openssl decrypts.
    for (const QString& pub : {s_public, s_public.mid(2)}) {
        // The fourth argument chooses C1C2C3 when true; false gives C1C3C2, the layout
        // opensslDerFromRaw expects.
        const Result ours = sm2(pub, text, true, false);
        ASSERT_TRUE(ours.ok()) << ours.error.toStdString();
        // 64 bytes of C1 without its 04, 32 bytes of C3, and C2 as long as the text.
        EXPECT_EQ(ours.bytes.size(), 64 + 32 + text.size());
        EXPECT_EQ(openssl({"pkeyutl", "-decrypt", "-inkey", s_keyFile}, opensslDerFromRaw(ours.bytes)), text);
    }
    // openssl encrypts, ours decrypts, in both orders and with the point's 04 in front.
    const QByteArray raw = rawFromOpensslDer(openssl({"pkeyutl", "-encrypt", "-inkey", s_keyFile}, text));
    ASSERT_EQ(raw.size(), 64 + 32 + text.size());
    const QByteArray c1 = raw.left(64), c3 = raw.mid(64, 32), c2 = raw.mid(96);
    EXPECT_EQ(sm2(s_private, raw, false, false).bytes, text);
    EXPECT_EQ(sm2(s_private, '\x04' + raw, false, false).bytes, text);
    // When reordered to C1C2C3, the same ciphertext decrypts only with the fourth argument set to
    // true.
    EXPECT_EQ(sm2(s_private, c1 + c2 + c3, false, true).bytes, text);
    const Result c1c2c3 = sm2(s_public, text, true, true);
    EXPECT_EQ(sm2(s_private, c1c2c3.bytes, false, true).bytes, text);
    // The wrong order, a changed byte or a short input fails with a reason.
    for (const QByteArray& bad : {c1 + c2 + c3, raw.left(raw.size() - 1) + char(raw.back() ^ 1), raw.left(90)}) {
        const Result r = sm2(s_private, bad, false, false);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.usage);
        EXPECT_FALSE(r.error.isEmpty());
    }
    // Replacing y's last byte with 00 leaves a point off the curve, and "12zz" is not hex; both
    // are usage errors.
    EXPECT_TRUE(sm2(s_public.left(128) + "00", text, true, false).usage); // not a point of the curve
    EXPECT_TRUE(sm2("12zz", text, true, false).usage);
}

// The widely used JavaScript SM2 library, installed from npm beside the test when npm can.
QString smCryptoFolder()
{
    // The cache folder sits in the temp directory, so a later run reuses the install.
    const QString folder = QDir::temp().filePath(QStringLiteral("lanzhou-npm-peers"));
    if (QFileInfo::exists(folder + "/node_modules/sm-crypto/package.json"))
        return folder;
    QDir().mkpath(folder);
    // npm gets up to 180 seconds.
    const auto r = runProgram(
        QStringLiteral("npm"),
        {"install", "--prefix", folder, "--no-audit", "--no-fund", "--loglevel=error", "sm-crypto@0.5"}, {}, 180000);
    // An empty string means the library is unavailable, and the caller then skips.
    return r.exitCode == 0 && QFileInfo::exists(folder + "/node_modules/sm-crypto/package.json") ? folder : QString();
}

TEST_F(Sm2Test, CiphertextEqualsTheJavaScriptLibrarysBothWays)
{
    if (!haveNode())
        GTEST_SKIP() << "node is not installed";
    const QString folder = smCryptoFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "npm could not install sm-crypto";
    const QString module = folder + "/node_modules/sm-crypto";
    const QByteArray text = "hello SM2 \xe4\xb8\xad\xe6\x96\x87"; // UTF-8, as the library encrypts strings
    for (const int order : {1, 0}) { // the library's cipherMode: 1 C1C3C2, 0 C1C2C3
        SCOPED_TRACE(order);
        const Result ours = sm2(s_public, text, true, order == 0);
        ASSERT_TRUE(ours.ok());
        // argv[1] is the module path; k is the private key, c ours in hex, m the order and t the
        // text, and argv[6] the public key. The script prints the library's decryption of ours, a
        // line break, then its own encryption of the text.
        const auto js = runProgram(
            QStringLiteral("node"),
            {"-e",
             "const sm2=require(process.argv[1]).sm2;const [,,k,c,m,t]=process.argv;"
             "process.stdout.write(sm2.doDecrypt(c,k,+m)+'\\n'+sm2.doEncrypt(t,process.argv[6],+m))",
             module, s_private, hex(ours.bytes), QString::number(order), QString::fromUtf8(text), s_public});
        const QList<QByteArray> lines = js.out.split('\n');
        // Exactly two lines are expected; otherwise Node's stderr is shown.
        ASSERT_EQ(lines.size(), 2) << js.err.constData();
        EXPECT_EQ(lines[0], text);
        // Ours must decrypt the library's hex ciphertext in the same order.
        EXPECT_EQ(sm2(s_private, QByteArray::fromHex(lines[1]), false, order == 0).bytes, text);
    }
}

} // namespace
