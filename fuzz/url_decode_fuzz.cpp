// UrlDecode reads escapes typed or pasted by the user: both modes must take any text, and
// the script mode must give back exactly what EncodeUriComponent made of valid text.
#include "codec_fuzz_input.h"
#include "convert/text_codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TextCodec codec;
    const CodecFuzzInput input = codecFuzzInput(data, size);
    const QString decoded = codec.UrlDecode(input.text, input.flag);
    if (!input.flag && decoded.size() > input.text.size())
        std::abort();

    const QString escaped = codec.EncodeUriComponent(input.text);
    if (!escaped.isEmpty() && codec.UrlDecode(escaped, true) != input.text)
        std::abort();
    const QString bytewise = codec.UrlEncode(input.text);
    if (!input.text.contains(QLatin1Char('%')) && codec.UrlDecode(bytewise) != AnsiText(AnsiBytes(input.text)))
        std::abort();
    return 0;
}
