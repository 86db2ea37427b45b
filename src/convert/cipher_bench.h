#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The cipher bench of the conversions page, on bytes: SHA-2, SHA3-256 and SM3 digests, HMAC,
// AES, DES, 3DES and SM4 in their modes and paddings, RSA and SM2. Everything is OpenSSL's
// (EVP); only the paddings OpenSSL does not offer (zero, ISO 10126, ANSI X9.23) and the
// re-ordering of SM2's ciphertext are done here.
//
// Every function returns bytes or a one-line reason, never throws, and keeps no state: any
// thread may call any of them, several at once. Single DES needs OpenSSL's legacy provider;
// the first call that needs a cipher loads it (once, thread-safely) beside the default one.
namespace cipher {

struct Result {
    QByteArray bytes;
    QString error; // empty when the operation worked
    bool usage = false; // with an error: the arguments cannot work (a key of the wrong length,
                        // an unknown mode), rather than the data failing (a bad padding)
    bool ok() const { return error.isEmpty(); }
};

Result fail(const QString& reason, bool usage = false);

// ---- digests and HMAC --------------------------------------------------------------------

enum class Digest { Md5, Sha1, Sha224, Sha256, Sha384, Sha512, Sha3_256, Sm3 };

// "md5", "sha1", "sha224", "sha256", "sha384", "sha512", "sha3-256", "sm3" (any case, "-"
// optional in "sha-256"); false for anything else.
bool digestByName(const QString& name, Digest* digest);
QString digestTitle(Digest digest); // "SHA-256", "SM3", ...

Result digest(Digest kind, const QByteArray& data);
Result hmac(Digest kind, const QByteArray& key, const QByteArray& data);

// ---- block ciphers -----------------------------------------------------------------------

enum class Algorithm { Aes, Des, TripleDes, Sm4 };
enum class Mode { Ecb, Cbc, Cfb, Ofb, Ctr, Gcm };
enum class Padding { Pkcs7, Zero, Iso10126, AnsiX923, None };

struct BlockSpec {
    Algorithm algorithm = Algorithm::Aes;
    Mode mode = Mode::Cbc;
    Padding padding = Padding::Pkcs7;
};

bool algorithmByName(const QString& name, Algorithm* algorithm); // aes des 3des (desede, tripledes) sm4
bool modeByName(const QString& name, Mode* mode); // ecb cbc cfb ofb ctr gcm
// pkcs7 pkcs5 zero iso10126 x923 (ansix923) none (nopadding), with or without "Padding".
bool paddingByName(const QString& name, Padding* padding);
// A Java-style transformation, "AES/CBC/PKCS5Padding", "DESede/ECB/PKCS5Padding",
// "SM4/CBC/PKCS7Padding"; the algorithm alone ("AES") means ECB with PKCS#7, as in Java.
bool parseTransformation(const QString& text, BlockSpec* spec, QString* error);

int blockSize(Algorithm algorithm);
// "AES-128-CBC", "DES-ECB", "3DES-CBC", "SM4-CTR": what the status line calls the cipher
// (keyLength picks AES's size).
QString cipherTitle(const BlockSpec& spec, int keyLength);
QString paddingTitle(Padding padding); // "PKCS#7", "零", "ISO 10126", "ANSI X9.23", "无"

// Encrypts or decrypts. Keys: AES 16, 24 or 32 bytes; DES 8; 3DES 16 or 24; SM4 16. The IV
// is a block long (ECB takes none; GCM takes 12 bytes or more, and its 16-byte tag is
// appended to the ciphertext and checked on the way back). Paddings apply to every mode but
// GCM; with none, ECB and CBC refuse data that is not a whole number of blocks.
Result blockCipher(const BlockSpec& spec, const QByteArray& key, const QByteArray& iv, const QByteArray& data,
                   bool encrypt);
// Encryption as blockCipher does it, the ciphertext handed to write piece by piece (a large
// text is never held twice); the key, IV and length are checked before anything is written.
Result blockEncrypt(const BlockSpec& spec, const QByteArray& key, const QByteArray& iv, QByteArrayView data,
                    const std::function<void(QByteArrayView)>& write);

// ---- RSA ---------------------------------------------------------------------------------

enum class RsaPadding { Pkcs1, Oaep, OaepSha256, None };
bool rsaPaddingByName(const QString& name, RsaPadding* padding); // pkcs1 oaep oaep-sha256 none
QString rsaPaddingTitle(RsaPadding padding);

// The key: PEM text, DER bytes, or the Base64 of DER as sites embed it (public: SPKI or
// PKCS#1; private: PKCS#8 or PKCS#1). Or modulus and exponent in hex (public key only).
// OAEP with SHA-256 uses SHA-256 for MGF1 as well (OpenSSL's and Node's default).
// Without padding, data shorter than the modulus is zero-filled in front on the way in, and
// the leading zero bytes are dropped on the way out.
struct RsaKey {
    QByteArray key; // PEM, DER or Base64 of DER
    QString modulusHex; // used when key is empty
    QString exponentHex;
};

Result rsa(const RsaKey& key, RsaPadding padding, const QByteArray& data, bool encrypt);

// ---- SM2 ---------------------------------------------------------------------------------

// Encrypts with the public key (hex: 64 bytes, or 65 with the leading 04) or decrypts with the
// private key (hex: 32 bytes), SM3 inside. The ciphertext is C1 (x and y, 64 bytes, without
// the 04) then C3 (32) then C2, or C1 C2 C3 when c1c2c3 is set: the form of the widely used
// JavaScript SM2 library. A ciphertext with the leading 04 is read as well.
Result sm2(const QString& keyHex, const QByteArray& data, bool encrypt, bool c1c2c3);

} // namespace cipher
