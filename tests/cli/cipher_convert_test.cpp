// lanzhou-cli convert's cipher items: one line reproduces what openssl does; unusable
// arguments exit 2, a failed decryption exits 1, each with one line and nothing written.
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::runCli;
using testsupport::runProgram;

// Runs the openssl tool with the given arguments and stdin and returns its standard output. A
// non-zero exit is a non-fatal failure, so the comparison that follows still shows what differed.
QByteArray openssl(const QStringList& args, const QByteArray& input)
{
    const auto r = runProgram(QStringLiteral("openssl"), args, input);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.out;
}

TEST(CliCipherConvert, OneLineEqualsOpenssl)
{
    // The 16-character key and IV are 16 bytes each. openssl takes -K and -iv as hex, and toHex
    // gives the lowercase hex of their Latin-1 bytes.
    const QString key = "1234567890123456", iv = "abcdefghijklmnop";
    const QString keyHex = QString::fromLatin1(key.toLatin1().toHex()),
                  ivHex = QString::fromLatin1(iv.toLatin1().toHex());
    // This text is what is piped to the CLI in every case.
    const QByteArray text = "{\"user\":\"\xe5\xbc\xa0\xe4\xb8\x89\",\"pwd\":\"123456\"}"; // UTF-8 on the terminal
    // opensslInput is what openssl must be given to produce the CLI's output. Most cases give it
    // these bytes, so the CLI turns the piped text into them before working. The case with
    // --charset utf-8 gives openssl the piped text unchanged.
    const QByteArray gbk = "{\"user\":\"\xd5\xc5\xc8\xfd\",\"pwd\":\"123456\"}";
    const struct {
        QStringList args;
        QStringList opensslArgs;
        QByteArray opensslInput;
    } cases[] = {
        {{"aes", "--key", key, "--iv", iv}, {"enc", "-aes-128-cbc", "-K", keyHex, "-iv", ivHex, "-A", "-base64"}, gbk},
        {{"aes", "--cipher", "AES/CBC/PKCS5Padding", "--key", keyHex, "--key-form", "hex", "--iv", iv, "--charset",
          "utf-8", "--out", "hex"},
         {"enc", "-aes-128-cbc", "-K", keyHex, "-iv", ivHex},
         text},
        {{"sm4", "--cipher", "SM4/CBC/PKCS7Padding", "--key", key, "--iv", iv},
         {"enc", "-sm4-cbc", "-K", keyHex, "-iv", ivHex, "-A", "-base64"},
         gbk},
        {{"3des", "--cipher", "DESede/ECB/PKCS5Padding", "--key", key + "abcdefgh"},
         {"enc", "-des-ede3", "-K", keyHex + "6162636465666768", "-A", "-base64"},
         gbk},
        {{"des", "--mode", "cfb", "--padding", "none", "--key", "12345678", "--iv", "abcdefgh"},
         {"enc", "-des-cfb", "-provider", "legacy", "-provider", "default", "-K", "3132333435363738", "-iv",
          "6162636465666768", "-A", "-base64"},
         gbk},
        {{"sm3"}, {"dgst", "-sm3", "-binary"}, gbk},
        {{"hmac", "--hash", "sm3", "--key", "k"}, {"dgst", "-sm3", "-hmac", "k", "-binary"}, gbk},
    };
    // SCOPED_TRACE tags each failure with the case's arguments.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = runCli(QStringList {"convert"} + c.args, text);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.err.isEmpty());
        // trimmed drops the newline openssl ends its output with.
        QByteArray expected = openssl(c.opensslArgs, c.opensslInput).trimmed();
        // Cases with -A -base64 yield one line of Base64, the CLI's default output. The other
        // cases give raw bytes, which are turned into hex: lowercase for aes --out hex, uppercase
        // for sm3 and hmac. For example, the sm3 digest bytes become uppercase hex digits.
        if (c.args.contains("--out") || c.args[0] == "sm3" || c.args[0] == "hmac")
            expected = c.args[0] == "aes" ? expected.toHex() : expected.toHex().toUpper();
        EXPECT_EQ(r.out, expected);
        // Digests have no way back, so only the cipher cases are run with --up. In those, --out
        // becomes --in so the decryption reads the hex it wrote, and the result must be the
        // original piped text, which undoes the character-set step too.
        if (c.args[0] != "sm3" && c.args[0] != "hmac") {
            QStringList back = QStringList {"convert", "--up"} + c.args;
            if (back.contains("--out"))
                back.replace(back.indexOf("--out"), "--in");
            const auto up = runCli(back, r.out);
            EXPECT_EQ(up.exitCode, 0) << up.err.constData();
            EXPECT_EQ(up.out, text);
        }
    }
}

