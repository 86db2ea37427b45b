#include "convert/digest_helper.h"

#include "convert/ansi.h"
#include "convert/byte_hex_helper.h"
#include "convert/md2_p.h"
#include "convert/md5_digest.h"
#include "convert/tea_cipher_p.h"

#include <QCryptographicHash>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// ---- XXTEA (the corrected Block TEA) over 32-bit little-endian words ----

constexpr uint32_t kXxteaDelta = 0x9E3779B9;

std::vector<uint32_t> packWords(const QByteArray& bytes)
{
    std::vector<uint32_t> words(size_t((bytes.size() + 3) / 4), 0);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        words[size_t(i / 4)] |= uint32_t(uint8_t(bytes[i])) << (8 * (i % 4));
    return words;
}

QByteArray unpackWords(const std::vector<uint32_t>& words)
{
    QByteArray bytes(qsizetype(words.size() * 4), Qt::Uninitialized);
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b)
            bytes[qsizetype(i * 4) + b] = char(words[i] >> (8 * b));
    }
    return bytes;
}

// Only the first four key words take part; missing ones count as zero.
std::array<uint32_t, 4> xxteaKey(const QByteArray& keyText)
{
    std::array<uint32_t, 4> key {};
    const std::vector<uint32_t> words = packWords(keyText.left(16));
    for (size_t i = 0; i < words.size(); ++i)
        key[i] = words[i];
    return key;
}

uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const std::array<uint32_t, 4>& k)
{
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void xxteaEncryptWords(std::vector<uint32_t>& v, const std::array<uint32_t, 4>& k)
{
    const size_t n = v.size();
    uint32_t rounds = 6 + uint32_t(52 / n), sum = 0, z = v[n - 1], y;
    while (rounds-- > 0) {
        sum += kXxteaDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += mx(sum, y, z, p, e, k);
        }
        y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, k);
    }
}

void xxteaDecryptWords(std::vector<uint32_t>& v, const std::array<uint32_t, 4>& k)
{
    const size_t n = v.size();
    uint32_t rounds = 6 + uint32_t(52 / n), sum = rounds * kXxteaDelta, y = v[0], z;
    while (rounds-- > 0) {
        const uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        for (; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, k);
        }
        z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, k);
        sum -= kXxteaDelta;
    }
}

// ---- OpenSSL helpers ----

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const { BN_free(p); }
};
struct ParamBldFree {
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using Bignum = std::unique_ptr<BIGNUM, BnFree>;

Bignum hexToBignum(const QString& hex)
{
    BIGNUM* bn = nullptr;
    const QByteArray digits = hex.trimmed().toLatin1();
    if (BN_hex2bn(&bn, digits.constData()) == 0)
        return nullptr;
    return Bignum(bn);
}

// An RSA key from the modulus, the public exponent 65537 and, when it reads, the private exponent.
Pkey rsaKey(const QString& modulusHex, const QString& privateExponentHex)
{
    Bignum n = hexToBignum(modulusHex);
    Bignum d = hexToBignum(privateExponentHex);
    Bignum e(BN_new());
    if (!n || !e || !BN_set_word(e.get(), 65537))
        return nullptr;
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> build(OSSL_PARAM_BLD_new());
    if (!build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get())
        || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get())
        || (d && !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_D, d.get())))
        return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0
        || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) <= 0)
        return nullptr;
    return Pkey(key);
}

QByteArray rsaRaw(const QByteArray& data, const QString& modulusHex, const QString& privateExponentHex, bool encrypt)
{
    if (data.isEmpty())
        return {};
    Pkey key = rsaKey(modulusHex, privateExponentHex);
    if (!key || data.size() != EVP_PKEY_get_size(key.get()))
        return {};
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx)
        return {};
    const int init = encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
    if (init <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0)
        return {};
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    size_t outLength = size_t(data.size());
    QByteArray out(data.size(), '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    const int done = encrypt ? EVP_PKEY_encrypt(ctx.get(), outBytes, &outLength, in, size_t(data.size()))
                             : EVP_PKEY_decrypt(ctx.get(), outBytes, &outLength, in, size_t(data.size()));
    if (done <= 0)
        return {};
    // A raw block is always key-size bytes; the result keeps its leading zero bytes.
    return out.left(qsizetype(outLength)).rightJustified(data.size(), '\0');
}

constexpr char kEcdhCurve[] = "secp192k1";

