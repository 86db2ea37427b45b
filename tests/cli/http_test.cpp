#include "http/test_http_server.h"
#include "support/socket_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>


using testsupport::runCli;
using testsupport::TestHttpServer;

namespace {


QString out(const testsupport::ProcessResult& r)
{
    return QString::fromUtf8(r.out);
}

TEST(CliHttp, DefaultOutputIsStatusHeadersAndBody)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    const auto r = runCli({"http", server.url("/echo?q=1"), "-H", "X-One: 1", "-H", "X-Two: 2;"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString text = out(r);
    EXPECT_TRUE(text.startsWith("HTTP/1.1 200 OK | ")) << r.out.constData();
    const qsizetype headers = text.indexOf('\n') + 1;
    EXPECT_EQ(text.mid(headers, 14), QStringLiteral("Content-Length"));
    const qsizetype body = text.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(text.mid(body).startsWith("GET /echo?q=1\r\n")) << r.out.constData();
    EXPECT_TRUE(text.contains("X-One: 1\r\nX-Two: 2\r\n"));
}

TEST(CliHttp, PrintGivesEachViewOfAPost)
{
    TestHttpServer server;
    const QString url = server.url("/cookies/set?c=sid%3D7%3B%20path%3D%2F");
    const QStringList base{"http", url, "-H", "Cookie: old=1", "-d", " a=1&b=中 "};
    const struct {
        const char* what;
        std::function<void(const QString&)> check;
    } cases[] = {
        {"status", [](const QString& s) { EXPECT_TRUE(s.startsWith("HTTP/1.1 200 OK | ") && s.endsWith(" 字节\n")) << qPrintable(s); }},
        {"headers", [](const QString& s) { EXPECT_TRUE(s.contains("Set-Cookie: sid=7; path=/\r\n") && s.endsWith("\r\n\r\n")) << qPrintable(s); }},
        {"cookie", [](const QString& s) { EXPECT_EQ(s, QStringLiteral("path=/; sid=7; old=1")); }},
        {"cookies", [](const QString& s) { EXPECT_EQ(s, QStringLiteral("sid\t7\tReceived\n path\t/\tReceived\nold\t1\tSend\n")); }},
        {"body", [](const QString& s) { EXPECT_EQ(s, QStringLiteral("ok")); }},
        {"code", [&](const QString& s) {
             EXPECT_TRUE(s.contains("url = \"" + url + "\"\r\nbody = \"a=1&b=中\"\r\nhttp.open(url , 真)\r\n"
                                    "http.IgnoreError (真)\r\nhttp.Location (真)\r\n"
                                    "http.SetRequestHeader (\"Cookie\", \"old=1\")\r\n"
                                    "http.SetRequestHeader (\"Content-Type\", \"application/x-www-form-urlencoded\")\r\n"
                                    "bin = 到字节集 (body)\r\n")) << qPrintable(s);
         }},
        {"html", [](const QString& s) { EXPECT_TRUE(s.contains("子程序名") && s.contains("SetRequestHeader")) << qPrintable(s.left(300)); }},
    };
    for (const auto& c : cases) {
        const auto r = runCli(base + QStringList{"--print", c.what});
        EXPECT_EQ(r.exitCode, 0) << c.what << r.err.constData();
        c.check(out(r));
    }
}

TEST(CliHttp, SwitchesChangeThePageDefaults)
{
    TestHttpServer server;
    const QString redirect = server.url("/redirect?to=/echo");
    EXPECT_EQ(out(runCli({"http", redirect, "--print", "body"})), QStringLiteral("redirecting"));
    EXPECT_TRUE(out(runCli({"http", redirect, "--allow-redirects", "--print", "body"})).startsWith("GET /echo"));

    const QString page = server.url("/charset/utf8-header");
    EXPECT_TRUE(out(runCli({"http", page, "--print", "body"})).contains(TestHttpServer::sampleText()));
    EXPECT_FALSE(out(runCli({"http", page, "--no-auto-encode", "--print", "body"})).contains(TestHttpServer::sampleText()));

    TestHttpServer tls(TestHttpServer::Tls::On);
    EXPECT_EQ(runCli({"http", tls.url("/small.txt"), "--print", "status"}).exitCode, 0);
    const auto verified = runCli({"http", tls.url("/small.txt"), "--verify-tls", "--print", "status"});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_TRUE(out(verified).startsWith("请求失败：certificate problem")) << verified.out.constData();
}

// SIGINT (Ctrl+C) or SIGTERM during a send to a server that trickles a byte a second
// cancels it: the status line says so and the exit status is 1.
TEST(CliHttp, SignalsCancelTheSend)
{
    TestHttpServer server;
    int sent = 0;
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QProcess process;
        process.start(QStringLiteral(LANZHOU_CLI_PATH), {"http", server.url("/trickle/600")});
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() > sent; }));
        ++sent;
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(text.startsWith(QStringLiteral("已取消 | "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(" ms\n")));
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.abandonedAnswers() == 2; }));
}

TEST(CliHttp, FailuresAndUsage)
{
    const testsupport::RefusingPort refusing;
    const auto refused = runCli({"http", QStringLiteral("http://127.0.0.1:%1/").arg(refusing.port())});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(out(refused).startsWith("请求失败：connection refused")) << refused.out.constData();
    EXPECT_TRUE(out(refused).endsWith("\n\r\n")); // empty header view, empty body

    for (const QStringList& args : {QStringList{"http"}, QStringList{"http", "http://h/", "--print", "all"},
                                    QStringList{"http", "http://h/", "-H"}, QStringList{"http", "http://h/", "--bogus"},
                                    QStringList{"http", "http://a/", "http://b/"}}) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.err.startsWith("lanzhou-cli http: ")) << r.err.constData();
    }
}

} // namespace
