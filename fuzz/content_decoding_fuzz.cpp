// Answer bodies come compressed from any server: whatever the bytes and the coding named,
// decoding ends within its size limit and either gives a body or keeps the one received;
// and what zlib compressed comes back unchanged.
#include "http/content_decoding.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr qsizetype kLimit = qsizetype(1) << 20;

// windowBits: 15 + 16 gzip, 15 zlib, -15 raw deflate.
QByteArray deflateWith(const QByteArray& data, int windowBits)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const codings[]
        = {"gzip", "deflate", "br", "gzip, br", "br, deflate", "x-gzip", "identity", "zz"};
    if (size == 0)
        return 0;
    const QString coding = QString::fromLatin1(codings[data[0] % 8]);
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const DecodedContent content = decodeContent(body, coding, kLimit);
    if (content.decoded && content.body.size() > kLimit)
        std::abort();
    if (!content.decoded && content.body != body)
        std::abort();
    if (content.decoded == !content.problem.isEmpty() && !body.isEmpty() && !content.codings.isEmpty())
        std::abort();

    for (const auto& [name, windowBits] :
         {std::pair {"gzip", 31}, std::pair {"deflate", 15}, std::pair {"deflate", -15}}) {
        const DecodedContent back = decodeContent(deflateWith(body, windowBits), QString::fromLatin1(name), kLimit);
        if (!back.decoded || back.body != body)
            std::abort();
    }
    return 0;
}