Pkey ecPublicKey(const QByteArray& point)
{
    if (point.isEmpty())
        return nullptr;
    char curve[sizeof kEcdhCurve];
    std::copy(std::begin(kEcdhCurve), std::end(kEcdhCurve), curve);
    QByteArray octets = point;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, curve, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, octets.data(), size_t(octets.size())),
        OSSL_PARAM_construct_end(),
    };
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0
        || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) <= 0)
        return nullptr;
    return Pkey(key);
}

// ---- CRC-32 ----

std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

QByteArray qqCall(const QByteArray& data, const QByteArray& key, bool encrypt)
{
    // The cipher reads exactly 16 key bytes: a shorter key is padded with zero bytes, a longer one cut.
    QByteArray key16 = key.left(16);
    key16.append(16 - key16.size(), '\0');
    // Room for the padding the cipher adds: at most 17 bytes.
    constexpr qsizetype kRoom = 24;
    if (data.size() > std::numeric_limits<qsizetype>::max() - kRoom - 64)
        return {};
    QByteArray out(data.size() + kRoom, '\0');
    size_t length = size_t(out.size());
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    const auto* k = reinterpret_cast<const unsigned char*>(key16.constData());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const size_t size = size_t(data.size());
    const int ok = encrypt ? qqencrypt(in, size, k, o, &length) : qqdecrypt(in, size, k, o, &length);
    if (ok != 1)
        return {};
    out.truncate(qsizetype(length));
    return out;
}

} // namespace

DigestHelper::DigestHelper() = default;
DigestHelper::~DigestHelper() = default;

QByteArray DigestHelper::XxteaEncrypt(const QByteArray& data, const QByteArray& key, QString* refusal) const
{
    if (refusal)
        refusal->clear();
    if (data.isEmpty())
        return {};
    if (data.size() > kXxteaMaxBytes) {
        if (refusal)
            *refusal = QStringLiteral("XXTEA 最多只能加密 %1 字节（其长度字只有 32 位），数据有 %2 字节")
                           .arg(kXxteaMaxBytes)
                           .arg(data.size());
        return {};
    }
    const ByteHexHelper hex;
    const QByteArray text = hex.BytesToHex(data).toLatin1();
    std::vector<uint32_t> words = packWords(text);
    words.push_back(uint32_t(text.size()));
    xxteaEncryptWords(words, xxteaKey(hex.BytesToHex(key).toLatin1()));
    return unpackWords(words);
}

QByteArray DigestHelper::XxteaDecrypt(const QByteArray& data, const QByteArray& key) const
{
    std::vector<uint32_t> words = packWords(data);
    // One word has no room for the length word: the script path gives nothing then.
    if (words.size() < 2)
        return {};
    const ByteHexHelper hex;
    xxteaDecryptWords(words, xxteaKey(hex.BytesToHex(key).toLatin1()));
    const qint64 count = words.back();
    const qint64 room = qint64(4 * (words.size() - 1));
    if (count < room - 3 || count > room)
        return {};
    words.pop_back();
    const QByteArray text = unpackWords(words).left(qsizetype(count));
    return hex.HexToBytes(QString::fromUtf8(text));
}

QString DigestHelper::Sha1Hex(const QString& text) const
{
    return QString::fromLatin1(QCryptographicHash::hash(AnsiBytes(text), QCryptographicHash::Sha1).toHex());
}

QString DigestHelper::HashByKind(const QByteArray& data, int kind) const
{
    switch (kind) {
    case 1:
        return Sha1Hex(AnsiText(data));
    case 2:
        return Md2Hex(data);
    case 3:
        return Crc32Hex(data);
    case 4:
        return Md4Hex(data);
    default:
        return Md5Hex(data);
    }
}

QString DigestHelper::Crc32Hex(const QByteArray& data, bool lowerCase) const
{
    if (data.isEmpty())
        return {};
    static const std::array<uint32_t, 256> table = makeCrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = (crc >> 8) ^ table[(crc ^ uint8_t(byte)) & 0xFF];
    const QString digits = QString::number(~crc, 16);
    return lowerCase ? digits : digits.toUpper();
}

QByteArray DigestHelper::Rc4(const QByteArray& data, const QString& key) const
{
    if (data.isEmpty())
        return {};
    std::array<uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[size_t(i)] = uint8_t(i);
    const QByteArray keyBytes = AnsiBytes(key);
    if (!keyBytes.isEmpty()) {
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = uint8_t(j + s[size_t(i)] + uint8_t(keyBytes[i % keyBytes.size()]));
            std::swap(s[size_t(i)], s[j]);
        }
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    uint8_t i = 0, j = 0;
    for (qsizetype n = 0; n < data.size(); ++n) {
        i = uint8_t(i + 1);
        j = uint8_t(j + s[i]);
        std::swap(s[i], s[j]);
        out[n] = char(uint8_t(data[n]) ^ s[uint8_t(s[i] + s[j])]);
    }
    return out;
}

