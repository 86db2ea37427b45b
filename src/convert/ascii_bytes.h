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
