/*
 * Implements the beautify command. It reads a script file into a huge-page array of UTF-16 units
 * and optionally passes it through unescapeStrings. It then hands the laid-out pieces to standard
 * output, flushes, and checks for write errors. A layout failure is only a warning, because the
 * text is still printed.
 */
#include "base/huge_pages.h"
#include "cli/command_p.h"
#include "cli/fast_commands_p.h"
#include "script/beautify_script.h"
#include "script/string_unescape.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int beautifyFile(const QString& path, bool unescape)
{
    // A bundle runs to megabytes: its text goes into memory of huge pages, and the result is
    // written out a piece at a time as it is laid out, never as one string.
    HugeArray<char16_t> buffer;
    qsizetype size = 0;
    QString error;
    const bool read = cli::readTextInto(
        path,
        [&buffer](qsizetype n) {
            // readTextInto asks for room for n UTF-16 units. The array grows to n and hands back
            // its storage for the reader to fill.
            buffer.resize(std::size_t(n));
            return reinterpret_cast<QChar*>(buffer.data());
        },
        &size, &error);
    if (!read)
        return cli::fail("beautify", error, cli::kExitFailed);
    // fromRawData wraps the buffer without copying, so buffer must outlive text. The unescape
    // branch replaces text with an owned copy.
    QString text = QString::fromRawData(reinterpret_cast<const QChar*>(buffer.data()), size);
    if (unescape) {
        const std::u16string unescaped = beautify::unescapeStrings(
            beautify::View(reinterpret_cast<const char16_t*>(text.constData()), size_t(size)));
        text = QString::fromUtf16(unescaped.data(), qsizetype(unescaped.size()));
    }
    bool laidOut = true;
    beautify::beautifyScriptTo(
        text, [](std::u16string_view piece) { cli::writeText(QStringView(piece.data(), qsizetype(piece.size()))); },
        &laidOut);
    // Write errors from the pieces only show here, after the flush.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return cli::fail(
            "beautify", QStringLiteral("cannot write the result: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
            cli::kExitFailed);
    // The output was already written, so this stays a warning and the exit status stays 0.
    if (!laidOut)
        cli::warn("beautify", QStringLiteral("nested too deeply, too large once laid out, or broken in a way no layout "
                                             "keeps; printed as it stands"));
    return cli::kExitOk;
}

int runBeautify(cli::CommandLine& line)
{
    cli::BeautifyOptions options;
    cli::declareBeautifyOptions(line.app(), options);
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    // The file is read only after the command line has parsed, inside runWithQt.
    return cli::runWithQt(line, [&options] { return beautifyFile(cli::qText(options.path), options.unescape); });
}

} // namespace

LANZHOU_CLI_COMMAND(cli::kBeautifyName, cli::kBeautifyUsage, cli::kBeautifySummary, runBeautify);
