#include "convert/cipher_bench.h"

#include <QRegularExpression>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace cipher {

namespace {

template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using CipherCtx = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using CipherAlg = Owned<EVP_CIPHER, EVP_CIPHER_free>;
using MdAlg = Owned<EVP_MD, EVP_MD_free>;
using PKey = Owned<EVP_PKEY, EVP_PKEY_free>;
using PKeyCtx = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using Bn = Owned<BIGNUM, BN_free>;
using ParamBld = Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using Params = Owned<OSSL_PARAM, OSSL_PARAM_free>;
using DecoderCtx = Owned<OSSL_DECODER_CTX, OSSL_DECODER_CTX_free>;
using EcGroup = Owned<EC_GROUP, EC_GROUP_free>;
using EcPoint = Owned<EC_POINT, EC_POINT_free>;

// Single DES lives in the legacy provider. Loading one provider by hand stops OpenSSL from
// loading the default one by itself, so both are loaded, once, for the whole process. Their
// handles are kept: a provider nothing points to would be a leak to the leak checker.
void loadProviders()
{
    static std::once_flag once;
    [[maybe_unused]] static OSSL_PROVIDER* providers[2] = {};
    std::call_once(once, [] {
        providers[0] = OSSL_PROVIDER_load(nullptr, "default");
        providers[1] = OSSL_PROVIDER_load(nullptr, "legacy");
    });
}

// OpenSSL's queue of errors is per thread; a failure here must not leave it to the next caller.
Result failClear(const QString& reason, bool usage = false)
{
    ERR_clear_error();
    return fail(reason, usage);
}

QString canonical(const QString& name)
{
    QString n = name.trimmed().toLower();
    n.remove('_');
    n.remove(' ');
    return n;
}

const char* digestFetchName(Digest kind)
{
    switch (kind) {
    case Digest::Md5:
        return "MD5";
    case Digest::Sha1:
        return "SHA1";
    case Digest::Sha224:
        return "SHA2-224";
    case Digest::Sha256:
        return "SHA2-256";
    case Digest::Sha384:
        return "SHA2-384";
    case Digest::Sha512:
        return "SHA2-512";
    case Digest::Sha3_256:
        return "SHA3-256";
    case Digest::Sm3:
        return "SM3";
    }
    return "SHA2-256";
}

MdAlg fetchDigest(Digest kind)
{
    loadProviders();
    return MdAlg(EVP_MD_fetch(nullptr, digestFetchName(kind), nullptr));
}

const char* modeName(Mode mode)
{
    switch (mode) {
    case Mode::Ecb:
        return "ECB";
    case Mode::Cbc:
        return "CBC";
    case Mode::Cfb:
        return "CFB";
    case Mode::Ofb:
        return "OFB";
    case Mode::Ctr:
        return "CTR";
    case Mode::Gcm:
        return "GCM";
    }
    return "CBC";
}

bool validKeyLength(Algorithm algorithm, int length)
{
    switch (algorithm) {
    case Algorithm::Aes:
        return length == 16 || length == 24 || length == 32;
    case Algorithm::Des:
        return length == 8;
    case Algorithm::TripleDes:
        return length == 16 || length == 24;
    case Algorithm::Sm4:
        return length == 16;
    }
    return false;
}

QString keyLengthsText(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Aes:
        return QStringLiteral("16, 24 or 32");
    case Algorithm::Des:
        return QStringLiteral("8");
    case Algorithm::TripleDes:
        return QStringLiteral("16 or 24");
    case Algorithm::Sm4:
        return QStringLiteral("16");
    }
    return QString();
}

// OpenSSL's name of the cipher; empty when OpenSSL has no such combination (DES in CTR or GCM).
QByteArray fetchName(const BlockSpec& spec, int keyLength)
{
    const QByteArray mode = modeName(spec.mode);
    switch (spec.algorithm) {
    case Algorithm::Aes:
        return "AES-" + QByteArray::number(keyLength * 8) + "-" + mode;
    case Algorithm::Sm4:
        return spec.mode == Mode::Gcm ? QByteArray() : "SM4-" + mode;
    case Algorithm::Des:
    case Algorithm::TripleDes: {
        if (spec.mode == Mode::Ctr || spec.mode == Mode::Gcm)
            return QByteArray();
        const QByteArray base = spec.algorithm == Algorithm::Des ? "DES" : keyLength == 16 ? "DES-EDE" : "DES-EDE3";
        return base + "-" + mode;
    }
    }
    return QByteArray();
}

