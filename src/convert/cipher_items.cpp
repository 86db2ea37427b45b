/*
 * Turns one item of the conversions page or command line, with its Settings and the text of one
 * box, into the text for the other box: it reads keys, IVs and input in their forms, calls the
 * cipher bench, and writes bytes as hex, Base64 or text in the charset. runItem and runItemUtf8
 * each wrap their input in an In and pass it to run, which checks the direction and charset and
 * hands off to one item function. Each item function returns a Produced: an Outcome, plus an Out
 * whose kind tells the entry point how to render the result. Downward digests or encrypts the
 * plain text's bytes; upward reads the ciphertext back in its form and decrypts it.
 */
#include "convert/cipher_items.h"

#include "base/ascii_bytes.h"
#include "convert/ansi.h"
#include "convert/timestamp.h"

#include <QFile>
#include <QRegularExpression>

#include <cctype>

namespace cipher {

namespace {

// Indexed by Item in itemNames and error messages, and itemByName returns a position in this list,
// so the order must follow Item; the static_assert checks only the count.
const char* const kItemNames[] = {"sha224", "sha256", "sha384", "sha512", "sha3-256", "sm3", "hmac",
                                  "aes",    "des",    "3des",   "sm4",    "rsa",      "sm2", "timestamp"};
static_assert(std::size(kItemNames) == size_t(Item::Count));

// The text an item reads: a box's text, or UTF-8 bytes from the command line.
struct In {
    // Exactly one of text and utf8 is set: runItem sets text, runItemUtf8 sets utf8 and write.
    const QString* text = nullptr;
    const QByteArray* utf8 = nullptr;
    const Writer* write = nullptr; // with utf8: where a block cipher's ciphertext goes as it comes
    QString asText() const { return text ? *text : QString::fromUtf8(*utf8); }
};

// What an item gives: text, ASCII (Base64, hex, digits), or plain bytes to be read in the charset.
struct Out {
    // Written means the ciphertext has already gone to the Writer piece by piece, so the entry
    // point writes nothing more.
    enum Kind { Text, Ascii, Plain, Written } kind = Text;
    QString text;
    QByteArray bytes;
};

// An outcome before its text is made, in the form the caller wants.
struct Produced {
    Outcome outcome;
    Out out;
};

// done stays false; usage marks settings that cannot work, as opposed to data that failed.
Produced failed(const QString& error, bool usage)
{
    Produced p;
    p.outcome.error = error;
    p.outcome.usage = usage;
    return p;
}

Produced failed(const Result& r)
{
    return failed(r.error, r.usage);
}

Produced done(Out out, const QString& summary)
{
    Produced p;
    p.outcome.done = true;
    p.outcome.summary = summary;
    p.out = std::move(out);
    return p;
}

Out textOut(const QString& text)
{
    return {Out::Text, text, {}};
}

Out asciiOut(const QByteArray& ascii)
{
    return {Out::Ascii, {}, ascii};
}

Out plainOut(const QByteArray& bytes)
{
    return {Out::Plain, {}, bytes};
}

// Trimming, lowercasing and dropping dashes makes "UTF-8", " utf8 " and "Utf-8" all match.
bool isUtf8(const QString& charset)
{
    QString c = charset.trimmed().toLower();
    c.remove('-');
    return c == "utf8";
}

// An empty charset is accepted, and every accepted name but UTF-8 leads textBytes and bytesText to
// the Ansi conversions.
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

// Command-line bytes go through untouched when the charset is UTF-8 or they are all ASCII, so a
// large input is not decoded and re-encoded; otherwise they are decoded from UTF-8 and converted.
QByteArray textBytes(const In& in, const Settings& s)
{
    if (in.text)
        return textBytes(*in.text, s);
    // ASCII is its own GBK form.
    if (isUtf8(s.charset) || isAsciiBytes(in.utf8->constData(), size_t(in.utf8->size())))
        return *in.utf8;
    return AnsiBytes(QString::fromUtf8(*in.utf8));
}

QString bytesText(const QByteArray& bytes, const Settings& s)
{
    return isUtf8(s.charset) ? QString::fromUtf8(bytes) : AnsiText(bytes);
}

// Removes every whitespace run, so hex or Base64 broken over lines or grouped with spaces still
// reads.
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
    // Whitespace goes first, then one "0x" prefix; an odd digit count fails, so "0x 0a1" becomes
    // "0a1" and is refused, while empty text gives empty bytes.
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
        // Any character at 0x80 or above fails, whatever the decoder made of its Latin-1 form.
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
    // Reached only for a value outside Form.
    return false;
}

// The ciphertext an item reads back: Base64 or hex, spaces and line breaks allowed.
bool readInput(const In& in, Form form, const Settings& s, QByteArray* bytes, QString* error)
{
    if (in.text)
        return readForm(*in.text, form, s, QStringLiteral("the input"), bytes, error);
    // Works on the bytes themselves, with no QString copy of a large input; only space, CR, LF and
    // tab are removed here, unlike compact.
    QByteArray c = *in.utf8;
    c.replace(' ', QByteArray()).replace('\r', QByteArray()).replace('\n', QByteArray()).replace('\t', QByteArray());
    if (form == Form::Hex) {
        if (c.startsWith("0x") || c.startsWith("0X"))
            c.remove(0, 2);
        bool hex = c.size() % 2 == 0;
        // A length check comes first, and the cast keeps isxdigit from seeing a negative char.
        for (qsizetype i = 0; hex && i < c.size(); ++i)
            hex = std::isxdigit(quint8(c[i])) != 0;
        if (!hex) {
            *error = QStringLiteral("the input is not hex");
            return false;
        }
        *bytes = QByteArray::fromHex(c);
        return true;
    }
    // Every form other than Hex is read as Base64; outputForm never yields Text, so the form here
    // is Hex or Base64.
    auto decoded = QByteArray::fromBase64Encoding(std::move(c), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        *error = QStringLiteral("the input is not Base64");
        return false;
    }
    *bytes = std::move(decoded.decoded);
    return true;
}

// What an item works on: the ciphertext read back on the way up, the plain text's bytes on the
// way down.
bool itemInput(const In& in, bool upward, Form form, const Settings& s, QByteArray* bytes, QString* error)
{
    // Upward reads the input in the same form the ciphertext is written in downward, so a result
    // can be pasted back.
    if (upward)
        return readInput(in, form, s, bytes, error);
    *bytes = textBytes(in, s);
    return true;
}

QByteArray writeForm(const QByteArray& bytes, Form form, bool upperHex)
{
    if (form == Form::Hex) {
        const QByteArray hex = bytes.toHex();
        // Digests and HMAC ask for upper-case hex; ciphertext keeps lower case.
        return upperHex ? hex.toUpper() : hex;
    }
    return bytes.toBase64();
}

// Text is refused because the ciphertext is raw bytes; an empty outForm takes the item's fallback,
// Base64 for block ciphers and RSA, hex for HMAC and SM2.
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

// Every item that is not DES, 3DES or SM4 maps to AES; blockItem calls it only with block items.
Algorithm algorithmOf(Item item)
{
    switch (item) {
    case Item::Des:
        return Algorithm::Des;
    case Item::TripleDes:
        return Algorithm::TripleDes;
    case Item::Sm4:
        return Algorithm::Sm4;
    default:
        return Algorithm::Aes;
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

Produced digestItem(Digest kind, const Settings& s, const In& text)
{
    const QByteArray data = textBytes(text, s);
    const Result r = digest(kind, data);
    if (!r.ok())
        return failed(r);
    // Summary counts input bytes, not digest bytes.
    return done(asciiOut(writeForm(r.bytes, Form::Hex, true)),
                QStringLiteral("%1 摘要，%2").arg(digestTitle(kind), bytesCount(data.size())));
}

Produced hmacItem(const Settings& s, const In& text)
{
    Digest kind;
    // digestByName also knows sha224, sha384 and sha3-256, but HMAC refuses them here, as an
    // unusable setting.
    if (!digestByName(s.hash, &kind) || kind == Digest::Sha224 || kind == Digest::Sha384 || kind == Digest::Sha3_256)
        return failed(QStringLiteral("unknown hash '%1' for HMAC (md5 sha1 sha256 sha512 sm3)").arg(s.hash), true);
    QByteArray key;
    QString error;
    Form out;
    if (!readForm(s.key, s.keyForm, s, QStringLiteral("the key"), &key, &error)
        || !outputForm(s, Form::Hex, &out, &error))
        return failed(error, true);
    const QByteArray data = textBytes(text, s);
    const Result r = hmac(kind, key, data);
    if (!r.ok())
        return failed(r);
    return done(asciiOut(writeForm(r.bytes, out, true)),
                QStringLiteral("HMAC-%1，%2").arg(digestTitle(kind), bytesCount(data.size())));
}

Produced blockItem(Item item, bool upward, const Settings& s, const In& text)
{
    BlockSpec spec;
    spec.algorithm = algorithmOf(item);
    QString error;
    // A transformation overrides mode and padding entirely; with item des, "AES/CBC/PKCS5Padding"
    // parses but is refused because its algorithm differs.
    if (!s.transformation.trimmed().isEmpty()) {
        if (!parseTransformation(s.transformation, &spec, &error))
            return failed(error, true);
        if (spec.algorithm != algorithmOf(item))
            return failed(QStringLiteral("'%1' is not a cipher of the item %2")
                              .arg(s.transformation.trimmed(), kItemNames[int(item)]),
                          true);
    } else {
        // No mode given: a blank IV means ECB, any IV text means CBC.
        if (s.mode.trimmed().isEmpty())
            spec.mode = s.iv.trimmed().isEmpty() ? Mode::Ecb : Mode::Cbc;
        else if (!modeByName(s.mode, &spec.mode))
            return failed(QStringLiteral("unknown mode '%1' (one of: ecb cbc cfb ofb ctr gcm)").arg(s.mode), true);
        if (!paddingByName(s.padding, &spec.padding))
            return failed(
                QStringLiteral("unknown padding '%1' (one of: pkcs7 pkcs5 zero iso10126 x923 none)").arg(s.padding),
                true);
    }
    QByteArray key, iv;
    Form form;
    if (!readForm(s.key, s.keyForm, s, QStringLiteral("the key"), &key, &error)
        || !readForm(s.iv, s.ivForm, s, QStringLiteral("the IV"), &iv, &error)
        || !outputForm(s, Form::Base64, &form, &error))
        return failed(error, true);
    QByteArray data;
    // Unreadable ciphertext is a data error, so usage is false.
    if (!itemInput(text, upward, form, s, &data, &error))
        return failed(error, false);
    // Streaming happens only when encrypting with a Writer, which only runItemUtf8 supplies;
    // decryption and the page always go through blockCipher below.
    if (!upward && text.write) {
        qsizetype total = 0;
        // Base64 of concatenated pieces equals the Base64 of the whole only if each write covers a
        // multiple of three bytes: pieces of 5 then 4 bytes write 3 and carry 2, then 1 completes
        // the carry, 3 go whole, and nothing is left over.
        QByteArray carry; // Base64 is written in whole groups of three bytes until the end
        const Writer& write = *text.write;
        const Result r = blockEncrypt(spec, key, iv, data, [&](QByteArrayView piece) {
            // total counts ciphertext bytes, not the characters written.
            total += piece.size();
            // Hex needs no grouping, each byte being two digits of its own.
            if (form == Form::Hex) {
                write(piece.toByteArray().toHex());
                return;
            }
            if (!carry.isEmpty()) {
                const qsizetype take = std::min<qsizetype>(3 - carry.size(), piece.size());
                carry.append(piece.first(take));
                piece = piece.sliced(take);
                if (carry.size() < 3)
                    return;
                write(carry.toBase64());
                carry.clear();
            }
            const qsizetype whole = piece.size() - piece.size() % 3;
            write(piece.first(whole).toByteArray().toBase64());
            carry = piece.sliced(whole).toByteArray();
        });
        if (!r.ok())
            return failed(r);
        // Only this last group can be short, so '=' padding appears only at the end of the output.
        if (!carry.isEmpty())
            write(carry.toBase64());
        const QString padding = spec.mode == Mode::Gcm ? QStringLiteral("16 字节标签")
                                                       : paddingTitle(spec.padding) + QStringLiteral(" 填充");
        return done({Out::Written, {}, {}},
                    QStringLiteral("%1 %2，%3，%4")
                        .arg(cipherTitle(spec, int(key.size())), direction(upward), padding, bytesCount(total)));
    }
    // encrypt is !upward: downward encrypts, upward decrypts.
    const Result r = blockCipher(spec, key, iv, data, !upward);
    if (!r.ok())
        return failed(r);
    const QString padding
        = spec.mode == Mode::Gcm ? QStringLiteral("16 字节标签") : paddingTitle(spec.padding) + QStringLiteral(" 填充");
    const QString summary
        = QStringLiteral("%1 %2，%3，%4")
              .arg(cipherTitle(spec, int(key.size())), direction(upward), padding, bytesCount(r.bytes.size()));
    // Decrypted bytes are read later in the charset; ciphertext is written in the chosen form.
    return done(upward ? plainOut(r.bytes) : asciiOut(writeForm(r.bytes, form, false)), summary);
}

Produced rsaItem(bool upward, const Settings& s, const In& text)
{
    RsaPadding padding;
    if (!rsaPaddingByName(s.rsaPadding, &padding))
        return failed(
            QStringLiteral("unknown RSA padding '%1' (one of: pkcs1 oaep oaep-sha256 none)").arg(s.rsaPadding), true);
    QByteArray keyBytes = s.rsaKey;
    // A key file, when named, replaces rsaKey and is read at every run; a file that cannot be
    // opened is a usage error.
    if (!s.rsaKeyFile.isEmpty()) {
        QFile file(s.rsaKeyFile);
        if (!file.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("cannot read the key file %1: %2").arg(file.fileName(), file.errorString()),
                          true);
        keyBytes = file.readAll();
    }
    // Only the key bytes and the modulus are checked here; the exponent is passed on as given.
    if (keyBytes.trimmed().isEmpty() && s.modulus.trimmed().isEmpty())
        return failed(QStringLiteral("RSA needs a key (a PEM, DER or Base64 key, or a modulus and exponent)"), true);
    // Whitespace is stripped from modulus and exponent so wrapped hex still reads.
    RsaKey key {keyBytes, compact(s.modulus), compact(s.exponent)};
    QString error;
    Form form;
    if (!outputForm(s, Form::Base64, &form, &error))
        return failed(error, true);
    QByteArray data;
    if (!itemInput(text, upward, form, s, &data, &error))
        return failed(error, false);
    const Result r = rsa(key, padding, data, !upward);
    if (!r.ok())
        return failed(r);
    const QString summary = QStringLiteral("RSA %1，%2 填充，%3")
                                .arg(direction(upward), rsaPaddingTitle(padding), bytesCount(r.bytes.size()));
    return done(upward ? plainOut(r.bytes) : asciiOut(writeForm(r.bytes, form, false)), summary);
}

Produced sm2Item(bool upward, const Settings& s, const In& text)
{
    QString error;
    Form form;
    // The output form is checked before the key, so a bad outForm is reported first.
    if (!outputForm(s, Form::Hex, &form, &error))
        return failed(error, true);
    if (s.key.trimmed().isEmpty())
        return failed(upward ? QStringLiteral("SM2 decryption needs the private key in hex")
                             : QStringLiteral("SM2 encryption needs the public key in hex"),
                      true);
    QByteArray data;
    if (!itemInput(text, upward, form, s, &data, &error))
        return failed(error, false);
    // The key text goes to sm2 as given; sm2 reads it as hex.
    const Result r = sm2(s.key, data, !upward, s.c1c2c3);
    if (!r.ok())
        return failed(r);
    const QString summary = QStringLiteral("SM2 %1，%2，%3")
                                .arg(direction(upward), s.c1c2c3 ? "C1C2C3" : "C1C3C2", bytesCount(r.bytes.size()));
    return done(upward ? plainOut(r.bytes) : asciiOut(writeForm(r.bytes, form, false)), summary);
}

// Uses no charset or key: upward turns a timestamp into a date and time, downward the reverse, in
// UTC or Beijing time.
Produced timestampItem(bool upward, const Settings& s, const In& in)
{
    QString error;
    const QString text = in.asText();
    const QString zone = s.utc ? QStringLiteral("UTC") : QStringLiteral("北京时间");
    if (upward) {
        const QString when = timestamp::toDateTime(text, s.utc, &error);
        // An error is signalled only by a non-empty error string.
        if (!error.isEmpty())
            return failed(error, false);
        return done(textOut(when), QStringLiteral("时间戳 → %1").arg(zone));
    }
    const QString number = timestamp::fromDateTime(text, s.utc, s.milliseconds, &error);
    if (!error.isEmpty())
        return failed(error, false);
    return done(
        textOut(number),
        QStringLiteral("%1 → 时间戳（%2）").arg(zone, s.milliseconds ? QStringLiteral("毫秒") : QStringLiteral("秒")));
}

} // namespace

bool formByName(const QString& name, Form* form)
{
    // Trimmed and case-insensitive.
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
    // indexOf gives -1 for an unknown name; the list is rebuilt on each call.
    return int(itemNames().indexOf(name.trimmed().toLower()));
}

bool itemConverts(Item item, bool upward)
{
    // Rejects Count and any value cast outside the enum.
    if (item < Item::Sha224 || item >= Item::Count)
        return false;
    // Depends on the enum order: every item from Aes on has a way back, the digests and HMAC
    // before it do not.
    return !upward || item >= Item::Aes;
}

bool itemHasParameters(Item item)
{
    // Includes Timestamp, which reads utc and milliseconds.
    return item >= Item::Hmac && item < Item::Count;
}

namespace {

Produced run(Item item, bool upward, const Settings& s, const In& text)
{
    // Checked before the charset, so a digest asked to go upward reports that first, even with an
    // unknown charset.
    if (!itemConverts(item, upward))
        return failed(QStringLiteral("a digest has no way back"), false);
    // The charset is checked for every item, including timestamps that never use it.
    if (!knownCharset(s.charset))
        return failed(QStringLiteral("unknown charset '%1' (gbk or utf-8)").arg(s.charset), true);
    switch (item) {
    case Item::Sha224:
        return digestItem(Digest::Sha224, s, text);
    case Item::Sha256:
        return digestItem(Digest::Sha256, s, text);
    case Item::Sha384:
        return digestItem(Digest::Sha384, s, text);
    case Item::Sha512:
        return digestItem(Digest::Sha512, s, text);
    case Item::Sha3_256:
        return digestItem(Digest::Sha3_256, s, text);
    case Item::Sm3:
        return digestItem(Digest::Sm3, s, text);
    case Item::Hmac:
        return hmacItem(s, text);
    case Item::Aes:
    case Item::Des:
    case Item::TripleDes:
    case Item::Sm4:
        return blockItem(item, upward, s, text);
    case Item::Rsa:
        return rsaItem(upward, s, text);
    case Item::Sm2:
        return sm2Item(upward, s, text);
    case Item::Timestamp:
        return timestampItem(upward, s, text);
    case Item::Count:
        break;
    }
    return failed(QStringLiteral("no conversion is selected"), false);
}

} // namespace

// Out::Written cannot come back from here, since in.write stays null and blockItem streams only
// with a Writer.
Outcome runItem(Item item, bool upward, const Settings& s, const QString& text)
{
    In in;
    in.text = &text;
    Produced p = run(item, upward, s, in);
    if (p.outcome.done) {
        switch (p.out.kind) {
        case Out::Text:
            p.outcome.text = p.out.text;
            break;
        case Out::Ascii:
            // Latin-1 is exact here because these bytes are hex or Base64 ASCII.
            p.outcome.text = QString::fromLatin1(p.out.bytes);
            break;
        case Out::Plain:
            // Decrypted bytes are shown as text in the charset, like the box's own input.
            p.outcome.text = bytesText(p.out.bytes, s);
            break;
        case Out::Written:
            break;
        }
    }
    return p.outcome;
}

// When the outcome is not done, write is never called from here.
Outcome runItemUtf8(Item item, bool upward, const Settings& s, const QByteArray& utf8, const Writer& write)
{
    In in;
    in.utf8 = &utf8;
    in.write = &write;
    Produced p = run(item, upward, s, in);
    if (p.outcome.done) {
        switch (p.out.kind) {
        case Out::Text:
            write(p.out.text.toUtf8());
            break;
        case Out::Ascii:
            write(p.out.bytes);
            break;
        case Out::Written:
            break;
        case Out::Plain:
            if (isUtf8(s.charset)) {
                // The round trip through QString gives the same UTF-8 the box would show for these
                // bytes, even when they are not clean UTF-8.
                write(QString::fromUtf8(p.out.bytes).toUtf8()); // as the box would show it
            } else {
                // Read as GBK text: up to a zero byte; ASCII before it is its own UTF-8.
                QByteArray& bytes = p.out.bytes;
                // Everything from the first zero byte on is dropped before the GBK reading.
                const qsizetype zero = bytes.indexOf('\0');
                if (zero >= 0)
                    bytes.truncate(zero);
                // ASCII bytes are written as they are; anything else is converted from the charset
                // to UTF-8.
                write(isAsciiBytes(bytes.constData(), size_t(bytes.size())) ? bytes : AnsiText(bytes).toUtf8());
            }
            break;
        }
    }
    return p.outcome;
}

} // namespace cipher
