#pragma once

// Digests and ciphers.
class DigestHelper
{
public:
    DigestHelper();
    ~DigestHelper();
    DigestHelper(const DigestHelper&) = delete;
    DigestHelper& operator=(const DigestHelper&) = delete;
};