TEST(CliCipherConvert, RsaFromAKeyFileAndSm2RoundTrip)
{
    const QString priv = testsupport::tempFilePath("cli_rsa.pem");
    // A 1024-bit RSA key is generated into a temporary PEM file. Its public half is then exported
    // as DER and passed to the CLI in Base64 through --key.
    openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", priv}, {});
    const QByteArray pubDer = openssl({"pkey", "-in", priv, "-pubout", "-outform", "DER"}, {});
    const auto enc
        = runCli({"convert", "rsa", "--key", QString::fromLatin1(pubDer.toBase64()), "--padding", "oaep"}, "secret");
    ASSERT_EQ(enc.exitCode, 0) << enc.err.constData();
    // openssl decrypts the Base64-decoded CLI output with OAEP padding, which shows the CLI's
    // encryption is standard.
    EXPECT_EQ(openssl({"pkeyutl", "-decrypt", "-inkey", priv, "-pkeyopt", "rsa_padding_mode:oaep"},
                      QByteArray::fromBase64(enc.out)),
              "secret");
    // Decryption reads the private key from the PEM file through --key-file instead of --key.
    const auto dec = runCli({"convert", "rsa", "--up", "--key-file", priv, "--padding", "oaep"}, enc.out);
    EXPECT_EQ(dec.out, "secret");

    const QString sm2Private = "3945208f7b2144b13f36e38ac6d39f95889393692860b51a42fb81ef4df7c5b8";
    const QString sm2Public = "0409f9df311e5421a150dd7d161e4bc5c672179fad1833fc076bb08ff356f35020"
                              "ccea490ce26775a52dc6ea718cc1aa600aed05fbf35e084a6632f6072da9ad13";
    const auto sm2 = runCli({"convert", "sm2", "--key", sm2Public}, "abc");
    ASSERT_EQ(sm2.exitCode, 0) << sm2.err.constData();
    // The output length is fixed for a 3-byte input: 2 × (64 + 32 + 3) = 198 characters.
    // Decryption with the matching private key must then give the input back.
    EXPECT_EQ(sm2.out.size(), 2 * (64 + 32 + 3));
    EXPECT_EQ(runCli({"convert", "sm2", "--up", "--key", sm2Private}, sm2.out).out, "abc");
    // This run has no --utc, and its expected text is eight hours ahead of the UTC text on the
    // next line for the same second.
    EXPECT_EQ(runCli({"convert", "timestamp", "--up"}, "1700000000123").out, "2023-11-15 06:13:20.123");
    EXPECT_EQ(runCli({"convert", "timestamp", "--ms", "--utc"}, "2023-11-14 22:13:20").out, "1700000000000");
}

// Argument errors exit 2 before any work is done, while input that fails to decrypt or parse exits
// 1.
TEST(CliCipherConvert, UnusableArgumentsExitTwoAndFailedDecryptionsExitOne)
{
    const struct {
        QStringList args;
        QByteArray input;
        int exitCode;
    } cases[] = {
        {{"aes", "--key", "short"}, "x", 2},
        {{"aes", "--key", "1234567890123456", "--mode", "xts"}, "x", 2},
        {{"aes", "--key", "1234567890123456", "--key-form", "octal"}, "x", 2},
        {{"aes", "--key", "1234567890123456", "--iv", "short"}, "x", 2},
        {{"aes", "--key", "1234567890123456", "--padding", "none"}, "abc", 2},
        {{"rsa", "--key-file", "/nonexistent/key.pem"}, "x", 2},
        {{"hmac", "--hash", "whirlpool"}, "x", 2},
        {{"aes", "--up", "--key", "1234567890123456"}, "AAAAAAAAAAAAAAAAAAAAAA==", 1}, // bad padding
        {{"aes", "--up", "--key", "1234567890123456"}, "%%%", 1}, // not Base64
        {{"sm2", "--up", "--key", QString(64, '1')}, QByteArray(200, 'a'), 1},
        {{"timestamp", "--up"}, "yesterday", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = runCli(QStringList {"convert"} + c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
        // Whatever the status, nothing reaches stdout, and exactly one newline means the reason is
        // a single line with the command's prefix.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("lanzhou-cli convert: ")) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1);
    }
}

} // namespace
