#include "convert/keyed_text_cipher.h"

#include "convert/ansi.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"

#include <QDateTime>
#include <QtEndian>

#include <array>
#include <cstdint>

namespace {

QString md5Hex(const QString& text)
{
    return DigestHelper().Md5Hex(AnsiBytes(text));
}

QByteArray streamCipher(const QByteArray& body, const QByteArray& cipherKey)
{
    std::array<uint8_t, 256> state;
    for (int i = 0; i < 256; ++i)
        state[size_t(i)] = uint8_t(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + state[size_t(i)] + uint8_t(cipherKey[i % cipherKey.size()]));
        std::swap(state[size_t(i)], state[j]);
    }
    QByteArray out(body.size(), Qt::Uninitialized);
    uint8_t a = 0;
    j = 0;
    for (qsizetype n = 0; n < body.size(); ++n) {
        a = uint8_t(a + 1);
        j = uint8_t(j + state[a]);
        std::swap(state[a], state[j]);
        out[n] = char(uint8_t(body[n]) ^ state[uint8_t(state[a] + state[j])]);
    }
    return out;
}

} // namespace

QString keyedTextCipher(const QString& text, const QString& operation, const QString& key, int lifetimeSeconds)
{
    const bool decode = operation == QLatin1String("DECODE");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString k = md5Hex(key).toLower();
    const QString ka = md5Hex(k.left(16));
    const QString kb = md5Hex(k.mid(16, 16));
    QString kc;
    if (decode) {
        kc = text.left(32);
    } else {
        const qint64 stamp = qToLittleEndian(now);
        kc = DigestHelper().Md5Hex(QByteArray(reinterpret_cast<const char*>(&stamp), sizeof stamp));
    }
    const QByteArray cipherKey = (ka + md5Hex(ka + kc)).toLatin1();
    const TextCodec codec;

    if (decode) {
        // The decoded body is kept as bytes: a zero byte inside the stream must not cut it.
        const QByteArray result = streamCipher(codec.Base64Decode(text.mid(32)), cipherKey);
        const QByteArray head = result.left(10);
        const QString plain = AnsiText(result.mid(26));
        bool isNumber = false;
        const qint64 expiry = QString::fromLatin1(head).toLongLong(&isNumber);
        const bool alive = head == "0000000000" || (isNumber && expiry > now);
        if (alive && result.size() >= 26 && result.mid(10, 16) == md5Hex(plain + kb).left(16).toLatin1())
            return plain;
        return QString();
    }
    const qint64 expiry = now + (lifetimeSeconds == 0 ? 120 : lifetimeSeconds);
    const QByteArray body = QByteArray::number(expiry) + md5Hex(text + kb).left(16).toLatin1() + AnsiBytes(text);
    return kc + codec.Base64Encode(streamCipher(body, cipherKey)).remove(QLatin1Char('='));
}
