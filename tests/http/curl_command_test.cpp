/*
 * Checks that curlCommand turns SendInputs into a curl command line that makes the same request as
 * the program's own HTTP session, and that bashQuoted quotes any bytes so bash gives them back
 * unchanged. Each case is sent to a local test server once through runSend and once through the
 * generated command. The server's record of each request is reduced by seenRequest and the two are
 * compared. A last test pins the exact text produced for proxy, HTTP/1.1, redirect and method
 * switches.
 */
#include "http/curl_command.h"

#include "convert/text_codec.h"
#include "http/http_session.h"
#include "http/test_http_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using testsupport::SeenRequest;
using testsupport::TestHttpServer;

namespace {

TEST(BashQuoted, BashGivesBackEveryByte)
{
    // Bytes 1 to 255; 0 is left out because a command-line argument is a C string and cannot hold
    // it.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    for (const QByteArray& bytes : {QByteArray("plain text/?&=%"), QByteArray("it's \"quoted\" $HOME `x` !"),
                                    QByteArray("\\n is not a line\nbut this is\r\n\t"),
                                    QString::fromUtf8("中文 ünï").toUtf8(), all, QByteArray()}) {
        // printf %s writes its argument with nothing added, so the program's output must equal the
        // input bytes exactly; the empty input is included.
        const auto result = testsupport::runProgram(
            QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + bashQuoted(bytes)});
        EXPECT_EQ(result.out, bytes) << bashQuoted(bytes).toStdString();
    }
}

TEST(CurlCommand, CurlSendsWhatTheSessionSends)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    struct Case {
        const char* method;
        const char* path;
        const char* headers;
        const char* body;
        // When set, bodyBytes carries the body's raw UTF-8 bytes instead of leaving the text to be
        // encoded.
        bool exact; // the body's UTF-8 bytes are sent as they are
        QList<QByteArray> sentNames; // self-added names the request sets
    } cases[] = {
        {"", "/echo?a=1&b=%E4%B8%AD", "Referer: http://x/\r\nX-Empty:\r\nCookie: sid=abc; t=1", "", false, {}},
        {"",
         "/echo/json",
         "Content-Type: application/json",
         "{\"text\":\"it's 中文 and ! and \\\"quotes\\\"\"}",
         true,
         {}},
        {"", "/echo/form", "", "a=1&b=%25&c=中", false, {}},
        {"PUT", "/echo/put", "Accept: text/plain\r\nUser-Agent: own", "k=v", false, {"accept", "user-agent"}},
        {"DELETE", "/echo/item/7", "", "", false, {}},
        {"PATCH", "/echo/p", "Content-Type: text/plain; charset=gbk", "改一下", false, {}},
        {"POST", "/echo/empty", "", "", false, {}},
        {"OPTIONS", "/echo/[x]{y}", "", "", false, {}},
        {"HEAD", "/echo/head", "X-A: 1\r\nx-a: 2", "", false, {}},
    };
    HttpSession session;
    const TextCodec codec;
    for (const Case& c : cases) {
        SendInputs in;
        in.method = QString::fromLatin1(c.method);
        in.url = server.url(QString::fromUtf8(c.path));
        in.headersText = QString::fromUtf8(c.headers);
        in.body = QString::fromUtf8(c.body);
        if (c.exact)
            in.bodyBytes = QByteArray(c.body);
        // Redirects allowed here, which is why every command below must end in -L.
        in.forbidRedirects = false;
        const SendOutcome out = runSend(session, codec, in);
        ASSERT_TRUE(out.answered) << out.status.toStdString();
        // The server's last request as sent by the session, kept to compare with what curl sends
        // for the same inputs.
        const SeenRequest ours = testsupport::seenRequest(server.lastRequest(), c.sentNames);

        const QString command = curlCommand(in);
        EXPECT_TRUE(command.endsWith(QLatin1String("-k \\\n  -L"))) << command.toStdString();
        ASSERT_TRUE(testsupport::runCurlCommand(command)) << command.toStdString();
        EXPECT_EQ(testsupport::seenRequest(server.lastRequest(), c.sentNames), ours) << command.toStdString();
    }
}

TEST(CurlCommand, SwitchesAndMethodFollowTheInputs)
{
    SendInputs in;
    in.url = QStringLiteral("https://example.com/路径?q=1");
    in.ignoreErrors = false;
    in.forbidRedirects = true;
    in.proxy = QStringLiteral("socks5h://u:p@127.0.0.1:1080");
    in.http1Only = true;
    // With ignoreErrors off and redirects forbidden, neither -k nor -L appears. The non-ASCII path
    // is percent-encoded as UTF-8, the proxy becomes -x and http1Only becomes --http1.1.
    EXPECT_EQ(curlCommand(in), QStringLiteral("curl 'https://example.com/%E8%B7%AF%E5%BE%84?q=1' \\\n"
                                              "  -x 'socks5h://u:p@127.0.0.1:1080' \\\n  --http1.1"));
    in.proxy.clear();
    in.http1Only = false;
    in.method = QStringLiteral("GET");
    in.body = QStringLiteral("x=1");
    // A method typed as GET is written out with -X even with a body. The body goes as --data-raw
    // with a form Content-Type header added.
    EXPECT_EQ(curlCommand(in), QStringLiteral("curl 'https://example.com/%E8%B7%AF%E5%BE%84?q=1' \\\n  -X 'GET' \\\n"
                                              "  -H 'Content-Type: application/x-www-form-urlencoded' \\\n"
                                              "  --data-raw 'x=1'"));
}

} // namespace
