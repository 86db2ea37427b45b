#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether every byte is below 0x80, looking at eight bytes at a time: plain ASCII is its own
// GBK form, so large ASCII inputs skip the code-page tables. Inline and without Qt types, so
// that lanzhou-cli's byte path, which does not load Qt, runs the same test as the codecs
// (byte_scan.h gives it for QByteArrayView).
inline bool isAsciiBytes(const char* data, std::size_t size)
{
    const char* p = data;
    const char* const end = p + size;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof(word));
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

// The digits every hex form here is written with: upper case.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit (0-9, A-F, a-f); -1 for any other character. Every reading
// of hex digits (escapes, hex text, byte lists) goes through it.
constexpr int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}