QByteArray pad(const QByteArray& data, Padding padding, int block)
{
    const int n = block - int(data.size() % block);
    QByteArray out = data;
    switch (padding) {
    case Padding::Pkcs7:
        out.append(n, char(n));
        break;
    case Padding::Zero:
        // Zero padding adds nothing to a whole number of blocks (an empty text stays empty).
        if (n != block)
            out.append(n, '\0');
        break;
    case Padding::Iso10126: {
        QByteArray random(n - 1, '\0');
        if (n > 1)
            RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), n - 1);
        out.append(random).append(char(n));
        break;
    }
    case Padding::AnsiX923:
        out.append(n - 1, '\0').append(char(n));
        break;
    case Padding::None:
        break;
    }
    return out;
}

bool unpad(QByteArray& data, Padding padding, int block)
{
    if (padding == Padding::None)
        return true;
    if (padding == Padding::Zero) {
        qsizetype end = data.size();
        while (end > 0 && data[end - 1] == '\0')
            --end;
        data.truncate(end);
        return true;
    }
    if (data.isEmpty())
        return false;
    const int n = quint8(data.back());
    if (n < 1 || n > block || n > data.size())
        return false;
    for (qsizetype i = data.size() - n; i < data.size() - 1; ++i) {
        if ((padding == Padding::Pkcs7 && quint8(data[i]) != n) || (padding == Padding::AnsiX923 && data[i] != '\0'))
            return false;
    }
    data.chop(n);
    return true;
}

constexpr int kGcmTag = 16;

} // namespace

Result fail(const QString& reason, bool usage)
{
    Result r;
    r.error = reason;
    r.usage = usage;
    return r;
}

bool digestByName(const QString& name, Digest* digest)
{
    QString n = canonical(name);
    if (n.startsWith("sha-"))
        n.remove(3, 1);
    static const struct {
        const char* name;
        Digest kind;
    } kNames[] = {{"md5", Digest::Md5},           {"sha1", Digest::Sha1},        {"sha224", Digest::Sha224},
                  {"sha256", Digest::Sha256},     {"sha384", Digest::Sha384},    {"sha512", Digest::Sha512},
                  {"sha3-256", Digest::Sha3_256}, {"sha3256", Digest::Sha3_256}, {"sm3", Digest::Sm3}};
    for (const auto& entry : kNames) {
        if (n == QLatin1String(entry.name)) {
            *digest = entry.kind;
            return true;
        }
    }
    return false;
}

QString digestTitle(Digest digest)
{
    switch (digest) {
    case Digest::Md5:
        return QStringLiteral("MD5");
    case Digest::Sha1:
        return QStringLiteral("SHA-1");
    case Digest::Sha224:
        return QStringLiteral("SHA-224");
    case Digest::Sha256:
        return QStringLiteral("SHA-256");
    case Digest::Sha384:
        return QStringLiteral("SHA-384");
    case Digest::Sha512:
        return QStringLiteral("SHA-512");
    case Digest::Sha3_256:
        return QStringLiteral("SHA3-256");
    case Digest::Sm3:
        return QStringLiteral("SM3");
    }
    return QString();
}

Result digest(Digest kind, const QByteArray& data)
{
    const MdAlg md = fetchDigest(kind);
    if (!md)
        return failClear(QStringLiteral("OpenSSL has no %1").arg(digestTitle(kind)));
    Result r;
    r.bytes.resize(EVP_MD_get_size(md.get()));
    unsigned int size = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char*>(r.bytes.data()), &size,
                    md.get(), nullptr))
        return failClear(QStringLiteral("%1 failed").arg(digestTitle(kind)));
    r.bytes.resize(int(size));
    return r;
}

Result hmac(Digest kind, const QByteArray& key, const QByteArray& data)
{
    const MdAlg md = fetchDigest(kind);
    if (!md)
        return failClear(QStringLiteral("OpenSSL has no %1").arg(digestTitle(kind)));
    Result r;
    r.bytes.resize(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    static const unsigned char kNoKey = 0;
    const auto* keyBytes = key.isEmpty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.constData());
    if (!HMAC(md.get(), keyBytes, int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
              size_t(data.size()), reinterpret_cast<unsigned char*>(r.bytes.data()), &size))
        return failClear(QStringLiteral("HMAC-%1 failed").arg(digestTitle(kind)));
    r.bytes.resize(int(size));
    return r;
}

bool algorithmByName(const QString& name, Algorithm* algorithm)
{
    const QString n = canonical(name);
    if (n == "aes")
        *algorithm = Algorithm::Aes;
    else if (n == "des")
        *algorithm = Algorithm::Des;
    else if (n == "3des" || n == "desede" || n == "tripledes" || n == "des3")
        *algorithm = Algorithm::TripleDes;
    else if (n == "sm4")
        *algorithm = Algorithm::Sm4;
    else
        return false;
    return true;
}

