// convert_core ITEM [--up] FILE: one conversion of the conversions page on a file, exactly as
// `lanzhou-cli convert` runs it (the same core, UTF-8 in and out), in a process that loads
// only the conversion core. convert_bench.sh times it beside the whole command-line tool,
// whose start-up also loads the script engine, libcurl and the other subsystems.
#include "convert/byte_hex_helper.h"
#include "convert/conversion.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: convert_core ITEM [--up] FILE\n");
        return 2;
    }
    const int item = Conversions::itemByName(QString::fromUtf8(argv[1]));
    const bool upward = argc > 3 && qstrcmp(argv[2], "--up") == 0;
    QFile file(QString::fromLocal8Bit(argv[argc - 1]));
    if (item < 0 || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "convert_core: unknown item or unreadable file\n");
        return 2;
    }
    const QByteArray input = file.readAll();
    const TextCodec codec;
    const ByteHexHelper hex;
    const DigestHelper digest;
    const Conversions conversions(codec, hex, digest);
    const Conversions::Outcome outcome =
        conversions.convertUtf8(item, upward, QString(), input, [](QByteArrayView piece) { std::fwrite(piece.data(), 1, size_t(piece.size()), stdout); });
    if (!outcome.done)
        return 1;
    return 0;
}