QString DigestHelper::CryptoApiHashHex(const QByteArray& data, int algorithmId, int hashLength) const
{
    QByteArray digest;
    switch (algorithmId) {
    case kAlgMd2:
        digest = md2Digest(data);
        break;
    case kAlgMd4:
        digest = QCryptographicHash::hash(data, QCryptographicHash::Md4);
        break;
    case kAlgMd5:
        digest = Md5Bytes(data);
        break;
    case kAlgSha1:
        digest = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
        break;
    default:
        return {};
    }
    // Reading the hash value into a buffer smaller than the digest fails.
    if (hashLength < digest.size())
        return {};
    return QString::fromLatin1(digest.toHex().toUpper());
}

QString DigestHelper::cutDigest(const QString& digits, bool shortForm, bool lowerCase) const
{
    if (digits.isEmpty())
        return digits;
    const QString cut = shortForm ? digits.mid(8, 16) : digits;
    return lowerCase ? cut.toLower() : cut;
}

QString DigestHelper::Md5Hex(const QByteArray& data, bool shortForm, bool lowerCase) const
{
    return cutDigest(CryptoApiHashHex(data, kAlgMd5, 16), shortForm, lowerCase);
}

QByteArray DigestHelper::Md5Bytes(const QByteArray& data) const
{
    const Md5Digest::Digest digest = Md5Digest::of(data.constData(), std::size_t(data.size()));
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()));
}

QString DigestHelper::Md4Hex(const QByteArray& data, bool shortForm, bool lowerCase) const
{
    return cutDigest(CryptoApiHashHex(data, kAlgMd4, 16), shortForm, lowerCase);
}

QString DigestHelper::Md2Hex(const QByteArray& data, bool shortForm, bool lowerCase) const
{
    return cutDigest(CryptoApiHashHex(data, kAlgMd2, 16), shortForm, lowerCase);
}

QByteArray DigestHelper::QqEncrypt(const QByteArray& data, const QByteArray& key) const
{
    return qqCall(data, key, true);
}

QByteArray DigestHelper::QqDecrypt(const QByteArray& data, const QByteArray& key) const
{
    return qqCall(data, key, false);
}

QByteArray DigestHelper::RsaPublicEncrypt(const QByteArray& data, const QString& modulusHex,
                                          const QString& privateExponentHex) const
{
    return rsaRaw(data, modulusHex, privateExponentHex, true);
}

QByteArray DigestHelper::RsaPrivateDecrypt(const QByteArray& data, const QString& modulusHex,
                                           const QString& privateExponentHex) const
{
    return rsaRaw(data, modulusHex, privateExponentHex, false);
}

int DigestHelper::EcdhSharedKey(const QByteArray& peerPublicKey, QByteArray& ownPublicKey, QByteArray& sharedKey) const
{
    sharedKey.clear();
    Pkey own(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", kEcdhCurve));
    if (!own)
        return 0;
    unsigned char* encoded = nullptr;
    const size_t encodedLength = EVP_PKEY_get1_encoded_public_key(own.get(), &encoded);
    if (encodedLength == 0)
        return 0;
    QByteArray point(reinterpret_cast<const char*>(encoded), qsizetype(encodedLength));
    OPENSSL_free(encoded);
    // The library writes the point uncompressed (04 X Y); the compressed form is 02 or 03
    // (the parity of Y) followed by X.
    if (point.size() % 2 == 1 && point[0] == '\x04') {
        const qsizetype half = point.size() / 2;
        const bool odd = (uint8_t(point.back()) & 1) != 0;
        point = (odd ? '\x03' : '\x02') + point.mid(1, half);
    }
    ownPublicKey = point;

    Pkey peer = ecPublicKey(peerPublicKey);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    if (!peer || !ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0)
        return 0;
    size_t secretLength = 0;
    if (EVP_PKEY_derive(ctx.get(), nullptr, &secretLength) <= 0 || secretLength < 16)
        return 0;
    QByteArray secret(qsizetype(secretLength), '\0');
    if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &secretLength) <= 0)
        return 0;
    // Without a key-derivation function the shared key is the start of the x-coordinate.
    sharedKey = secret.left(16);
    return int(sharedKey.size());
}