bool modeByName(const QString& name, Mode* mode)
{
    static const QString kModes[] = {"ecb", "cbc", "cfb", "ofb", "ctr", "gcm"};
    const QString n = canonical(name);
    for (int i = 0; i < 6; ++i) {
        if (n == kModes[i]) {
            *mode = Mode(i);
            return true;
        }
    }
    return false;
}

bool paddingByName(const QString& name, Padding* padding)
{
    QString n = canonical(name);
    n.remove('-');
    n.remove('#');
    if (n.endsWith("padding") && n != "padding")
        n.chop(7);
    if (n == "pkcs7" || n == "pkcs5")
        *padding = Padding::Pkcs7;
    else if (n == "zero" || n == "zeros")
        *padding = Padding::Zero;
    else if (n == "iso10126")
        *padding = Padding::Iso10126;
    else if (n == "x923" || n == "ansix923")
        *padding = Padding::AnsiX923;
    else if (n == "none" || n == "no")
        *padding = Padding::None;
    else
        return false;
    return true;
}

bool parseTransformation(const QString& text, BlockSpec* spec, QString* error)
{
    const QStringList parts = text.trimmed().split('/');
    BlockSpec s;
    if (!algorithmByName(parts[0], &s.algorithm)) {
        *error = QStringLiteral("unknown cipher '%1' (one of: AES DES DESede SM4)").arg(parts[0]);
        return false;
    }
    s.mode = Mode::Ecb;
    if (parts.size() == 2 || parts.size() > 3) {
        *error = QStringLiteral("'%1' is not ALGORITHM/MODE/PADDING").arg(text.trimmed());
        return false;
    }
    if (parts.size() == 3) {
        if (!modeByName(parts[1], &s.mode)) {
            *error = QStringLiteral("unknown mode '%1' (one of: ECB CBC CFB OFB CTR GCM)").arg(parts[1]);
            return false;
        }
        if (!paddingByName(parts[2], &s.padding)) {
            *error = QStringLiteral("unknown padding '%1'").arg(parts[2]);
            return false;
        }
    }
    *spec = s;
    return true;
}

int blockSize(Algorithm algorithm)
{
    return algorithm == Algorithm::Des || algorithm == Algorithm::TripleDes ? 8 : 16;
}

QString cipherTitle(const BlockSpec& spec, int keyLength)
{
    const QString mode = QLatin1String(modeName(spec.mode));
    switch (spec.algorithm) {
    case Algorithm::Aes:
        return validKeyLength(spec.algorithm, keyLength) ? QStringLiteral("AES-%1-%2").arg(keyLength * 8).arg(mode)
                                                         : QStringLiteral("AES-") + mode;
    case Algorithm::Des:
        return QStringLiteral("DES-") + mode;
    case Algorithm::TripleDes:
        return QStringLiteral("3DES-") + mode;
    case Algorithm::Sm4:
        return QStringLiteral("SM4-") + mode;
    }
    return QString();
}

QString paddingTitle(Padding padding)
{
    switch (padding) {
    case Padding::Pkcs7:
        return QStringLiteral("PKCS#7");
    case Padding::Zero:
        return QStringLiteral("零");
    case Padding::Iso10126:
        return QStringLiteral("ISO 10126");
    case Padding::AnsiX923:
        return QStringLiteral("ANSI X9.23");
    case Padding::None:
        return QStringLiteral("无");
    }
    return QString();
}

