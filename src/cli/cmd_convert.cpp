#include "cli/command_p.h"
#include "cli/fast_commands_p.h"

#include "convert/byte_hex_helper.h"
#include "convert/conversion.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kName = cli::kConvertName;

int convert(const cli::ConvertOptions& options)
{
    const int item = Conversions::itemByName(cli::qText(options.item));
    if (item < 0)
        return cli::fail(kName,
                         QStringLiteral("unknown item '%1' (one of: %2)").arg(cli::qText(options.item), Conversions::itemNames().join(' ')),
                         cli::kExitUsage);
    const bool upward = options.upward;
    const QString parameter = cli::qText(options.parameter);
    const QString path = cli::qText(options.path);

    cli::InputBytes input;
    QString error;
    if (!input.read(path, &error))
        return cli::fail(kName, error, cli::kExitUsage);
    const QByteArray bytes = input.bytes();

    const TextCodec codec;
    const ByteHexHelper hex;
    const DigestHelper digest;
    const Conversions conversions(codec, hex, digest);
    const Conversions::Outcome outcome = conversions.convertUtf8(item, upward, parameter, bytes, [](QByteArrayView piece) {
        std::fwrite(piece.data(), 1, size_t(piece.size()), stdout);
    });
    if (!outcome.done)
        return cli::fail(kName, outcome.reason, cli::kExitFailed);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return cli::fail(kName, QStringLiteral("cannot write the result: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
                         cli::kExitFailed);
    if (outcome.unmapped > 0)
        cli::warn(kName, Conversions::unmappedNote(outcome.unmapped));
    return cli::kExitOk;
}

int runConvert(cli::CommandLine& line)
{
    cli::ConvertOptions options;
    cli::declareConvertOptions(line.app(), options);
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    return cli::runWithQt(line, [&options] { return convert(options); });
}

} // namespace

LANZHOU_CLI_COMMAND(kName, cli::kConvertUsage, cli::kConvertSummary, runConvert);
