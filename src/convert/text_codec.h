#pragma once

// Conversions between text, charsets and the common text encodings.
class TextCodec
{
public:
    TextCodec();
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;
};
