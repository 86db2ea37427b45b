#include "convert/utf8_text.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The UTF-16 form of well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), into out, which has room for size characters; a byte-order mark at the start is
// skipped. How many characters, or -1 for bytes that are not well-formed.
long decodeUtf8(const unsigned char* in, std::size_t size, char16_t* out)
{
    const unsigned char* p = in;
    const unsigned char* const end = in + size;
    char16_t* const start = out;
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    while (p < end) {
        // Scripts are ASCII for the most part: sixteen or eight bytes at a time while they are.
#ifdef __SSE2__
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(bytes) != 0)
                break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            out += 16;
            p += 16;
        }
#endif
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
            for (int k = 0; k < 8; ++k)
                out[k] = p[k];
            out += 8;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned c = *p;
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++p;
            continue;
        }
        int length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
            least = 0x10000;
        } else {
            return -1;
        }
        if (end - p < length)
            return -1;
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return -1;
            code = (code << 6) | (p[k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return -1;
        if (code >= 0x10000) {
            *out++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(code);
        }
        p += length;
    }
    return long(out - start);
}

// UTF-16 text as UTF-8 into out, which has room for three bytes a character; a surrogate
// without its other half becomes "?", as in QString::toUtf8. The end of what was written.
char* encodeUtf8(std::u16string_view text, char* out)
{
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Layouts are ASCII for the most part: sixteen or eight characters at a time while
        // they are.
#ifdef __SSE2__
        while (n - i >= 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 8));
            const __m128i wide = _mm_and_si128(_mm_or_si128(low, high), _mm_set1_epi16(std::int16_t(0xFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
            out += 16;
            i += 16;
        }
#endif
        while (n - i >= 8) {
            std::uint64_t words[2];
            std::memcpy(words, text.data() + i, sizeof words);
            if ((words[0] | words[1]) & 0xFF80FF80FF80FF80ull)
                break;
            for (std::size_t k = 0; k < 8; ++k)
                out[k] = char(text[i + k]);
            out += 8;
            i += 8;
        }
        if (i == n)
            break;
        const std::uint32_t c = text[i];
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const std::uint32_t code = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
            *out++ = char(0xF0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3F));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
            *out++ = char(0x80 | (code & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            *out++ = '?';
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
