#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ProcessResult;
using testsupport::runCli;

struct CliCase {
    QStringList args;
    const char* input; // UTF-8
    const char* output; // UTF-8, exactly what is written
};

TEST(CliConvert, WritesWhatTheOtherBoxWouldGet)
{
    const CliCase cases[] = {
        {{"convert", "url"}, "a b/中", "a%20b%2F%D6%D0"},
        {{"convert", "url", "--param", "真"}, "a b/中", "a%20b/%E4%B8%AD"},
        {{"convert", "url", "--up"}, "%D6%D0+", "中+"},
        {{"convert", "base64"}, "中abc", "1tBhYmM="},
        {{"convert", "base64", "--up"}, "1tBhYmM=", "中abc"},
        {{"convert", "md5"}, "", "D41D8CD98F00B204E9800998ECF8427E"},
        {{"convert", "utf8"},
         "中文",
         "涓\uE15F枃"}, // the UTF-8 bytes E4 B8 AD E6 96 87 read as GBK (AD E6 is a user-defined code)
        {{"convert", "utf8", "--up"}, "涓\uE15F枃", "中文"},
        {{"convert", "bytes"}, "AB\n", "41 42 0A "},
        {{"convert", "bytes", "--up"}, "41 42\r\n43", "ABC"},
        {{"convert", "ucs2"}, "中a", "\\u4E2D\\u0061"},
        {{"convert", "ucs2", "--up"}, "\\u4E2D\\u0061", "中a"},
        {{"convert", "sha1"}, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {{"convert", "--param", " 真 ", "sha1"}, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {{"convert", "crc32"}, "123456789", "CBF43926"},
        {{"convert", "crc32", "--param=真"}, "123456789", "cbf43926"},
        {{"convert", "qqtea", "--up", "--param", "00"}, "00 11", ""}, // not whole blocks: empty, but done
    };
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = runCli(c.args, QByteArray(c.input));
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(r.out, QByteArray(c.output));
        EXPECT_TRUE(r.err.isEmpty());
    }
}

// UTF-8 bytes shown as GBK text leave and come back as UTF-8: the bytes GBK cannot decode
// travel as private-use characters, so nothing is lost on the way.
TEST(CliConvert, Utf8DownAndUpKeepsEveryByte)
{
    for (const char* text : {"中", "你好", "你好吗", "mixed 中文 and €"}) {
        const auto down = runCli({"convert", "utf8"}, QByteArray(text));
        ASSERT_EQ(down.exitCode, 0);
        const auto up = runCli({"convert", "utf8", "--up"}, down.out);
        EXPECT_EQ(up.out, QByteArray(text));
        const auto viaBase64 = runCli({"convert", "base64"}, down.out);
        EXPECT_EQ(viaBase64.out, QByteArray(text).toBase64());
        EXPECT_TRUE(up.err.isEmpty() && viaBase64.err.isEmpty());
    }
}

TEST(CliConvert, CharactersWithoutAGbkFormAreAWarning)
{
    const auto r = runCli({"convert", "base64"}, QByteArray("한국 ?"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Pz8gPw==");
    EXPECT_EQ(QString::fromUtf8(r.err),
              QStringLiteral("lanzhou-cli convert: warning: 有 2 个字符没有 GBK 编码，已按“?”转换\n"));
}

TEST(CliConvert, ReadsAFileExactlyAsGiven)
{
    const QString path = testsupport::writeTempFile("in.txt", "line 1\r\nline 2\n");
    const auto r = runCli({"convert", "bytes", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "6C 69 6E 65 20 31 0D 0A 6C 69 6E 65 20 32 0A ");
}

TEST(CliConvert, QqTeaRoundTrip)
{
    const QStringList key = {"--param", "00112233445566778899AABBCCDDEEFF"};
    const auto sealed = runCli(QStringList {"convert", "qqtea"} + key, "secret 中文");
    ASSERT_EQ(sealed.exitCode, 0);
    const auto opened = runCli(QStringList {"convert", "qqtea", "--up"} + key, sealed.out);
    ASSERT_EQ(opened.exitCode, 0);
    const auto text = runCli({"convert", "bytes", "--up"}, opened.out);
    EXPECT_EQ(text.out, "secret 中文");
}

TEST(CliConvert, NothingToConvertExitsOneWithAReason)
{
    for (const char* item : {"md5", "sha1", "crc32"}) {
        const auto r = runCli({"convert", item, "--up"}, "abc");
        EXPECT_EQ(r.exitCode, 1) << item;
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1);
    }
}

// Text that "↑" of the item cannot read converts to nothing: exit 1, the reason naming the
// character in the way, from a file (the fast module declines it) as from a pipe.
TEST(CliConvert, TextTheItemCannotReadExitsOneNamingTheCharacter)
{
    const struct {
        const char* item;
        QByteArray input;
        const char* named;
    } cases[] = {{"base64", "!!!@@@", "“!”"}, {"base64", "QUJD\nQUJD*QUJD", "“*”"}, {"bytes", "GG 4", "“G”"}};
    for (const auto& c : cases) {
        const QString file = testsupport::writeTempFile(QStringLiteral("unreadable.txt"), c.input);
        for (const ProcessResult& r :
             {runCli({"convert", c.item, "--up"}, c.input), runCli({"convert", c.item, "--up", file})}) {
            EXPECT_EQ(r.exitCode, 1) << c.item;
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_EQ(r.err.count('\n'), 1);
            EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.named))) << r.err.toStdString();
        }
    }
}

TEST(CliConvert, UnusableArgumentsExitTwo)
{
    const QList<QStringList> cases = {
        {"convert"},
        {"convert", "rot13"},
        {"convert", "md5", "--down"},
        {"convert", "md5", "--param"},
        {"convert", "md5", "a.txt", "b.txt"},
        {"convert", "md5", "/nonexistent/input.txt"},
    };
    for (const QStringList& args : cases) {
        const auto r = runCli(args, "abc");
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1);
    }
}

// A pipe's bytes are read into a buffer that doubles from 2 MiB: nothing may be lost or
// doubled where it grows.
TEST(CliConvert, LargePipedInputIsReadWhole)
{
    QByteArray input(5 * 1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < input.size(); ++i)
        input[i] = char(' ' + (i * 7 + i / 4099) % 95);
    const auto r = runCli({"convert", "base64"}, input);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out == input.toBase64());
}

} // namespace
