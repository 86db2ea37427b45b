#pragma once

#include <cstddef>
#include <string_view>

// UTF-8 to UTF-16 and back without Qt, for lanzhou-cli's fast modules, which must not load
// it. Decoding is strict: bytes that are not well-formed UTF-8, which QStringDecoder would
// replace, are refused, so that text decoded here is the text Qt gives.

// The UTF-16 form of well-formed UTF-8 into out, which has room for size characters; a
// byte-order mark at the start is skipped. How many characters, or -1 when the bytes are not
// well-formed (an overlong form, a surrogate, a code point past U+10FFFF, a stray or
// missing continuation byte).
long decodeUtf8(const unsigned char* in, std::size_t size, char16_t* out);

// UTF-16 text as UTF-8 into out, which has room for three bytes a character; a surrogate
// without its other half becomes "?", as in QString::toUtf8. The end of what was written.
char* encodeUtf8(std::u16string_view text, char* out);
