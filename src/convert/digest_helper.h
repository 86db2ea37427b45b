#pragma once

#include <QByteArray>
#include <QString>

// Digests and ciphers: the MD family, SHA-1, CRC-32, RC4, XXTEA, the 16-round TEA cipher
// with random padding, RSA without padding and ECDH on secp192k1. Stateless; every call
// may run on any thread.
class DigestHelper {
public:
    // Hash algorithm ids as the program knows them (the Windows CALG_* values).
    static constexpr int kAlgMd2 = 0x8001;
    static constexpr int kAlgMd4 = 0x8002;
    static constexpr int kAlgMd5 = 0x8003;
    static constexpr int kAlgSha1 = 0x8004;

    DigestHelper();
    ~DigestHelper();
    DigestHelper(const DigestHelper&) = delete;
    DigestHelper& operator=(const DigestHelper&) = delete;

    // The most bytes XXTEA encrypts: the length word holds the length of their hex text in
    // 32 bits.
    static constexpr qint64 kXxteaMaxBytes = 0x7FFFFFFF;

    // XXTEA over the upper-case hex text of the data, keyed with the first 16 hex digits of
    // the key (its first eight bytes). The result holds the cipher words, length word included.
    // Data longer than kXxteaMaxBytes gives empty bytes, and refusal (when given) says why;
    // otherwise refusal is emptied.
    QByteArray XxteaEncrypt(const QByteArray& data, const QByteArray& key, QString* refusal = nullptr) const;
    // The inverse of XxteaEncrypt; empty bytes when the length word does not fit.
    QByteArray XxteaDecrypt(const QByteArray& data, const QByteArray& key) const;

    // SHA-1 of the text's GBK bytes, 40 lower-case hex digits.
    QString Sha1Hex(const QString& text) const;
    // 1 SHA-1 (of the data read as text), 2 MD2, 3 CRC-32, 4 MD4, anything else MD5.
    QString HashByKind(const QByteArray& data, int kind) const;
    // CRC-32 (zlib's) as "%X" writes it: no leading zeros; empty data gives the empty text.
    QString Crc32Hex(const QByteArray& data, bool lowerCase = false) const;
    // RC4 keyed with the GBK bytes of the key; an empty key leaves the state unshuffled.
    QByteArray Rc4(const QByteArray& data, const QString& key) const;

    // Upper-case hex digest of the algorithm id; the empty text for an unknown id or a
    // hash length too small for the digest.
    QString CryptoApiHashHex(const QByteArray& data, int algorithmId, int hashLength) const;
    // shortForm keeps the middle 16 digits (9 to 24); lowerCase turns the digits to lower case.
    QString Md5Hex(const QByteArray& data, bool shortForm = false, bool lowerCase = false) const;
    QByteArray Md5Bytes(const QByteArray& data) const;
    QString Md4Hex(const QByteArray& data, bool shortForm = false, bool lowerCase = false) const;
    QString Md2Hex(const QByteArray& data, bool shortForm = false, bool lowerCase = false) const;

    // The 16-round TEA cipher with random padding and block feedback. The key is cut or
    // padded with zero bytes to 16 bytes. Decryption gives empty bytes for an input that is
    // not a whole number of 8-byte blocks, shorter than 16 bytes, or fails the padding check.
    QByteArray QqEncrypt(const QByteArray& data, const QByteArray& key) const;
    QByteArray QqDecrypt(const QByteArray& data, const QByteArray& key) const;

    // Raw RSA (no padding) with the public exponent 65537. The data must be exactly as long
    // as the modulus and below it; anything else gives empty bytes.
    QByteArray RsaPublicEncrypt(const QByteArray& data, const QString& modulusHex,
                                const QString& privateExponentHex) const;
    QByteArray RsaPrivateDecrypt(const QByteArray& data, const QString& modulusHex,
                                 const QString& privateExponentHex) const;

    // Generates a fresh key pair on secp192k1, writes its compressed public key (25 bytes)
    // to ownPublicKey and the first 16 bytes of the shared x-coordinate with the peer to
    // sharedKey. Returns 16, or 0 when any step fails (sharedKey is then emptied).
    int EcdhSharedKey(const QByteArray& peerPublicKey, QByteArray& ownPublicKey, QByteArray& sharedKey) const;

private:
    QString cutDigest(const QString& digits, bool shortForm, bool lowerCase) const;
};
