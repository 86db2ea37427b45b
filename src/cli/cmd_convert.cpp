#include "cli/command_p.h"

#include "convert/byte_hex_helper.h"
#include "convert/conversion.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kName[] = "convert";

int runConvert(const QStringList& args)
{
    int item = -1;
    bool upward = false;
    QString parameter, path;
    bool havePath = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--up")) {
            upward = true;
        } else if (arg == QLatin1String("--param")) {
            if (i + 1 >= args.size())
                return cli::fail(kName, QStringLiteral("--param needs a value"), cli::kExitUsage);
            parameter = args[++i];
        } else if (arg.startsWith(QLatin1String("--param="))) {
            parameter = arg.mid(8);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return cli::fail(kName, QStringLiteral("unknown option %1").arg(arg), cli::kExitUsage);
        } else if (item < 0) {
            item = Conversions::itemByName(arg);
            if (item < 0)
                return cli::fail(kName, QStringLiteral("unknown item '%1' (one of: %2)").arg(arg, Conversions::itemNames().join(' ')),
                                 cli::kExitUsage);
        } else if (!havePath) {
            path = arg;
            havePath = true;
        } else {
            return cli::fail(kName, QStringLiteral("more than one input file"), cli::kExitUsage);
        }
    }
    if (item < 0)
        return cli::fail(kName, QStringLiteral("which item? one of: %1").arg(Conversions::itemNames().join(' ')), cli::kExitUsage);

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

} // namespace

LANZHOU_CLI_COMMAND(kName, "ITEM [--up] [--param P] [FILE]",
                    "converts as the conversions page does (ITEM: url base64 md5 utf8 bytes ucs2 sha1 qqtea crc32); "
                    "--up converts back",
                    runConvert);
