#pragma once

#include <cstddef>
#include <cstdint>

// The cipher module: TEA with 16 rounds, big-endian words, random padding and block
// feedback. It is linked into the program instead of being loaded as a library image, and
// keeps the module's two entry points, with sizes that hold any buffer.

// The longest plain text: its cipher length (up to 17 bytes more) must still be a size.
constexpr size_t kQqMaxPlainBytes = SIZE_MAX - 32;

// Encrypts length bytes of data with the 16-byte key into out, which must have room for
// length + 17 bytes; *outLength receives the cipher length. Returns 1, or 0 for a length
// beyond kQqMaxPlainBytes.
int qqencrypt(const unsigned char* data, size_t length, const unsigned char* key, unsigned char* out,
              size_t* outLength);

// Decrypts length bytes into out (room for length bytes). On entry *outLength is the most
// the caller accepts; on success it becomes the plain length and the result is 1. The
// result is 0 for a length that is not a multiple of 8 or below 16, or for a failed check.
int qqdecrypt(const unsigned char* data, size_t length, const unsigned char* key, unsigned char* out,
              size_t* outLength);
