#pragma once

#include "convert/cipher_bench.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The cipher items of the conversions page and of `lanzhou-cli convert`, on text: the digests,
// HMAC, the block ciphers, RSA, SM2 and timestamps, with the forms their keys and data take.
// The page and the command line both run these, so the two always agree.
//
// Threads: stateless; any thread may call any of these, several at once.
namespace cipher {

enum class Form { Text, Hex, Base64 };
bool formByName(const QString& name, Form* form); // text hex base64 (b64)

enum class Item {
    Sha224,
    Sha256,
    Sha384,
    Sha512,
    Sha3_256,
    Sm3,
    Hmac,
    Aes,
    Des,
    TripleDes,
    Sm4,
    Rsa,
    Sm2,
    Timestamp,
    Count
};

// sha224 sha256 sha384 sha512 sha3-256 sm3 hmac aes des 3des sm4 rsa sm2 timestamp, by Item.
QStringList itemNames();
// The item of a command-line name, or -1.
int itemByName(const QString& name);
// Whether "↑" does anything for the item (digests and HMAC have no way back).
bool itemConverts(Item item, bool upward);
// Whether the item reads parameters beyond the text (all but the plain digests).
bool itemHasParameters(Item item);

// What an item reads besides its text. Every field has the default the command line has.
struct Settings {
    // A Java-style transformation ("AES/CBC/PKCS5Padding") for the block ciphers; when given,
    // it sets the algorithm, mode and padding and must name the item's algorithm.
    QString transformation;
    QString mode; // empty: CBC when an IV is given, ECB otherwise
    QString padding = "pkcs7"; // block ciphers
    QString key; // block ciphers, HMAC; SM2's key in hex
    Form keyForm = Form::Text;
    QString iv;
    Form ivForm = Form::Text;
    QString charset = "GBK"; // of the plain text and of keys given as text: GBK or UTF-8
    QString outForm; // ciphertext and HMAC out (and read back): empty for the
                     // item's own (Base64; hex for HMAC and SM2)
    QString hash = "sha256"; // HMAC's digest
    QString rsaPadding = "pkcs1";
    QByteArray rsaKey; // PEM, DER or Base64 of DER
    QString rsaKeyFile; // a PEM or DER file read in rsaKey's place when given, at each run
    QString modulus; // RSA public key as modulus and exponent in hex
    QString exponent;
    bool c1c2c3 = false; // SM2: C1C2C3 order instead of C1C3C2
    bool utc = false; // timestamp: UTC instead of Beijing time
    bool milliseconds = false; // timestamp "↓": milliseconds instead of seconds
};

struct Outcome {
    bool done = false;
    QString text; // when done: the other box's new text (runItem)
    QString summary; // when done: what was done, for the status line
    QString error; // when not done: why, one line
    bool usage = false; // when not done: the settings cannot work (rather than the data)
};

Outcome runItem(Item item, bool upward, const Settings& settings, const QString& text);
// The command line's form: the text given as UTF-8 bytes, the result handed to write as UTF-8
// bytes, possibly in several pieces (nothing is written when not done). Plain ASCII, and UTF-8
// with --charset utf-8, goes to the cipher as it is, and a block cipher's Base64 or hex is
// written as it comes: a 100 MB input is never held as text, nor its ciphertext whole.
using Writer = std::function<void(QByteArrayView)>;
Outcome runItemUtf8(Item item, bool upward, const Settings& settings, const QByteArray& utf8, const Writer& write);

} // namespace cipher
