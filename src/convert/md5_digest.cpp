#include "convert/md5_digest.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The sine-derived constants of RFC 1321, one per step.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr std::uint32_t rotate(std::uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

// One step of each round: a = b + ((a + f(b, c, d) + word + constant) <<< s). The word and
// the constant are added first: they do not wait for the step before, so the processor adds
// them while f is still waiting for b. G is written as two terms that are added (they never
// share a bit) for the same reason: the term without b starts early.
#define MD5_STEP(f, a, b, c, d, word, k, s) a = b + rotate(a + (word) + kSine[k] + f(b, c, d), s)
#define MD5_F(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define MD5_G(b, c, d) ((~(d) & (c)) + ((d) & (b)))
#define MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))

} // namespace

Md5Digest::Md5Digest()
    : m_state {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}
{
}

void Md5Digest::blocks(const std::uint8_t* data, std::size_t count)
{
    std::uint32_t a0 = m_state[0], b0 = m_state[1], c0 = m_state[2], d0 = m_state[3];
    for (; count > 0; --count, data += 64) {
        std::uint32_t x[16];
        std::memcpy(x, data, sizeof x);
        if constexpr (std::endian::native == std::endian::big) {
            for (std::uint32_t& w : x)
                w = __builtin_bswap32(w);
        }
        std::uint32_t a = a0, b = b0, c = c0, d = d0;

        MD5_STEP(MD5_F, a, b, c, d, x[0], 0, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 1, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 2, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 3, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 4, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 5, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 6, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 7, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 8, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 9, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 10, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 11, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 12, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 13, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 14, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 15, 22);

        MD5_STEP(MD5_G, a, b, c, d, x[1], 16, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[6], 17, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[11], 18, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[0], 19, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[5], 20, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[10], 21, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[15], 22, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[4], 23, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[9], 24, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[14], 25, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[3], 26, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[8], 27, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[13], 28, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[2], 29, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[7], 30, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[12], 31, 20);

        MD5_STEP(MD5_H, a, b, c, d, x[5], 32, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 33, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 34, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 35, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 36, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 37, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 38, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 39, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 40, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 41, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 42, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 43, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 44, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 45, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 46, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 47, 23);

        MD5_STEP(MD5_I, a, b, c, d, x[0], 48, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 49, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 50, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 51, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 52, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 53, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 54, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 55, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 56, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 57, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 58, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 59, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 60, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 61, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 62, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 63, 21);

        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    m_state = {a0, b0, c0, d0};
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

void Md5Digest::add(const void* data, std::size_t size)
{
    const auto* from = static_cast<const std::uint8_t*>(data);
    m_length += size;
    if (m_pendingSize > 0) {
        const std::size_t take = std::min(size, m_pending.size() - m_pendingSize);
        std::memcpy(m_pending.data() + m_pendingSize, from, take);
        m_pendingSize += take;
        from += take;
        size -= take;
        if (m_pendingSize < m_pending.size())
            return;
        blocks(m_pending.data(), 1);
        m_pendingSize = 0;
    }
    blocks(from, size / 64);
    from += size / 64 * 64;
    m_pendingSize = size % 64;
    std::memcpy(m_pending.data(), from, m_pendingSize);
}

Md5Digest::Digest Md5Digest::finish()
{
    // A one bit, zeros up to 56 bytes into a block, then the length in bits, little-endian.
    const std::uint64_t bits = m_length * 8;
    std::uint8_t tail[72] = {0x80};
    const std::size_t padding = (m_pendingSize < 56 ? 56 : 120) - m_pendingSize;
    for (int i = 0; i < 8; ++i)
        tail[padding + std::size_t(i)] = std::uint8_t(bits >> (8 * i));
    add(tail, padding + 8);

    Digest digest;
    for (std::size_t i = 0; i < 16; ++i)
        digest[i] = std::uint8_t(m_state[i / 4] >> (8 * (i % 4)));
    return digest;
}

Md5Digest::Digest Md5Digest::of(const void* data, std::size_t size)
{
    Md5Digest md5;
    md5.add(data, size);
    return md5.finish();
}