namespace {

// Checks the key and IV, and starts OpenSSL's cipher without its own padding.
Result startCipher(const BlockSpec& spec, const QByteArray& key, const QByteArray& iv, bool encrypt, CipherCtx* ctx)
{
    const QString title = cipherTitle(spec, int(key.size()));
    if (!validKeyLength(spec.algorithm, int(key.size())))
        return fail(QStringLiteral("%1 needs a key of %2 bytes, not %3")
                        .arg(title, keyLengthsText(spec.algorithm))
                        .arg(key.size()),
                    true);
    const QByteArray name = fetchName(spec, int(key.size()));
    if (name.isEmpty())
        return fail(QStringLiteral("OpenSSL has no %1").arg(title), true);
    const int block = blockSize(spec.algorithm);
    const bool gcm = spec.mode == Mode::Gcm;
    if (spec.mode == Mode::Ecb) {
        if (!iv.isEmpty())
            return fail(QStringLiteral("ECB takes no IV"), true);
    } else if (gcm) {
        if (iv.size() < 12)
            return fail(QStringLiteral("%1 needs an IV of 12 bytes or more, not %2").arg(title).arg(iv.size()), true);
    } else if (iv.size() != block) {
        return fail(QStringLiteral("%1 needs an IV of %2 bytes, not %3").arg(title).arg(block).arg(iv.size()), true);
    }
    loadProviders();
    const CipherAlg alg(EVP_CIPHER_fetch(nullptr, name.constData(), nullptr));
    ctx->reset(EVP_CIPHER_CTX_new());
    if (!alg || !*ctx)
        return failClear(QStringLiteral("OpenSSL has no %1").arg(title), true);
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (!EVP_CipherInit_ex2(ctx->get(), alg.get(), nullptr, nullptr, encrypt ? 1 : 0, nullptr))
        return failClear(QStringLiteral("%1 cannot start").arg(title));
    if (gcm && !EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr))
        return failClear(QStringLiteral("%1 refuses an IV of %2 bytes").arg(title).arg(iv.size()), true);
    if (!EVP_CipherInit_ex2(ctx->get(), nullptr, k, iv.isEmpty() ? nullptr : v, encrypt ? 1 : 0, nullptr))
        return failClear(QStringLiteral("%1 refuses the key").arg(title), true);
    EVP_CIPHER_CTX_set_padding(ctx->get(), 0);
    return Result();
}

// The piece a large text is encrypted in: whole blocks of 8 and 16 bytes and whole Base64 groups.
constexpr qsizetype kCipherPiece = 3 * 16384;

} // namespace

Result blockEncrypt(const BlockSpec& spec, const QByteArray& key, const QByteArray& iv, QByteArrayView data,
                    const std::function<void(QByteArrayView)>& write)
{
    const QString title = cipherTitle(spec, int(key.size()));
    const int block = blockSize(spec.algorithm);
    const bool gcm = spec.mode == Mode::Gcm;
    const bool blockMode = spec.mode == Mode::Ecb || spec.mode == Mode::Cbc;
    CipherCtx ctx;
    if (Result started = startCipher(spec, key, iv, true, &ctx); !started.ok())
        return started;
    const qsizetype rest = data.size() % block;
    if (blockMode && spec.padding == Padding::None && rest != 0)
        return fail(QStringLiteral("without padding, %1 encrypts whole blocks of %2 bytes; the data has %3")
                        .arg(title)
                        .arg(block)
                        .arg(data.size()),
                    true);
    QByteArray out(kCipherPiece + 2 * block + kGcmTag, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int n = 0;
    const auto update = [&](QByteArrayView piece) {
        if (piece.isEmpty())
            return true;
        if (!EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(piece.data()),
                              int(piece.size())))
            return false;
        write(QByteArrayView(out.constData(), n));
        return true;
    };
    const qsizetype whole = data.size() - rest;
    for (qsizetype at = 0; at < whole; at += kCipherPiece) {
        if (!update(data.sliced(at, std::min(kCipherPiece, whole - at))))
            return failClear(QStringLiteral("%1 failed").arg(title));
    }
    const QByteArray tail
        = gcm ? data.sliced(whole).toByteArray() : pad(data.sliced(whole).toByteArray(), spec.padding, block);
    if (!update(tail) || !EVP_CipherFinal_ex(ctx.get(), o, &n))
        return failClear(QStringLiteral("%1 failed").arg(title));
    write(QByteArrayView(out.constData(), n));
    if (gcm) {
        if (!EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTag, o))
            return failClear(QStringLiteral("%1 failed").arg(title));
        write(QByteArrayView(out.constData(), kGcmTag));
    }
    return Result();
}

