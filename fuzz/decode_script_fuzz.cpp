// DecodeScript reads encoded scripts from outside: any text, whole or broken blocks, decodes
// without reading past the end, and what EncodeScript writes decodes back to the script.
#include "codec_fuzz_input.h"
#include "convert/text_codec.h"

#include <QRegularExpression>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TextCodec codec;
    const CodecFuzzInput input = codecFuzzInput(data, size);
    codec.DecodeScript(input.text);
    codec.DecodeScript(QStringLiteral("#@~^") + input.text);

    // Plain text that looks like a block or a language name changes when decoded, by design.
    static const QRegularExpression languageName(QStringLiteral("(JScript|VBscript).encode"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const bool plainLooksEncoded = input.text.contains(QLatin1String("#@~^")) || input.text.contains(languageName);
    if (!plainLooksEncoded && codec.DecodeScript(codec.EncodeScript(input.text)) != input.text)
        std::abort();
    return 0;
}
