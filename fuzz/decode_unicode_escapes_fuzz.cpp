// DecodeUnicodeEscapes reads "\u" text pasted by the user: any text decodes, and what
// EscapeUnicode writes decodes back to the text (up to its first zero character).
#include "codec_fuzz_input.h"
#include "convert/text_codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TextCodec codec;
    const CodecFuzzInput input = codecFuzzInput(data, size);
    codec.DecodeUnicodeEscapes(input.text);

    QString text = input.text;
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0)
        text.truncate(zero);
    bool wellFormed = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            wellFormed = false;
    }
    QString escaped = text;
    codec.EscapeUnicode(escaped);
    if (wellFormed && codec.DecodeUnicodeEscapes(escaped) != text)
        std::abort();
    return 0;
}
