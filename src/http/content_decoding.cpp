#include "http/content_decoding.h"

#include <QStringList>

#include <brotli/decode.h>
#include <zlib.h>

#include <memory>
#include <optional>

namespace {

enum class Failure { None, Damaged, TooLarge };

constexpr qsizetype kStep = 64 * 1024;

// Grows out by the next piece to write into: *used bytes are written, *room more follow.
// False when out already holds maxBytes.
bool makeRoom(QByteArray* out, qsizetype maxBytes, qsizetype* used, qsizetype* room)
{
    if (out->size() >= maxBytes)
        return false;
    *used = out->size();
    *room = qMin(kStep, maxBytes - *used);
    out->resize(*used + *room);
    return true;
}

// windowBits: 15 + 32 reads gzip or zlib by their header, 15 zlib, -15 raw deflate. A gzip
// body may hold several members one after the other; all are read.
Failure inflateAll(const QByteArray& in, int windowBits, qsizetype maxBytes, QByteArray* out)
{
    z_stream stream {};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return Failure::Damaged;
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    stream.avail_in = uInt(in.size());
    out->clear();
    while (true) {
        qsizetype used = 0, room = 0;
        if (!makeRoom(out, maxBytes, &used, &room))
            return Failure::TooLarge;
        stream.next_out = reinterpret_cast<Bytef*>(out->data() + used);
        stream.avail_out = uInt(room);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        out->resize(used + room - qsizetype(stream.avail_out));
        if (rc == Z_STREAM_END) {
            // Another gzip member may follow; anything else after the end is ignored.
            if (windowBits > 15 && stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b) {
                if (inflateReset(&stream) != Z_OK)
                    return Failure::Damaged;
                continue;
            }
            return Failure::None;
        }
        // With room to write, no progress means the data was cut off before its end.
        if (rc != Z_OK)
            return Failure::Damaged;
    }
}

Failure unbrotli(const QByteArray& in, qsizetype maxBytes, QByteArray* out)
{
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state)
        return Failure::Damaged;
    size_t availableIn = size_t(in.size());
    const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(in.constData());
    out->clear();
    while (true) {
        qsizetype used = 0, room = 0;
        if (!makeRoom(out, maxBytes, &used, &room))
            return Failure::TooLarge;
        size_t availableOut = size_t(room);
        uint8_t* nextOut = reinterpret_cast<uint8_t*>(out->data() + used);
        const BrotliDecoderResult rc
            = BrotliDecoderDecompressStream(state.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        out->resize(used + room - qsizetype(availableOut));
        switch (rc) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            return Failure::None;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        case BROTLI_DECODER_RESULT_ERROR:
        default:
            return Failure::Damaged;
        }
    }
}

// One coding undone; nullopt when the coding is unknown.
std::optional<Failure> undo(const QString& coding, const QByteArray& in, qsizetype maxBytes, QByteArray* out)
{
    if (coding == QLatin1String("gzip") || coding == QLatin1String("x-gzip"))
        return inflateAll(in, 15 + 32, maxBytes, out);
    if (coding == QLatin1String("deflate")) {
        // Meant as zlib data; some servers send raw deflate data under the same name.
        const Failure wrapped = inflateAll(in, 15, maxBytes, out);
        if (wrapped != Failure::Damaged)
            return wrapped;
        return inflateAll(in, -15, maxBytes, out);
    }
    if (coding == QLatin1String("br"))
        return unbrotli(in, maxBytes, out);
    return std::nullopt;
}

} // namespace

DecodedContent decodeContent(const QByteArray& body, const QString& contentEncoding, qsizetype maxBytes)
{
    DecodedContent result;
    result.body = body;
    QStringList codings;
    for (const QString& part : contentEncoding.split(QLatin1Char(','))) {
        const QString coding = part.trimmed().toLower();
        if (!coding.isEmpty() && coding != QLatin1String("identity"))
            codings.append(coding);
    }
    if (codings.isEmpty())
        return result;
    result.codings = codings.join(QStringLiteral(", "));
    // An answer without a body (HEAD, 204, 304) names its coding all the same.
    if (body.isEmpty())
        return result;

    // The codings were applied in the order listed, so they come off last first.
    QByteArray data = body;
    for (qsizetype i = codings.size() - 1; i >= 0; --i) {
        QByteArray decoded;
        const std::optional<Failure> failure = undo(codings[i], data, maxBytes, &decoded);
        if (!failure) {
            result.problem = QStringLiteral("不支持的编码 ") + codings[i];
            return result;
        }
        if (*failure == Failure::Damaged) {
            result.problem = QStringLiteral("数据损坏");
            return result;
        }
        if (*failure == Failure::TooLarge) {
            result.problem = QStringLiteral("解压后超过 %1 MB").arg(maxBytes >> 20);
            return result;
        }
        data = std::move(decoded);
    }
    result.body = std::move(data);
    result.decoded = true;
    return result;
}
