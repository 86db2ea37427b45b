#pragma once

#include <cstddef>
#include <cstdint>

// Base64 over plain byte buffers, with no Qt type, so that lanzhou-cli's byte path can run it
// without loading Qt. TextCodec's Base64Encode and Base64Decode are these functions applied to
// a QByteArray and a QString, so both give the same results by construction.

// The characters that base64Encode writes for size bytes.
constexpr std::size_t base64EncodedSize(std::size_t size)
{
    return (size + 2) / 3 * 4;
}

// Writes base64EncodedSize(size) characters of the standard alphabet, "=" padded, without
// line breaks, and returns the end of what it wrote.
char* base64Encode(const std::uint8_t* data, std::size_t size, char* out);
char16_t* base64Encode(const std::uint8_t* data, std::size_t size, char16_t* out);

// The room base64Decode needs for size characters.
constexpr std::size_t base64DecodeRoom(std::size_t size)
{
    return (size + 3) / 4 * 3;
}

// Decodes characters that hold no spaces and no CR LF pairs (TextCodec::Base64Decode takes
// those out first) by the program's rules: groups of four; a character outside the alphabet,
// "=" included, ends its group, takes its own byte value there and leaves the later positions
// with the previous group's values; the last group gives only the bytes it carries. Writes
// into out (base64DecodeRoom(size) bytes) and returns how many bytes the result has.
std::size_t base64Decode(const char* text, std::size_t size, char* out);