Result blockCipher(const BlockSpec& spec, const QByteArray& key, const QByteArray& iv, const QByteArray& data,
                   bool encrypt)
{
    if (encrypt) {
        QByteArray sealed;
        sealed.reserve(data.size() + blockSize(spec.algorithm) + kGcmTag);
        Result r = blockEncrypt(spec, key, iv, data, [&sealed](QByteArrayView piece) { sealed.append(piece); });
        if (r.ok())
            r.bytes = std::move(sealed);
        return r;
    }
    const QString title = cipherTitle(spec, int(key.size()));
    const int block = blockSize(spec.algorithm);
    const bool gcm = spec.mode == Mode::Gcm;
    const bool blockMode = spec.mode == Mode::Ecb || spec.mode == Mode::Cbc;
    CipherCtx ctx;
    if (Result started = startCipher(spec, key, iv, false, &ctx); !started.ok())
        return started;
    QByteArray input = data;
    QByteArray tag;
    if (gcm) {
        if (input.size() < kGcmTag)
            return fail(QStringLiteral("%1: the data is shorter than its 16-byte tag").arg(title));
        tag = input.right(kGcmTag);
        input.chop(kGcmTag);
    } else if (blockMode && input.size() % block != 0) {
        return fail(QStringLiteral("%1: %2 bytes are not whole blocks of %3").arg(title).arg(input.size()).arg(block));
    }
    Result r;
    r.bytes.resize(input.size() + block);
    auto* out = reinterpret_cast<unsigned char*>(r.bytes.data());
    int n = 0, total = 0;
    if (!input.isEmpty()
        && !EVP_CipherUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(input.constData()),
                             int(input.size())))
        return failClear(QStringLiteral("%1 failed").arg(title));
    total = n;
    if (gcm && !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTag, const_cast<char*>(tag.constData())))
        return failClear(QStringLiteral("%1 failed").arg(title));
    if (!EVP_CipherFinal_ex(ctx.get(), out + total, &n))
        return failClear(gcm ? QStringLiteral("%1: the tag does not match (wrong key, IV or data)").arg(title)
                             : QStringLiteral("%1 failed").arg(title));
    total += n;
    r.bytes.resize(total);
    if (!gcm && !unpad(r.bytes, spec.padding, block))
        return fail(
            QStringLiteral("%1: bad %2 padding (wrong key, IV or data)").arg(title, paddingTitle(spec.padding)));
    return r;
}

// ---- RSA ---------------------------------------------------------------------------------

bool rsaPaddingByName(const QString& name, RsaPadding* padding)
{
    const QString n = canonical(name);
    if (n == "pkcs1" || n == "pkcs1v15" || n == "pkcs1padding")
        *padding = RsaPadding::Pkcs1;
    else if (n == "oaep" || n == "oaep-sha1")
        *padding = RsaPadding::Oaep;
    else if (n == "oaep-sha256" || n == "oaepsha256")
        *padding = RsaPadding::OaepSha256;
    else if (n == "none" || n == "nopadding" || n == "raw")
        *padding = RsaPadding::None;
    else
        return false;
    return true;
}

QString rsaPaddingTitle(RsaPadding padding)
{
    switch (padding) {
    case RsaPadding::Pkcs1:
        return QStringLiteral("PKCS#1 v1.5");
    case RsaPadding::Oaep:
        return QStringLiteral("OAEP (SHA-1)");
    case RsaPadding::OaepSha256:
        return QStringLiteral("OAEP (SHA-256)");
    case RsaPadding::None:
        return QStringLiteral("无");
    }
    return QString();
}

namespace {

PKey decodeKey(const QByteArray& bytes, int selection)
{
    EVP_PKEY* pkey = nullptr;
    const DecoderCtx dctx(OSSL_DECODER_CTX_new_for_pkey(&pkey, nullptr, nullptr, "RSA", selection, nullptr, nullptr));
    if (!dctx)
        return PKey();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    size_t length = size_t(bytes.size());
    if (!OSSL_DECODER_from_data(dctx.get(), &data, &length)) {
        EVP_PKEY_free(pkey);
        return PKey();
    }
    return PKey(pkey);
}

PKey rsaKey(const RsaKey& key, bool wantPrivate, QString* error)
{
    loadProviders();
    if (key.key.isEmpty()) {
        if (wantPrivate) {
            *error = QStringLiteral("decryption needs the private key, not a modulus and exponent");
            return PKey();
        }
        const QByteArray n = QByteArray::fromHex(key.modulusHex.toLatin1());
        const QByteArray e = QByteArray::fromHex(key.exponentHex.isEmpty() ? "010001" : key.exponentHex.toLatin1());
        static const QRegularExpression kHex(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
        if (!kHex.match(key.modulusHex).hasMatch()
            || (!key.exponentHex.isEmpty() && !kHex.match(key.exponentHex).hasMatch())) {
            *error = QStringLiteral("the modulus and exponent must be hex with an even number of digits");
            return PKey();
        }
        const Bn bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(n.constData()), int(n.size()), nullptr));
        const Bn be(BN_bin2bn(reinterpret_cast<const unsigned char*>(e.constData()), int(e.size()), nullptr));
        const ParamBld bld(OSSL_PARAM_BLD_new());
        if (!bn || !be || !bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn.get())
            || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, be.get())) {
            *error = QStringLiteral("the modulus or exponent is unusable");
            return PKey();
        }
        const Params params(OSSL_PARAM_BLD_to_param(bld.get()));
        const PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
        EVP_PKEY* pkey = nullptr;
        if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0
            || EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
            *error = QStringLiteral("the modulus or exponent is unusable");
            return PKey();
        }
        return PKey(pkey);
    }
    QByteArray bytes = key.key;
    // Base64 of DER, as a page's script holds it, or PEM whose line breaks were lost on the
    // way (pasted into one line): the Base64 alone is read.
    QByteArray trimmed = bytes.trimmed();
    static const QRegularExpression kArmour(QStringLiteral("-----[A-Z0-9 ]+-----"));
    if (trimmed.startsWith("-----") && !trimmed.contains('\n'))
        trimmed = QString::fromLatin1(trimmed).remove(kArmour).toLatin1();
    if (!trimmed.startsWith("-----")) {
        QByteArray compact = trimmed;
        compact.replace("\\n", "").replace('\r', "").replace('\n', "").replace(' ', "");
        const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty() && compact.size() >= 64)
            bytes = decoded.decoded;
    }
    PKey pkey = decodeKey(bytes, wantPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY);
    if (!pkey && !wantPrivate)
        pkey = decodeKey(bytes, EVP_PKEY_KEYPAIR); // a private key holds the public one
    if (!pkey)
        *error = wantPrivate ? QStringLiteral("no RSA private key found (PEM, DER or Base64 of PKCS#8 or PKCS#1)")
                             : QStringLiteral("no RSA key found (PEM, DER or Base64 of an RSA key)");
    ERR_clear_error();
    return pkey;
}

} // namespace

