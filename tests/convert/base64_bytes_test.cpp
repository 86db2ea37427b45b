/*
 * Checks the base64 encoder and decoder against Qt's QByteArray::toBase64 for every length from 0
 * to 100 bytes, writing to both char and char16_t output. It also checks that decoding text with
 * stray characters gives what decodedCharByChar, a slow one-character model, gives. The encoded
 * and decoded helpers size their buffers with base64EncodedSize and base64DecodeRoom, then rely on
 * the returned end pointer or count.
 */
#include "convert/base64_bytes.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <random>

namespace {

// The encoder must fill exactly base64EncodedSize characters, for example 8 for 4 bytes; the
// returned pointer is one past the last one written.
QByteArray encoded(const QByteArray& data)
{
    QByteArray text(qsizetype(base64EncodedSize(std::size_t(data.size()))), Qt::Uninitialized);
    char* end
        = base64Encode(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()), text.data());
    EXPECT_EQ(end - text.constData(), text.size());
    return text;
}

QByteArray decoded(const QByteArray& text)
{
    // base64DecodeRoom is only room enough; the buffer is cut to the count base64Decode returns.
    QByteArray out(qsizetype(base64DecodeRoom(std::size_t(text.size()))), Qt::Uninitialized);
    out.truncate(qsizetype(base64Decode(text.constData(), std::size_t(text.size()), out.data())));
    return out;
}

// The decoding rules, one character at a time, with nothing taken in larger steps.
QByteArray decodedCharByChar(const QByteArray& text)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray out;
    // The four 6-bit values of the current group; positions past the end of the text count as 0.
    int values[4] = {0, 0, 0, 0};
    // 1-based position of the first non-alphabet character in a group, or 0 if none; it is reset
    // for each group, so only the last group's value reaches the final trim.
    int stoppedAt = 0;
    const qsizetype groups = (text.size() + 3) / 4;
    for (qsizetype g = 0; g < groups; ++g) {
        stoppedAt = 0;
        for (int p = 0; p < 4; ++p) {
            const qsizetype i = g * 4 + p;
            if (i >= text.size()) {
                values[p] = 0;
                continue;
            }
            const int index = int(alphabet.indexOf(text[i]));
            // A character outside the alphabet ends its group: its raw byte value takes the slot,
            // and the group still yields three bytes.
            if (index < 0) {
                values[p] = quint8(text[i]);
                stoppedAt = p + 1;
                break;
            }
            values[p] = index;
        }
        // The four values give 24 bits, split into three bytes; char() keeps only the low 8 bits
        // of each shifted value.
        out += char((values[0] << 2) | (values[1] >> 4));
        out += char((values[1] << 4) | (values[2] >> 2));
        out += char((values[2] << 6) | values[3]);
    }
    // Trims the last group to the bytes its characters carry. After a stray at position s, drop
    // min(3, 5−s): s=3 leaves 1 byte. Otherwise drop 3 − L·6/8 for the L characters left over.
    // "QQ" has L=2, so 3−1=2 bytes are dropped, leaving 0x41.
    if (groups > 0)
        out.chop(stoppedAt > 0 ? qMin(3, 5 - stoppedAt) : 3 - (text.size() - (groups - 1) * 4) * 6 / 8);
    return out;
}

TEST(Base64Bytes, EncodesAsTheStandardAlphabetDoesForEveryLength)
{
    // A fixed seed gives the same data on every run, so a failing size can be reproduced.
    std::mt19937 random(7);
    QByteArray data(100, Qt::Uninitialized);
    for (char& b : data)
        b = char(random());
    for (qsizetype size = 0; size <= data.size(); ++size) {
        const QByteArray bytes = data.first(size);
        ASSERT_EQ(encoded(bytes), bytes.toBase64()) << size;
        // The same encoder also writes UTF-16 code units directly into a QString.
        QString wide(qsizetype(base64EncodedSize(std::size_t(size))), Qt::Uninitialized);
        base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(size),
                     reinterpret_cast<char16_t*>(wide.data()));
        ASSERT_EQ(wide, QString::fromLatin1(bytes.toBase64())) << size;
        // Qt's output, "=" padding included, must decode back to the original bytes.
        ASSERT_EQ(decoded(bytes.toBase64()), bytes) << size;
    }
}

// Text with characters outside the alphabet ("=", LF, other bytes) in any place, before,
// between and after runs of whole groups, decodes as the rules say character by character.
TEST(Base64Bytes, DecodesStrayCharactersByTheRules)
{
    std::mt19937 random(11);
    const QByteArray plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Strays include "=", LF, two punctuation marks, and 0x80 and 0xFF, whose high bit makes char
    // negative.
    const QByteArray stray = QByteArray("=\n*-\x80\xFF", 6);
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        const int size = int(random() % 40);
        for (int i = 0; i < size; ++i)
            text += random() % 8 == 0 ? stray[random() % stray.size()] : plain[random() % plain.size()];
        // On failure the text is shown in hex, since it may hold unprintable bytes.
        ASSERT_EQ(decoded(text), decodedCharByChar(text)) << text.toHex().constData();
    }
}

} // namespace
