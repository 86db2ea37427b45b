// Base64Decode reads text from outside: any text decodes to at most three bytes per four
// characters, and whatever Base64Encode writes decodes back unchanged.
#include "codec_fuzz_input.h"
#include "convert/text_codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TextCodec codec;
    const CodecFuzzInput input = codecFuzzInput(data, size);
    const QByteArray decoded = codec.Base64Decode(input.text);
    if (decoded.size() > (AnsiBytes(input.text).size() + 3) / 4 * 3)
        std::abort();
    if (codec.Base64Decode(codec.Base64Encode(input.bytes)) != input.bytes)
        std::abort();
    return 0;
}
