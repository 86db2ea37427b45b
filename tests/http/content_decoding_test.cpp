/*
 * Checks decodeContent, which undoes a Content-Encoding on a response body under a size cap and
 * reports the codings it saw and any problem. In the first table every case must come back as
 * received, with decoded false and the expected message. The second test checks that gzip members
 * written one after another are all decompressed.
 */
#include "http/content_decoding.h"

#include "http/test_http_server.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TestHttpServer;

TEST(ContentDecoding, BodiesThatStayAsReceived)
{
    const QByteArray text = "some text, some text, some text";
    const QByteArray gzipped = TestHttpServer::gzip(text);
    // 2 MB of zeros compress to very little but expand past the 1 MB cap given below, so the cap
    // is what stops them.
    const QByteArray zeros(2 << 20, '\0');
    const struct {
        QByteArray body;
        const char* coding;
        const char* codings; // as reported
        const char* problem;
    } cases[] = {
        {text, "", "", ""}, // nothing named
        {text, " identity ", "", ""}, // no coding
        {QByteArray(), "gzip", "gzip", ""}, // no body (HEAD, 204, 304)
        {text, "compress", "compress", "不支持的编码 compress"},
        {gzipped.left(gzipped.size() - 9), "gzip", "gzip", "数据损坏"}, // cut short
        {text, "br", "br", "数据损坏"},
        {TestHttpServer::gzip(zeros), "GZIP", "gzip", "解压后超过 1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coding);
        // The cap is 1 << 20 = 1048576 bytes of decoded output.
        const DecodedContent out = decodeContent(c.body, QString::fromLatin1(c.coding), qsizetype(1) << 20);
        EXPECT_FALSE(out.decoded);
        EXPECT_EQ(out.body, c.body);
        EXPECT_EQ(out.codings, QString::fromLatin1(c.codings));
        EXPECT_EQ(out.problem, QString::fromUtf8(c.problem));
    }
}

TEST(ContentDecoding, GzipMembersFollowingEachOtherAreAllRead)
{
    // "x-gzip" is taken as gzip, and two members written back to back must give both texts in
    // order.
    const DecodedContent out = decodeContent(TestHttpServer::gzip("first ") + TestHttpServer::gzip("second"), "x-gzip");
    EXPECT_TRUE(out.decoded);
    EXPECT_EQ(out.body, "first second");
}

} // namespace
