#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ProcessResult;
using testsupport::runCli;
using testsupport::runCliOnFile;

using Given = testsupport::FileGiven;

// A script file, read by its path or as standard input, comes out exactly as the same bytes
// through a pipe (always the full module) do, whether the fast module takes it or leaves it
// to the full module: CR LF and lone CR breaks, a byte-order mark, text outside the BMP,
// bytes that are not well-formed UTF-8 (replacement characters), text that breaks the
// language's rules (formatted again until it settles), nesting past the bound (as it stands,
// with a warning), and a text long enough to be split into tokens on a second thread.
TEST(CliFastBeautify, FilesFormatAsPipedTextDoes)
{
    QByteArray bundle;
    for (int i = 0; bundle.size() < 200000; ++i)
        bundle
            += "function f" + QByteArray::number(i) + "(a,b){if(a){return a+b/2}else{return [a,{k:`x${b}`}]}}/*c*/\n";
    const QByteArray inputs[] = {
        "",
        "var a=1;if(a){b()}",
        "a=1\r\nb=2\rc=3\n",
        "\xEF\xBB\xBFvar s='\xE4\xB8\xAD\xE6\x96\x87';",
        "x=\"\xF0\x9F\x98\x80\";y=1",
        "s='\xFF\xFE';t='\xC0\xAF'",
        "s='\xED\xA0\x80';t='\xF4\x90\x80\x80'",
        "s='\xEF\xBF\xBF';t='\xEF\xB7\x90'",
        "a = 'open string\nb(",
        "if(a){b}}}",
        QByteArray(3000, '['),
        "  a;b",
        bundle,
    };
    int n = 0;
    for (const QByteArray& input : inputs) {
        SCOPED_TRACE(input.left(40).toHex().toStdString());
        const ProcessResult piped = runCli({"beautify"}, input);
        const QString file = testsupport::writeTempFile(QStringLiteral("fast-%1.js").arg(n++), input);
        for (const Given given : {Given::Path, Given::StandardInput}) {
            const ProcessResult r = runCliOnFile({"beautify"}, file, given);
            EXPECT_EQ(r.exitCode, piped.exitCode);
            EXPECT_TRUE(r.out == piped.out);
            EXPECT_EQ(r.err, piped.err);
        }
    }
}

// What makes a bundle quick: a script file of well-formed UTF-8 is formatted without Qt ever
// being loaded. A file that is not goes through the full module, which loads it.
TEST(CliFastBeautify, ScriptFilesAreFormattedWithoutLoadingQt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const QString script = testsupport::writeTempFile(QStringLiteral("plain.js"), "var s='\xE4\xB8\xAD';f(s)");
    const ProcessResult r = runCliOnFile({"beautify"}, script, Given::Path, environment);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "var s = '\xE4\xB8\xAD';\r\nf(s)");
    EXPECT_FALSE(r.err.contains("libQt6Core")) << r.err.toStdString();
    const QString broken = testsupport::writeTempFile(QStringLiteral("broken.js"), "var s='\xFF'");
    const ProcessResult full = runCliOnFile({"beautify"}, broken, Given::Path, environment);
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_TRUE(full.err.contains("libQt6Core"));
}

// A result that cannot be written (a full disk) is a failure with a reason, on either path.
TEST(CliFastBeautify, AResultThatCannotBeWrittenIsAFailure)
{
    for (const QByteArray& input : {QByteArray("a=1;b=2"), QByteArray("a='\xFF'")}) {
        const QString file = testsupport::writeTempFile(QStringLiteral("full.js"), input);
        const ProcessResult r = runCliOnFile({"beautify"}, file, Given::Path, {}, QStringLiteral("/dev/full"));
        EXPECT_EQ(r.exitCode, 1) << input.constData();
        EXPECT_TRUE(r.err.startsWith("lanzhou-cli beautify: cannot write the result")) << r.err.toStdString();
    }
}

} // namespace
