// ParseRadix reads digits from outside in any radix: no overflow, no crash, and a text of
// plain decimal digits short enough for double precision reads as its value.
#include "codec_fuzz_input.h"
#include "convert/text_codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TextCodec codec;
    const CodecFuzzInput input = codecFuzzInput(data, size);
    const int radix = size > 1 ? int(data[1]) - 64 : 16;
    codec.ParseRadix(input.text, radix);
    codec.ParseRadix(input.text);

    const QString digits = input.text.left(15);
    bool plain = !digits.isEmpty();
    for (const QChar c : digits)
        plain = plain && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (plain && codec.ParseRadix(digits, 10) != digits.toLongLong())
        std::abort();
    return 0;
}
