#include "convert/hex_view.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(HexView, LaidOutAsHexdumpDoes)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    for (const QByteArray& bytes : {QByteArray("Hello"), QByteArray(16, 'x'), QByteArray("0123456789abcdefg"), all,
                                    QString::fromUtf8("中文 GBK").toUtf8()}) {
        const auto peer
            = testsupport::runProgram(QStringLiteral("hexdump"), {QStringLiteral("-C"), QStringLiteral("-v")}, bytes);
        ASSERT_EQ(peer.exitCode, 0);
        EXPECT_EQ(hexView(bytes).replace(QLatin1String("\r\n"), QLatin1String("\n")), QString::fromLatin1(peer.out));
    }
    EXPECT_EQ(hexView(QByteArrayView()), QString());
}

} // namespace
