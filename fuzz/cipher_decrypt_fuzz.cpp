// The cipher bench's way back reads ciphertext and keys from outside: any input with any key,
// mode and padding gives bytes or a one-line reason, never a crash; and what a block cipher
// encrypted with a usable key comes back unchanged.
#include "convert/cipher_bench.h"
#include "convert/cipher_items.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const cipher::Result& r)
{
    if (r.ok() != r.error.isEmpty() || (!r.ok() && !r.bytes.isEmpty()) || r.error.contains('\n'))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const QByteArray all(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    // The first bytes choose the operation and its settings, the next ones cut key, IV and data.
    const int what = data[0] % 4;
    const int keyLength = data[1] % 40;
    const int ivLength = data[2] % 24;
    const QByteArray key = all.left(keyLength);
    const QByteArray iv = all.mid(keyLength, ivLength);
    const QByteArray text = all.mid(keyLength + ivLength);
    switch (what) {
    case 0: {
        const cipher::BlockSpec spec {cipher::Algorithm(data[0] / 4 % 4), cipher::Mode(data[0] / 16 % 6),
                                      cipher::Padding(data[1] / 40 % 5)};
        const cipher::Result plain = cipher::blockCipher(spec, key, iv, text, false);
        check(plain);
        const cipher::Result sealed = cipher::blockCipher(spec, key, iv, text, true);
        check(sealed);
        // Zero padding cannot tell its zeros from the text's, and no padding needs whole blocks.
        if (sealed.ok() && spec.padding != cipher::Padding::Zero) {
            const cipher::Result back = cipher::blockCipher(spec, key, iv, sealed.bytes, false);
            if (!back.ok() || back.bytes != text)
                std::abort();
        }
        break;
    }
    case 1:
        check(cipher::rsa({all.left(keyLength * 16), {}, {}}, cipher::RsaPadding(data[2] % 4), all.mid(keyLength * 16),
                          false));
        break;
    case 2:
        check(cipher::sm2(QString::fromLatin1(key.toHex()), text, false, data[2] & 1));
        break;
    default: {
        // The item layer: text in any form (hex, Base64, garbage) on the way back.
        cipher::Settings s;
        s.key = QString::fromLatin1(key.toHex());
        s.keyForm = cipher::Form::Hex;
        s.iv = QString::fromLatin1(iv.toHex());
        s.ivForm = cipher::Form::Hex;
        s.outForm = data[1] & 1 ? "hex" : "base64";
        const cipher::Outcome o
            = cipher::runItem(cipher::Item(data[2] % int(cipher::Item::Count)), true, s, QString::fromUtf8(text));
        if (o.done == !o.error.isEmpty())
            std::abort();
        break;
    }
    }
    return 0;
}