Result rsa(const RsaKey& key, RsaPadding padding, const QByteArray& data, bool encrypt)
{
    QString error;
    const PKey pkey = rsaKey(key, !encrypt, &error);
    if (!pkey)
        return fail(error, true);
    const PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
    if (!ctx || (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) <= 0)
        return failClear(QStringLiteral("the RSA key is unusable"), true);
    const int openSslPadding = padding == RsaPadding::Pkcs1  ? RSA_PKCS1_PADDING
                               : padding == RsaPadding::None ? RSA_NO_PADDING
                                                             : RSA_PKCS1_OAEP_PADDING;
    if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), openSslPadding) <= 0)
        return failClear(QStringLiteral("the RSA key refuses the padding"), true);
    if (padding == RsaPadding::Oaep || padding == RsaPadding::OaepSha256) {
        const char* md = padding == RsaPadding::Oaep ? "SHA1" : "SHA256";
        if (EVP_PKEY_CTX_set_rsa_oaep_md_name(ctx.get(), md, nullptr) <= 0
            || EVP_PKEY_CTX_set_rsa_mgf1_md_name(ctx.get(), md, nullptr) <= 0)
            return failClear(QStringLiteral("the RSA key refuses OAEP"), true);
    }
    const int size = EVP_PKEY_get_size(pkey.get());
    QByteArray input = data;
    if (padding == RsaPadding::None) {
        if (input.size() > size)
            return fail(QStringLiteral("without padding, RSA takes at most %1 bytes; the data has %2")
                            .arg(size)
                            .arg(input.size()),
                        encrypt);
        input.prepend(QByteArray(size - input.size(), '\0'));
    }
    Result r;
    size_t length = size_t(size);
    r.bytes.resize(size);
    const auto* in = reinterpret_cast<const unsigned char*>(input.constData());
    auto* out = reinterpret_cast<unsigned char*>(r.bytes.data());
    const int ok = encrypt ? EVP_PKEY_encrypt(ctx.get(), out, &length, in, size_t(input.size()))
                           : EVP_PKEY_decrypt(ctx.get(), out, &length, in, size_t(input.size()));
    if (ok <= 0) {
        if (encrypt)
            return failClear(QStringLiteral("RSA with %1 padding cannot encrypt %2 bytes with a %3-bit key")
                                 .arg(rsaPaddingTitle(padding))
                                 .arg(data.size())
                                 .arg(size * 8),
                             true);
        return failClear(QStringLiteral("RSA decryption failed (wrong key, padding or data)"));
    }
    r.bytes.resize(qsizetype(length));
    if (padding == RsaPadding::None && !encrypt) {
        qsizetype zeros = 0;
        while (zeros < r.bytes.size() && r.bytes[zeros] == '\0')
            ++zeros;
        r.bytes.remove(0, zeros);
    }
    return r;
}

// ---- SM2 ---------------------------------------------------------------------------------

