#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321) over bytes fed in any number of pieces. It uses no Qt type, so that
// lanzhou-cli's byte path can digest a file without loading Qt; DigestHelper digests with the
// same code. Any thread may use its own instance.
class Md5Digest {
public:
    using Digest = std::array<std::uint8_t, 16>;

    Md5Digest();
    void add(const void* data, std::size_t size);
    // The digest of everything added; the object is spent afterwards.
    Digest finish();

    static Digest of(const void* data, std::size_t size);

private:
    void blocks(const std::uint8_t* data, std::size_t count);

    std::array<std::uint32_t, 4> m_state;
    std::uint64_t m_length = 0; // bytes added
    std::array<std::uint8_t, 64> m_pending {};
    std::size_t m_pendingSize = 0;
};
