#include "convert/base64_bytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Eight bytes as one number whose highest byte is the first.
std::uint64_t loadBigEndian(const std::uint8_t* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// Every 12-bit value's two characters, as they lie in memory: one table look-up writes two
// characters.
template <typename Char> struct PairTable {
    std::array<std::array<Char, 2>, 4096> pairs;
    PairTable()
    {
        for (std::size_t i = 0; i < pairs.size(); ++i)
            pairs[i] = {Char(kAlphabet[i >> 6]), Char(kAlphabet[i & 63])};
    }
};

template <typename Char> Char* encode(const std::uint8_t* from, std::size_t size, Char* to)
{
    static const PairTable<Char> table;
    const auto put = [&](std::uint64_t twelveBits) {
        std::memcpy(to, &table.pairs[twelveBits & 0xFFF], 2 * sizeof(Char));
        to += 2;
    };
    // Six bytes (two groups) a turn, read as one eight-byte word.
    const std::uint8_t* const end = from + size;
    for (; end - from >= 8; from += 6) {
        const std::uint64_t word = loadBigEndian(from);
        put(word >> 52);
        put(word >> 40);
        put(word >> 28);
        put(word >> 16);
    }
    for (; end - from >= 3; from += 3) {
        const std::uint32_t group = (std::uint32_t(from[0]) << 16) | (std::uint32_t(from[1]) << 8) | from[2];
        put(group >> 12);
        put(group);
    }
    const std::size_t rest = std::size_t(end - from);
    if (rest > 0) {
        const std::uint32_t group = (std::uint32_t(from[0]) << 16) | (rest == 2 ? std::uint32_t(from[1]) << 8 : 0);
        to[0] = Char(kAlphabet[group >> 18]);
        to[1] = Char(kAlphabet[(group >> 12) & 63]);
        to[2] = rest == 2 ? Char(kAlphabet[(group >> 6) & 63]) : Char('=');
        to[3] = Char('=');
        to += 4;
    }
    return to;
}

// For each position in a group, every byte's value already shifted into place; a byte
// outside the alphabet sets the top byte, so one test checks a whole group.
constexpr std::uint32_t kInvalid = 0xFF000000u;

struct DecodeTables {
    std::array<std::array<std::uint32_t, 256>, 4> shifted;
    std::array<int, 256> index; // -1 outside the alphabet
    DecodeTables()
    {
        index.fill(-1);
        for (auto& table : shifted)
            table.fill(kInvalid);
        for (int i = 0; i < 64; ++i) {
            const auto c = std::uint8_t(kAlphabet[i]);
            index[c] = i;
            for (int p = 0; p < 4; ++p)
                shifted[std::size_t(p)][c] = std::uint32_t(i) << (18 - 6 * p);
        }
    }
    std::uint32_t group(const std::uint8_t* c) const
    {
        return shifted[0][c[0]] | shifted[1][c[1]] | shifted[2][c[2]] | shifted[3][c[3]];
    }
};

} // namespace

char* base64Encode(const std::uint8_t* data, std::size_t size, char* out)
{
    return encode(data, size, out);
}

char16_t* base64Encode(const std::uint8_t* data, std::size_t size, char16_t* out)
{
    return encode(data, size, out);
}

std::size_t base64Decode(const char* text, std::size_t size, char* out)
{
    static const DecodeTables tables;
    const auto* from = reinterpret_cast<const std::uint8_t*>(text);
    const std::size_t groups = (size + 3) / 4;
    const std::size_t wholeGroups = size / 4;
    char* to = out;
    int values[4] = {0, 0, 0, 0};
    int stoppedAt = 0;
    // Whole groups of four valid characters, the bulk of any real input, decode with one test
    // for all four, two groups a turn while a third follows (its room takes the eight-byte
    // store). Any other group goes through the careful path, which needs the values of the
    // group before it.
    bool valuesStale = false;
    std::size_t g = 0;
    while (g < groups) {
        if (g + 2 < wholeGroups) {
            const std::uint32_t first = tables.group(from + g * 4);
            const std::uint32_t second = tables.group(from + g * 4 + 4);
            if (((first | second) & kInvalid) == 0) {
                std::uint64_t bytes = (std::uint64_t(first) << 40) | (std::uint64_t(second) << 16);
                if constexpr (std::endian::native == std::endian::little)
                    bytes = __builtin_bswap64(bytes);
                std::memcpy(to, &bytes, sizeof bytes);
                to += 6;
                g += 2;
                valuesStale = true;
                stoppedAt = 0;
                continue;
            }
        }
        if (g < wholeGroups) {
            const std::uint32_t bits = tables.group(from + g * 4);
            if ((bits & kInvalid) == 0) {
                to[0] = char(bits >> 16);
                to[1] = char(bits >> 8);
                to[2] = char(bits);
                to += 3;
                ++g;
                valuesStale = true;
                stoppedAt = 0;
                continue;
            }
        }
        if (valuesStale && g > 0) {
            for (std::size_t p = 0; p < 4; ++p)
                values[p] = tables.index[from[(g - 1) * 4 + p]];
            valuesStale = false;
        }
        stoppedAt = 0;
        for (std::size_t p = 0; p < 4; ++p) {
            const std::size_t i = g * 4 + p;
            if (i >= size) {
                values[p] = 0;
                continue;
            }
            const std::uint8_t c = from[i];
            if (tables.index[c] < 0) {
                // An invalid character ends the group; later positions keep the previous group's values.
                values[p] = c;
                stoppedAt = int(p) + 1;
                break;
            }
            values[p] = tables.index[c];
        }
        *to++ = char((values[0] << 2) | (values[1] >> 4));
        *to++ = char((values[1] << 4) | (values[2] >> 2));
        *to++ = char((values[2] << 6) | values[3]);
        ++g;
    }
    if (groups == 0)
        return 0;

    std::size_t drop = 0;
    if (stoppedAt > 0) {
        drop = std::size_t(std::min(3, 5 - stoppedAt));
    } else {
        // A last group without "=" carries only the whole bytes of its characters.
        const std::size_t carried = size - (groups - 1) * 4;
        drop = 3 - carried * 6 / 8;
    }
    return std::size_t(to - out) - drop;
}
