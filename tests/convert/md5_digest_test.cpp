#include "convert/md5_digest.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

QByteArray digestBytes(const Md5Digest::Digest& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()));
}

// The test suite of RFC 1321.
TEST(Md5Digest, MatchesTheRfcSuite)
{
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(digestBytes(Md5Digest::of(c.input, std::strlen(c.input))).toHex(), QByteArray(c.digest)) << c.input;
}

// Pieces of any size, across the 64-byte blocks and the 56-byte padding edge, give the
// digest of the whole (Qt's own MD5 is the reference).
TEST(Md5Digest, PiecesGiveTheDigestOfTheWhole)
{
    std::mt19937 random(5);
    QByteArray data(300, Qt::Uninitialized);
    for (char& b : data)
        b = char(random());
    for (qsizetype size = 0; size <= data.size(); ++size) {
        const QByteArray whole = data.first(size);
        const QByteArray expected = QCryptographicHash::hash(whole, QCryptographicHash::Md5);
        Md5Digest md5;
        for (qsizetype at = 0; at < size;) {
            const qsizetype n = qMin<qsizetype>(size - at, qsizetype(random() % 70));
            md5.add(whole.constData() + at, std::size_t(n));
            at += n;
        }
        ASSERT_EQ(digestBytes(md5.finish()), expected) << size;
    }
}

} // namespace
