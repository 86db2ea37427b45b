#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ProcessResult;
using testsupport::runCli;
using testsupport::runCliOnFile;

using Given = testsupport::FileGiven;

struct FileCase {
    QStringList args;
    QByteArray input;
};

// A file, read by its path or as standard input, converts exactly as the same bytes through
// a pipe do, whether the byte path takes it (plain ASCII) or leaves it to the full module:
// text outside ASCII, with the warning for characters GBK lacks; Base64 that decodes to GBK
// text, holds spaces or CR LF, or stops at a zero byte.
TEST(CliFastConvert, FilesConvertAsPipedBytesDo)
{
    QByteArray lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + QByteArray::number(i) + QByteArray("\r\n\t\0x", 5);
    const FileCase cases[] = {
        {{"convert", "md5"}, ""},
        {{"convert", "md5"}, "abc"},
        {{"convert", "md5"}, lines},
        {{"convert", "md5"}, "中文abc"},
        {{"convert", "md5"}, "한국 ?"},
        {{"convert", "base64"}, ""},
        {{"convert", "base64"}, "a"},
        {{"convert", "base64"}, "ab"},
        {{"convert", "base64"}, lines},
        {{"convert", "base64"}, "中abc"},
        {{"convert", "base64"}, "한국 ?"},
        {{"convert", "base64", "--up"}, ""},
        {{"convert", "base64", "--up"}, lines.toBase64()},
        {{"convert", "base64", "--up"}, "QUJD"},
        {{"convert", "base64", "--up"}, "QUI="},
        {{"convert", "base64", "--up"}, "QQ"},
        {{"convert", "base64", "--up"}, "QUJDRA==\n"},
        {{"convert", "base64", "--up"}, "QUJD\nQUJD*QUJD"},
        {{"convert", "base64", "--up"}, "QUIAQ0Q="},
        {{"convert", "base64", "--up"}, "QU JD"},
        {{"convert", "base64", "--up"}, "QUJD\r\nRA=="},
        {{"convert", "base64", "--up"}, "1tBhYmM="},
        {{"convert", "base64", "--up"}, "中QUJD"},
        {{"convert", "--up", "base64"}, "QUJD"},
        {{"convert", "base64", "--param", "x"}, "abc"},
        {{"convert", "md5", "--up"}, "abc"},
    };
    int n = 0;
    for (const FileCase& c : cases) {
        SCOPED_TRACE((c.args.join(' ') + " on " + QString::fromLatin1(c.input.left(40).toHex())).toStdString());
        const ProcessResult piped = runCli(c.args, c.input);
        const QString file = testsupport::writeTempFile(QStringLiteral("fast-%1.txt").arg(n++), c.input);
        for (const Given given : {Given::Path, Given::StandardInput}) {
            const ProcessResult r = runCliOnFile(c.args, file, given);
            EXPECT_EQ(r.exitCode, piped.exitCode);
            EXPECT_EQ(r.out, piped.out);
            EXPECT_EQ(r.err, piped.err);
        }
    }
}

// What makes the byte path fast: a plain ASCII file is hashed and encoded without Qt ever
// being loaded. Text outside ASCII goes through the full module, which loads it.
TEST(CliFastConvert, AsciiFilesAreConvertedWithoutLoadingQt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const QString ascii = testsupport::writeTempFile(QStringLiteral("ascii.txt"), "QUJD");
    const struct {
        QStringList args;
        QByteArray out;
    } cases[] = {
        {{"convert", "md5"}, "3300AFA7DF5AE2C0EAD5892C9AC4C4CB"},
        {{"convert", "base64"}, "UVVKRA=="},
        {{"convert", "base64", "--up"}, "ABC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProcessResult r = runCliOnFile(c.args, ascii, Given::Path, environment);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_FALSE(r.err.contains("libQt6Core")) << r.err.toStdString();
    }
    const QString chinese = testsupport::writeTempFile(QStringLiteral("chinese.txt"), "中文");
    const ProcessResult r = runCliOnFile({"convert", "md5"}, chinese, Given::Path, environment);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("libQt6Core"));
}

// A result that cannot be written (a full disk) is a failure with a reason, on either path.
TEST(CliFastConvert, AResultThatCannotBeWrittenIsAFailure)
{
    for (const QByteArray& input : {QByteArray("plain"), QByteArray("中文")}) {
        const QString file = testsupport::writeTempFile(QStringLiteral("full.txt"), input);
        for (const char* item : {"md5", "base64"}) {
            const ProcessResult r = runCliOnFile({"convert", item}, file, Given::Path, {}, QStringLiteral("/dev/full"));
            EXPECT_EQ(r.exitCode, 1) << item << " " << input.constData();
            EXPECT_TRUE(r.err.startsWith("lanzhou-cli convert: cannot write the result")) << r.err.toStdString();
        }
    }
}

} // namespace