namespace {

constexpr int kSm2Coordinate = 32;
constexpr int kSm3Size = 32;

bool hexBytes(const QString& text, QByteArray* bytes)
{
    static const QRegularExpression kHex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    QString compact = text;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!kHex.match(compact).hasMatch())
        return false;
    *bytes = QByteArray::fromHex(compact.toLatin1());
    return true;
}

PKey sm2Key(const QByteArray& keyBytes, bool isPrivate, QString* error)
{
    loadProviders();
    const ParamBld bld(OSSL_PARAM_BLD_new());
    OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    Bn priv;
    QByteArray pub;
    if (isPrivate) {
        if (keyBytes.size() != kSm2Coordinate) {
            *error = QStringLiteral("the SM2 private key is 32 bytes (64 hex digits), not %1").arg(keyBytes.size());
            return PKey();
        }
        priv.reset(
            BN_bin2bn(reinterpret_cast<const unsigned char*>(keyBytes.constData()), int(keyBytes.size()), nullptr));
        // The provider wants the public point beside the private number.
        const EcGroup group(EC_GROUP_new_by_curve_name(NID_sm2));
        const EcPoint point(group ? EC_POINT_new(group.get()) : nullptr);
        if (!priv || !point || !EC_POINT_mul(group.get(), point.get(), priv.get(), nullptr, nullptr, nullptr)) {
            *error = QStringLiteral("the SM2 private key is unusable");
            ERR_clear_error();
            return PKey();
        }
        pub.resize(1 + 2 * kSm2Coordinate);
        EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED,
                           reinterpret_cast<unsigned char*>(pub.data()), size_t(pub.size()), nullptr);
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get());
    } else {
        pub = keyBytes;
        if (pub.size() == 2 * kSm2Coordinate)
            pub.prepend('\x04');
        if (pub.size() != 1 + 2 * kSm2Coordinate || pub[0] != '\x04') {
            *error = QStringLiteral("the SM2 public key is 64 bytes (128 hex digits), or 65 with the leading 04");
            return PKey();
        }
    }
    OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.constData(), size_t(pub.size()));
    const Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    const PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
    EVP_PKEY* pkey = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0
        || EVP_PKEY_fromdata(ctx.get(), &pkey, isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        *error = isPrivate ? QStringLiteral("the SM2 private key is unusable")
                           : QStringLiteral("the SM2 public key is not a point of the curve");
        ERR_clear_error();
        return PKey();
    }
    if (!isPrivate) {
        // fromdata takes any 65 bytes; a point off the curve shows only when it is used.
        const PKeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
        if (!check || EVP_PKEY_public_check(check.get()) <= 0) {
            EVP_PKEY_free(pkey);
            *error = QStringLiteral("the SM2 public key is not a point of the curve");
            ERR_clear_error();
            return PKey();
        }
    }
    return PKey(pkey);
}

using Asn1Seq = STACK_OF(ASN1_TYPE);

void freeSequence(Asn1Seq* seq)
{
    sk_ASN1_TYPE_pop_free(seq, ASN1_TYPE_free);
}

bool pushInteger(Asn1Seq* seq, const QByteArray& bigEndian)
{
    const Bn bn(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bigEndian.constData()), int(bigEndian.size()), nullptr));
    ASN1_INTEGER* integer = bn ? BN_to_ASN1_INTEGER(bn.get(), nullptr) : nullptr;
    ASN1_TYPE* type = integer ? ASN1_TYPE_new() : nullptr;
    if (!type) {
        ASN1_INTEGER_free(integer);
        return false;
    }
    ASN1_TYPE_set(type, V_ASN1_INTEGER, integer);
    return sk_ASN1_TYPE_push(seq, type) > 0;
}

bool pushOctets(Asn1Seq* seq, const QByteArray& bytes)
{
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    ASN1_TYPE* type = octets ? ASN1_TYPE_new() : nullptr;
    if (!type
        || !ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                  int(bytes.size()))) {
        ASN1_OCTET_STRING_free(octets);
        ASN1_TYPE_free(type);
        return false;
    }
    ASN1_TYPE_set(type, V_ASN1_OCTET_STRING, octets);
    return sk_ASN1_TYPE_push(seq, type) > 0;
}

