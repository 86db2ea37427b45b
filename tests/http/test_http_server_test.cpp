#include "http/test_http_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::TestHttpServer;

size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Fetches a URL with plain libcurl, trusting the given certificate when there is one.
std::string fetch(const QString& url, const QString& caFile = QString(), long* status = nullptr)
{
    CURL* curl = curl_easy_init();
    std::string body;
    const QByteArray u = url.toUtf8();
    const QByteArray ca = caFile.toLocal8Bit();
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    const CURLcode rc = curl_easy_perform(curl);
    if (status)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK ? body : "failed: " + std::string(curl_easy_strerror(rc));
}

TEST(TestHttpServer, AnswersOnLoopbackAndRecordsRequests)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string echo = fetch(server.url("/echo/x?y=1"));
    EXPECT_EQ(echo.rfind("GET /echo/x?y=1\r\n", 0), 0u) << echo;
    EXPECT_EQ(server.lastRequest().target, "/echo/x?y=1");
    EXPECT_EQ(fetch(server.url("/bytes/300")).size(), 300u);
}

TEST(TestHttpServer, TlsServerCertificateVerifiesAgainstItself)
{
    TestHttpServer server(TestHttpServer::Tls::On);
    ASSERT_TRUE(server.isRunning());
    EXPECT_EQ(fetch(server.url("/small.txt"), server.certificatePath()), "a small file for the tests\n");
    EXPECT_EQ(fetch(server.url("/small.txt")).rfind("failed:", 0), 0u);
}

TEST(TestHttpServer, CharsetPagesCarryTheSampleInTheirCharset)
{
    TestHttpServer server;
    for (const auto& page : TestHttpServer::charsetPages()) {
        const std::string body = fetch(server.url(QStringLiteral("/charset/") + QLatin1String(page.name)));
        EXPECT_EQ(QByteArray::fromStdString(body), TestHttpServer::charsetPageBody(page)) << page.name;
    }
}

} // namespace
