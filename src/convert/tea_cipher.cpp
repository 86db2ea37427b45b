#include "convert/tea_cipher_p.h"

#include <QRandomGenerator>

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kRounds = 16;

uint32_t readBig(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void writeBig(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

struct Key {
    uint32_t a, b, c, d;
    explicit Key(const unsigned char* k)
        : a(readBig(k))
        , b(readBig(k + 4))
        , c(readBig(k + 8))
        , d(readBig(k + 12))
    {
    }
};

void encipher(const unsigned char* in, const Key& k, unsigned char* out)
{
    uint32_t y = readBig(in), z = readBig(in + 4), sum = 0;
    for (int i = 0; i < kRounds; ++i) {
        sum += kDelta;
        y += ((z << 4) + k.a) ^ (z + sum) ^ ((z >> 5) + k.b);
        z += ((y << 4) + k.c) ^ (y + sum) ^ ((y >> 5) + k.d);
    }
    writeBig(out, y);
    writeBig(out + 4, z);
}

void decipher(const unsigned char* in, const Key& k, unsigned char* out)
{
    uint32_t y = readBig(in), z = readBig(in + 4), sum = kDelta * kRounds;
    for (int i = 0; i < kRounds; ++i) {
        z -= ((y << 4) + k.c) ^ (y + sum) ^ ((y >> 5) + k.d);
        y -= ((z << 4) + k.a) ^ (z + sum) ^ ((z >> 5) + k.b);
        sum -= kDelta;
    }
    writeBig(out, y);
    writeBig(out + 4, z);
}

unsigned char randomByte()
{
    return static_cast<unsigned char>(QRandomGenerator::system()->bounded(256));
}

} // namespace

int qqencrypt(const unsigned char* data, size_t length, const unsigned char* key, unsigned char* out, size_t* outLength)
{
    if (length > kQqMaxPlainBytes)
        return 0;
    const size_t pad = (8 - (length + 10) % 8) % 8;
    const size_t total = length + pad + 10;

    // header | pad filler bytes | two random bytes | data | seven zero bytes
    unsigned char* plain = out; // built in place, then enciphered block by block
    size_t at = 0;
    plain[at++] = static_cast<unsigned char>((randomByte() & 0xF8) | pad);
    const unsigned char filler = randomByte();
    for (size_t i = 0; i < pad; ++i)
        plain[at++] = filler;
    plain[at++] = randomByte();
    plain[at++] = randomByte();
    if (length > 0)
        std::memmove(plain + at, data, length);
    at += length;
    std::memset(plain + at, 0, 7);

    const Key k(key);
    unsigned char prevCipher[8] = {}, prevX[8] = {};
    for (size_t off = 0; off < total; off += 8) {
        unsigned char x[8], c[8];
        for (int i = 0; i < 8; ++i)
            x[i] = plain[off + i] ^ prevCipher[i];
        encipher(x, k, c);
        for (int i = 0; i < 8; ++i)
            c[i] ^= prevX[i];
        std::memcpy(out + off, c, 8);
        std::memcpy(prevCipher, c, 8);
        std::memcpy(prevX, x, 8);
    }
    *outLength = total;
    return 1;
}

int qqdecrypt(const unsigned char* data, size_t length, const unsigned char* key, unsigned char* out, size_t* outLength)
{
    if (length < 16 || length % 8 != 0)
        return 0;
    const Key k(key);
    unsigned char prevCipher[8] = {}, prevX[8] = {};
    for (size_t off = 0; off < length; off += 8) {
        unsigned char c[8], x[8];
        for (int i = 0; i < 8; ++i)
            c[i] = data[off + i] ^ prevX[i];
        decipher(c, k, x);
        for (int i = 0; i < 8; ++i)
            out[off + i] = x[i] ^ prevCipher[i];
        std::memcpy(prevCipher, data + off, 8);
        std::memcpy(prevX, x, 8);
    }
    const size_t pad = out[0] & 7;
    // length is at least 16, so this never wraps.
    const size_t plainLength = length - pad - 10;
    if (plainLength > *outLength)
        return 0;
    const size_t start = 1 + pad + 2;
    for (int i = 0; i < 7; ++i) {
        if (out[start + plainLength + i] != 0)
            return 0;
    }
    std::memmove(out, out + start, plainLength);
    *outLength = plainLength;
    return 1;
}
