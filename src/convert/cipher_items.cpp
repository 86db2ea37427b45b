#include "convert/cipher_items.h"

#include "convert/ansi.h"
#include "convert/timestamp.h"

#include <QRegularExpression>

namespace cipher {

namespace {

const char* const kItemNames[] = {"sha224", "sha256", "sha384", "sha512", "sha3-256", "sm3",  "hmac",
                                  "aes",    "des",    "3des",   "sm4",    "rsa",      "sm2", "timestamp"};
static_assert(std::size(kItemNames) == size_t(Item::Count));

Outcome failed(const QString& error, bool usage)
{
    Outcome o;
    o.error = error;
    o.usage = usage;
    return o;
}

Outcome failed(const Result& r)
{
    return failed(r.error, r.usage);
}

Outcome done(const QString& text, const QString& summary)
{
    Outcome o;
    o.done = true;
    o.text = text;
    o.summary = summary;
    return o;
}

bool isUtf8(const QString& charset)
{
    QString c = charset.trimmed().toLower();
    c.remove('-');
    return c == "utf8";
}

bool knownCharset(const QString& charset)
{
    QString c = charset.trimmed().toLower();
    c.remove('-');
    return c.isEmpty() || c == "gbk" || c == "gb2312" || c == "cp936" || c == "utf8";
}

QByteArray textBytes(const QString& text, const Settings& s)
{
    return isUtf8(s.charset) ? text.toUtf8() : AnsiBytes(text);
}

QString bytesText(const QByteArray& bytes, const Settings& s)
{
    return isUtf8(s.charset) ? QString::fromUtf8(bytes) : AnsiText(bytes);
}

QString compact(const QString& text)
{
    QString c = text;
    static const QRegularExpression kSpace(QStringLiteral("\\s+"));
    c.remove(kSpace);
    return c;
}

// Bytes from text in a form; what names the text in the reason ("the key", "the input").
bool readForm(const QString& text, Form form, const Settings& s, const QString& what, QByteArray* bytes, QString* error)
{
    switch (form) {
    case Form::Text:
        *bytes = textBytes(text, s);
        return true;
    case Form::Hex: {
        QString c = compact(text);
        if (c.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            c.remove(0, 2);
        static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]*$"));
        if (!kHex.match(c).hasMatch() || c.size() % 2 != 0) {
            *error = QStringLiteral("%1 is not hex").arg(what);
            return false;
        }
        *bytes = QByteArray::fromHex(c.toLatin1());
        return true;
    }
    case Form::Base64: {
        const QString c = compact(text);
        const auto decoded = QByteArray::fromBase64Encoding(c.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        bool ascii = true;
        for (const QChar ch : c)
            ascii = ascii && ch.unicode() < 0x80;
        if (!ascii || !decoded) {
            *error = QStringLiteral("%1 is not Base64").arg(what);
            return false;
        }
        *bytes = decoded.decoded;
        return true;
    }
    }
    return false;
}

QString writeForm(const QByteArray& bytes, Form form, bool upperHex)
{
    if (form == Form::Hex) {
        const QString hex = QString::fromLatin1(bytes.toHex());
        return upperHex ? hex.toUpper() : hex;
    }
    return QString::fromLatin1(bytes.toBase64());
}

bool outputForm(const Settings& s, Form fallback, Form* form, QString* error)
{
    if (s.outForm.trimmed().isEmpty()) {
        *form = fallback;
        return true;
    }
    if (!formByName(s.outForm, form) || *form == Form::Text) {
        *error = QStringLiteral("unknown form '%1' for the ciphertext (hex or base64)").arg(s.outForm);
        return false;
    }
    return true;
}

Algorithm algorithmOf(Item item)
{
    switch (item) {
    case Item::Des: return Algorithm::Des;
    case Item::TripleDes: return Algorithm::TripleDes;
    case Item::Sm4: return Algorithm::Sm4;
    default: return Algorithm::Aes;
    }
}

QString direction(bool upward)
{
    return upward ? QStringLiteral("解密") : QStringLiteral("加密");
}

QString bytesCount(qsizetype n)
{
    return QStringLiteral("%1 字节").arg(n);
}

Outcome digestItem(Digest kind, const Settings& s, const QString& text)
{
    const QByteArray data = textBytes(text, s);
    const Result r = digest(kind, data);
    if (!r.ok())
        return failed(r);
    return done(writeForm(r.bytes, Form::Hex, true), QStringLiteral("%1 摘要，%2").arg(digestTitle(kind), bytesCount(data.size())));
}

Outcome hmacItem(const Settings& s, const QString& text)
{
    Digest kind;
    if (!digestByName(s.hash, &kind) || kind == Digest::Sha224 || kind == Digest::Sha384 || kind == Digest::Sha3_256)
        return failed(QStringLiteral("unknown hash '%1' for HMAC (md5 sha1 sha256 sha512 sm3)").arg(s.hash), true);
    QByteArray key;
    QString error;
    Form out;
    if (!readForm(s.key, s.keyForm, s, QStringLiteral("the key"), &key, &error) || !outputForm(s, Form::Hex, &out, &error))
        return failed(error, true);
    const QByteArray data = textBytes(text, s);
    const Result r = hmac(kind, key, data);
    if (!r.ok())
        return failed(r);
    return done(writeForm(r.bytes, out, true), QStringLiteral("HMAC-%1，%2").arg(digestTitle(kind), bytesCount(data.size())));
}

Outcome blockItem(Item item, bool upward, const Settings& s, const QString& text)
{
    BlockSpec spec;
    spec.algorithm = algorithmOf(item);
    QString error;
    if (!s.transformation.trimmed().isEmpty()) {
        if (!parseTransformation(s.transformation, &spec, &error))
            return failed(error, true);
        if (spec.algorithm != algorithmOf(item))
            return failed(QStringLiteral("'%1' is not a cipher of the item %2").arg(s.transformation.trimmed(), kItemNames[int(item)]),
                          true);
    } else {
        if (s.mode.trimmed().isEmpty())
            spec.mode = s.iv.trimmed().isEmpty() ? Mode::Ecb : Mode::Cbc;
        else if (!modeByName(s.mode, &spec.mode))
            return failed(QStringLiteral("unknown mode '%1' (one of: ecb cbc cfb ofb ctr gcm)").arg(s.mode), true);
        if (!paddingByName(s.padding, &spec.padding))
            return failed(QStringLiteral("unknown padding '%1' (one of: pkcs7 pkcs5 zero iso10126 x923 none)").arg(s.padding), true);
    }
    QByteArray key, iv;
    Form form;
    if (!readForm(s.key, s.keyForm, s, QStringLiteral("the key"), &key, &error)
        || !readForm(s.iv, s.ivForm, s, QStringLiteral("the IV"), &iv, &error) || !outputForm(s, Form::Base64, &form, &error))
        return failed(error, true);
    QByteArray data;
    if (upward) {
        if (!readForm(text, form, s, QStringLiteral("the input"), &data, &error))
            return failed(error, false);
    } else {
        data = textBytes(text, s);
    }
    const Result r = blockCipher(spec, key, iv, data, !upward);
    if (!r.ok())
        return failed(r);
    const QString padding = spec.mode == Mode::Gcm ? QStringLiteral("16 字节标签") : paddingTitle(spec.padding) + QStringLiteral(" 填充");
    const QString summary = QStringLiteral("%1 %2，%3，%4").arg(cipherTitle(spec, int(key.size())), direction(upward), padding,
                                                               bytesCount(r.bytes.size()));
    return done(upward ? bytesText(r.bytes, s) : writeForm(r.bytes, form, false), summary);
}

Outcome rsaItem(bool upward, const Settings& s, const QString& text)
{
    RsaPadding padding;
    if (!rsaPaddingByName(s.rsaPadding, &padding))
        return failed(QStringLiteral("unknown RSA padding '%1' (one of: pkcs1 oaep oaep-sha256 none)").arg(s.rsaPadding), true);
    if (s.rsaKey.trimmed().isEmpty() && s.modulus.trimmed().isEmpty())
        return failed(QStringLiteral("RSA needs a key (a PEM, DER or Base64 key, or a modulus and exponent)"), true);
    RsaKey key{s.rsaKey, compact(s.modulus), compact(s.exponent)};
    QString error;
    Form form;
    if (!outputForm(s, Form::Base64, &form, &error))
        return failed(error, true);
    QByteArray data;
    if (upward) {
        if (!readForm(text, form, s, QStringLiteral("the input"), &data, &error))
            return failed(error, false);
    } else {
        data = textBytes(text, s);
    }
    const Result r = rsa(key, padding, data, !upward);
    if (!r.ok())
        return failed(r);
    const QString summary = QStringLiteral("RSA %1，%2 填充，%3").arg(direction(upward), rsaPaddingTitle(padding), bytesCount(r.bytes.size()));
    return done(upward ? bytesText(r.bytes, s) : writeForm(r.bytes, form, false), summary);
}

Outcome sm2Item(bool upward, const Settings& s, const QString& text)
{
    QString error;
    Form form;
    if (!outputForm(s, Form::Hex, &form, &error))
        return failed(error, true);
    if (s.key.trimmed().isEmpty())
        return failed(upward ? QStringLiteral("SM2 decryption needs the private key in hex")
                             : QStringLiteral("SM2 encryption needs the public key in hex"),
                      true);
    QByteArray data;
    if (upward) {
        if (!readForm(text, form, s, QStringLiteral("the input"), &data, &error))
            return failed(error, false);
    } else {
        data = textBytes(text, s);
    }
    const Result r = sm2(s.key, data, !upward, s.c1c2c3);
    if (!r.ok())
        return failed(r);
    const QString summary = QStringLiteral("SM2 %1，%2，%3").arg(direction(upward), s.c1c2c3 ? "C1C2C3" : "C1C3C2", bytesCount(r.bytes.size()));
    return done(upward ? bytesText(r.bytes, s) : writeForm(r.bytes, form, false), summary);
}

Outcome timestampItem(bool upward, const Settings& s, const QString& text)
{
    QString error;
    const QString zone = s.utc ? QStringLiteral("UTC") : QStringLiteral("北京时间");
    if (upward) {
        const QString when = timestamp::toDateTime(text, s.utc, &error);
        if (!error.isEmpty())
            return failed(error, false);
        return done(when, QStringLiteral("时间戳 → %1").arg(zone));
    }
    const QString number = timestamp::fromDateTime(text, s.utc, s.milliseconds, &error);
    if (!error.isEmpty())
        return failed(error, false);
    return done(number, QStringLiteral("%1 → 时间戳（%2）").arg(zone, s.milliseconds ? QStringLiteral("毫秒") : QStringLiteral("秒")));
}

} // namespace

bool formByName(const QString& name, Form* form)
{
    const QString n = name.trimmed().toLower();
    if (n == "text")
        *form = Form::Text;
    else if (n == "hex")
        *form = Form::Hex;
    else if (n == "base64" || n == "b64")
        *form = Form::Base64;
    else
        return false;
    return true;
}

QStringList itemNames()
{
    QStringList names;
    for (const char* name : kItemNames)
        names << QLatin1String(name);
    return names;
}

int itemByName(const QString& name)
{
    return int(itemNames().indexOf(name.trimmed().toLower()));
}

bool itemConverts(Item item, bool upward)
{
    if (item < Item::Sha224 || item >= Item::Count)
        return false;
    return !upward || item >= Item::Aes;
}

bool itemHasParameters(Item item)
{
    return item >= Item::Hmac && item < Item::Count;
}

Outcome runItem(Item item, bool upward, const Settings& s, const QString& text)
{
    if (!itemConverts(item, upward))
        return failed(QStringLiteral("a digest has no way back"), false);
    if (!knownCharset(s.charset))
        return failed(QStringLiteral("unknown charset '%1' (gbk or utf-8)").arg(s.charset), true);
    switch (item) {
    case Item::Sha224: return digestItem(Digest::Sha224, s, text);
    case Item::Sha256: return digestItem(Digest::Sha256, s, text);
    case Item::Sha384: return digestItem(Digest::Sha384, s, text);
    case Item::Sha512: return digestItem(Digest::Sha512, s, text);
    case Item::Sha3_256: return digestItem(Digest::Sha3_256, s, text);
    case Item::Sm3: return digestItem(Digest::Sm3, s, text);
    case Item::Hmac: return hmacItem(s, text);
    case Item::Aes:
    case Item::Des:
    case Item::TripleDes:
    case Item::Sm4: return blockItem(item, upward, s, text);
    case Item::Rsa: return rsaItem(upward, s, text);
    case Item::Sm2: return sm2Item(upward, s, text);
    case Item::Timestamp: return timestampItem(upward, s, text);
    case Item::Count: break;
    }
    return failed(QStringLiteral("no conversion is selected"), false);
}

} // namespace cipher
