// QqDecrypt reads cipher text from outside: any bytes with any key must decrypt to empty
// bytes or to a shorter plain text, and what QqEncrypt made must come back unchanged.
#include "convert/digest_helper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const DigestHelper digest;
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first byte chooses the key length (the key is cut or padded to 16 bytes).
    const int keyLength = size > 0 ? data[0] % 24 : 0;
    const QByteArray key = all.mid(1, keyLength);
    const QByteArray cipher = all.mid(1 + keyLength);

    const QByteArray plain = digest.QqDecrypt(cipher, key);
    if (!plain.isEmpty() && plain.size() > cipher.size() - 10)
        std::abort();
    if (digest.QqDecrypt(digest.QqEncrypt(cipher, key), key) != cipher)
        std::abort();
    return 0;
}