// OpenSSL reads and writes SM2 ciphertext as DER (x, y, C3, C2); the JavaScript form is the
// plain concatenation.
QByteArray derFromRaw(const QByteArray& c1, const QByteArray& c3, const QByteArray& c2)
{
    const Owned<Asn1Seq, freeSequence> seq(sk_ASN1_TYPE_new_null());
    if (!seq || !pushInteger(seq.get(), c1.left(kSm2Coordinate)) || !pushInteger(seq.get(), c1.mid(kSm2Coordinate))
        || !pushOctets(seq.get(), c3) || !pushOctets(seq.get(), c2))
        return QByteArray();
    unsigned char* der = nullptr;
    const int length = i2d_ASN1_SEQUENCE_ANY(seq.get(), &der);
    if (length <= 0)
        return QByteArray();
    QByteArray out(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return out;
}

bool rawFromDer(const QByteArray& der, QByteArray* c1, QByteArray* c3, QByteArray* c2)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    const Owned<Asn1Seq, freeSequence> seq(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, long(der.size())));
    if (!seq || sk_ASN1_TYPE_num(seq.get()) != 4)
        return false;
    c1->clear();
    for (int i = 0; i < 2; ++i) {
        const ASN1_TYPE* t = sk_ASN1_TYPE_value(seq.get(), i);
        if (ASN1_TYPE_get(t) != V_ASN1_INTEGER)
            return false;
        const Bn bn(ASN1_INTEGER_to_BN(t->value.integer, nullptr));
        QByteArray coordinate(kSm2Coordinate, '\0');
        if (!bn
            || BN_bn2binpad(bn.get(), reinterpret_cast<unsigned char*>(coordinate.data()), kSm2Coordinate)
                   != kSm2Coordinate)
            return false;
        c1->append(coordinate);
    }
    for (int i = 2; i < 4; ++i) {
        const ASN1_TYPE* t = sk_ASN1_TYPE_value(seq.get(), i);
        if (ASN1_TYPE_get(t) != V_ASN1_OCTET_STRING)
            return false;
        const ASN1_OCTET_STRING* s = t->value.octet_string;
        *(i == 2 ? c3 : c2)
            = QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
    }
    return true;
}

Result sm2Decrypt(EVP_PKEY* pkey, const QByteArray& raw, bool c1c2c3)
{
    if (raw.size() <= 2 * kSm2Coordinate + kSm3Size)
        return fail(QStringLiteral("SM2: the ciphertext is too short (%1 bytes)").arg(raw.size()));
    const QByteArray c1 = raw.left(2 * kSm2Coordinate);
    const QByteArray rest = raw.mid(2 * kSm2Coordinate);
    const QByteArray c3 = c1c2c3 ? rest.right(kSm3Size) : rest.left(kSm3Size);
    const QByteArray c2 = c1c2c3 ? rest.left(rest.size() - kSm3Size) : rest.mid(kSm3Size);
    const QByteArray der = derFromRaw(c1, c3, c2);
    const PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
    if (der.isEmpty() || !ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0)
        return failClear(QStringLiteral("SM2 decryption failed"));
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, in, size_t(der.size())) <= 0)
        return failClear(QStringLiteral("SM2 decryption failed (wrong key, order or data)"));
    Result r;
    r.bytes.resize(qsizetype(length));
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(r.bytes.data()), &length, in, size_t(der.size()))
        <= 0)
        return failClear(QStringLiteral("SM2 decryption failed (wrong key, order or data)"));
    r.bytes.resize(qsizetype(length));
    return r;
}

} // namespace

Result sm2(const QString& keyHex, const QByteArray& data, bool encrypt, bool c1c2c3)
{
    QByteArray keyBytes;
    if (!hexBytes(keyHex, &keyBytes))
        return fail(QStringLiteral("the SM2 key must be hex"), true);
    QString error;
    const PKey pkey = sm2Key(keyBytes, !encrypt, &error);
    if (!pkey)
        return fail(error, true);
    if (!encrypt) {
        Result r = sm2Decrypt(pkey.get(), data, c1c2c3);
        // A ciphertext written with the point's leading 04 is one byte longer.
        if (!r.ok() && !data.isEmpty() && data[0] == '\x04') {
            Result second = sm2Decrypt(pkey.get(), data.mid(1), c1c2c3);
            if (second.ok())
                return second;
        }
        return r;
    }
    const PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0)
        return failClear(QStringLiteral("SM2 cannot start"));
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, in, size_t(data.size())) <= 0)
        return failClear(QStringLiteral("SM2 encryption failed"));
    QByteArray der(qsizetype(length), '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &length, in, size_t(data.size()))
        <= 0)
        return failClear(QStringLiteral("SM2 encryption failed"));
    der.resize(qsizetype(length));
    QByteArray c1, c3, c2;
    if (!rawFromDer(der, &c1, &c3, &c2))
        return failClear(QStringLiteral("SM2 encryption gave an unexpected form"));
    Result r;
    r.bytes = c1c2c3 ? c1 + c2 + c3 : c1 + c3 + c2;
    return r;
}

} // namespace cipher
