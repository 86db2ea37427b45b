/*
 * Runs lanzhou-cli http as a child process against a local TestHttpServer and checks its standard
 * output, standard error and exit status. The server's endpoints echo requests, set cookies,
 * redirect, trickle or stream without end. The tests check each --print view of a form POST, then
 * switches that change defaults and cancelling by signal. They also cover the --max-body limit,
 * body charset conversion, running out of memory, failures and usage errors, importing curl
 * commands and HAR files, and timing output. Exit 0 means a finished send, 1 a failed or cut-off
 * transfer, and 2 a usage error.
 */
#include "http/test_http_server.h"
#include "support/socket_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <csignal>

#include <sys/resource.h>

using testsupport::runCli;
using testsupport::TestHttpServer;

namespace {

// Decodes as UTF-8 so the checks can use Chinese literals and QString searches.
QString out(const testsupport::ProcessResult& r)
{
    return QString::fromUtf8(r.out);
}

TEST(CliHttp, DefaultOutputIsStatusHeadersAndBody)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    // The second header value ends in a semicolon. The check at the end expects it to be sent
    // without one.
    const auto r = runCli({"http", server.url("/echo?q=1"), "-H", "X-One: 1", "-H", "X-Two: 2;"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString text = out(r);
    EXPECT_TRUE(text.startsWith("HTTP/1.1 200 OK | ")) << r.out.constData();
    // The status line is the first line, and the header view right after it starts with
    // Content-Length.
    const qsizetype headers = text.indexOf('\n') + 1;
    EXPECT_EQ(text.mid(headers, 14), QStringLiteral("Content-Length"));
    // The body starts after the blank line that ends the headers. The echo endpoint answers with
    // the request as received.
    const qsizetype body = text.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(text.mid(body).startsWith("GET /echo?q=1\r\n")) << r.out.constData();
    EXPECT_TRUE(text.contains("X-One: 1\r\nX-Two: 2\r\n"));
}

TEST(CliHttp, PrintGivesEachViewOfAPost)
{
    TestHttpServer server;
    // The query carries the percent-encoded cookie sid=7; path=/, which the server returns in
    // Set-Cookie.
    const QString url = server.url("/cookies/set?c=sid%3D7%3B%20path%3D%2F");
    // The body has a leading and a trailing space. The code view shows it trimmed.
    const QStringList base {"http", url, "-H", "Cookie: old=1", "-d", " a=1&b=中 "};
    const struct {
        const char* what;
        std::function<void(const QString&)> check;
    } cases[] = {
        {"status",
         [](const QString& s) {
             EXPECT_TRUE(s.startsWith("HTTP/1.1 200 OK | ") && s.endsWith(" 字节\n")) << qPrintable(s);
         }},
        {"headers",
         [](const QString& s) {
             EXPECT_TRUE(s.contains("Set-Cookie: sid=7; path=/\r\n") && s.endsWith("\r\n\r\n")) << qPrintable(s);
         }},
        {"cookie", [](const QString& s) { EXPECT_EQ(s, QStringLiteral("path=/; sid=7; old=1")); }},
        {"cookies",
         [](const QString& s) {
             // One line per cookie: name, value and direction, received ones before the sent one.
             // The path attribute comes out as its own entry, indented by a space.
             EXPECT_EQ(s, QStringLiteral("sid\t7\tReceived\n path\t/\tReceived\nold\t1\tSend\n"));
         }},
        {"body", [](const QString& s) { EXPECT_EQ(s, QStringLiteral("ok")); }},
        {"code",
         [&](const QString& s) {
             // The code view gives generated source lines ending in CR LF. They hold the URL, the
             // trimmed body, the open and option calls, and one call per header, including the
             // form Content-Type that -d adds.
             EXPECT_TRUE(
                 s.contains("url = \"" + url
                            + "\"\r\nbody = \"a=1&b=中\"\r\nhttp.open(url , 真)\r\n"
                              "http.IgnoreError (真)\r\nhttp.Location (真)\r\n"
                              "http.SetRequestHeader (\"Cookie\", \"old=1\")\r\n"
                              "http.SetRequestHeader (\"Content-Type\", \"application/x-www-form-urlencoded\")\r\n"
                              "bin = 到字节集 (body)\r\n"))
                 << qPrintable(s);
         }},
        {"html",
         [](const QString& s) {
             // Only checked loosely: the table's heading text and the header call must appear.
             EXPECT_TRUE(s.contains("子程序名") && s.contains("SetRequestHeader")) << qPrintable(s.left(300));
         }},
    };
    for (const auto& c : cases) {
        const auto r = runCli(base + QStringList {"--print", c.what});
        EXPECT_EQ(r.exitCode, 0) << c.what << r.err.constData();
        c.check(out(r));
    }
}

TEST(CliHttp, SwitchesChangeThePageDefaults)
{
    TestHttpServer server;
    const QString redirect = server.url("/redirect?to=/echo");
    // Redirects are not followed unless --allow-redirects is given, so the redirect page's own
    // body is printed.
    EXPECT_EQ(out(runCli({"http", redirect, "--print", "body"})), QStringLiteral("redirecting"));
    EXPECT_TRUE(out(runCli({"http", redirect, "--allow-redirects", "--print", "body"})).startsWith("GET /echo"));

    const QString page = server.url("/charset/utf8-header");
    // By default the body is decoded by the charset in the header, so the sample text appears.
    // --no-auto-encode leaves the bytes undecoded.
    EXPECT_TRUE(out(runCli({"http", page, "--print", "body"})).contains(TestHttpServer::sampleText()));
    EXPECT_FALSE(
        out(runCli({"http", page, "--no-auto-encode", "--print", "body"})).contains(TestHttpServer::sampleText()));

    // The TLS server's certificate passes without --verify-tls. With the switch the send fails
    // with exit 1 and libcurl's error text on standard output.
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
        // sent counts the requests already seen, so this waits for this run's own request. The
        // signal then lands during the transfer.
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() > sent; }));
        ++sent;
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        // A normal exit with status 1 shows the CLI handled the signal instead of being terminated
        // by it.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(text.startsWith(QStringLiteral("已取消 | "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(" ms\n")));
    }
    // Each cancelled send leaves the server with one answer it could not finish.
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.abandonedAnswers() == 2; }));
}

// An answer without end stops at --max-body: what came is kept and printed, the status line
// says why it ends there, and the exit status is 1.
TEST(CliHttp, MaxBodyStopsAnEndlessAnswer)
{
    TestHttpServer server;
    const struct {
        const char* size;
        qsizetype bytes;
        const char* said;
    } cases[] = {
        {"512K", 512 << 10, "回应超过 0.5 MB，已停止接收"},
        {"2m", 2 << 20, "回应超过 2 MB，已停止接收"},
        {"3000", 3000, "回应超过 0.00286102 MB，已停止接收"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The chunked endpoint sends no length, so only the limit ends the transfer. The status
        // line ends with the byte count and the reason.
        const auto status = runCli({"http", server.url("/endless/chunked"), "--max-body", c.size, "--print", "status"});
        EXPECT_EQ(status.exitCode, 1);
        EXPECT_TRUE(
            out(status).endsWith(QStringLiteral(" | %1 字节 | %2\n").arg(c.bytes).arg(QString::fromUtf8(c.said))))
            << status.out.constData();
        const auto body = runCli({"http", server.url("/endless/plain"), "--max-body", c.size, "--print", "body"});
        EXPECT_EQ(body.exitCode, 1);
        // Exactly the limit's worth of x bytes is printed: what came before the cut is kept.
        EXPECT_EQ(body.out, QByteArray(c.bytes, 'x'));
    }
    // A body within the limit is whole and the send succeeds.
    EXPECT_EQ(runCli({"http", server.url("/bytes/100"), "--max-body", "100", "--print", "status"}).exitCode, 0);
    // Zero, a non-number, a negative, an unknown suffix and an overflowing size are all usage
    // errors.
    for (const char* bad : {"0", "lots", "-5", "1T", "99999999999999999G"}) {
        const auto r = runCli({"http", server.url("/small.txt"), "--max-body", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_TRUE(r.err.startsWith("lanzhou-cli http: ")) << r.err.constData();
    }
}

// The body goes out in the charset the Content-Type names; without one in GBK, and the
// characters GBK lacks are counted on standard error as in the status line.
TEST(CliHttp, BodyCharsetAndItsNote)
{
    TestHttpServer server;
    const QString body = QStringLiteral("{\"e\":\"😀 é\"}");
    const auto utf8 = runCli({"http", server.url("/echo"), "-d", body, "-H",
                              "Content-Type: application/json; charset=utf-8", "--print", "status"});
    EXPECT_EQ(utf8.exitCode, 0);
    // A Content-Type naming utf-8 sends the body as UTF-8, with nothing on standard error.
    EXPECT_EQ(server.lastRequest().body, body.toUtf8());
    EXPECT_EQ(utf8.err, QByteArray());

    const auto gbk = runCli({"http", server.url("/echo"), "-d", body, "--print", "status"});
    EXPECT_EQ(gbk.exitCode, 0);
    // Without a Content-Type the body goes out in GBK. The emoji has no GBK code and becomes ?,
    // and é becomes a two-byte GBK code.
    EXPECT_EQ(server.lastRequest().body, QByteArray("{\"e\":\"? \xA8\xA6\"}"));
    const QString note = QStringLiteral("有 1 个字符没有 GBK 编码，已按“?”发送");
    // The same count appears as a warning on standard error and at the end of the status line.
    EXPECT_EQ(QString::fromUtf8(gbk.err), QStringLiteral("lanzhou-cli http: warning: ") + note + QStringLiteral("\n"));
    EXPECT_TRUE(out(gbk).endsWith(QStringLiteral(" | ") + note + QStringLiteral("\n"))) << gbk.out.constData();
}

// Memory that runs out while an answer comes in (here an address-space limit below what
// the default body limit would take) is the transfer's error, never an exception thrown
// through libcurl: the process says so and exits 1.
TEST(CliHttp, MemoryRunningOutIsAFailedTransfer)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory takes more address space than the limit allows";
#endif
    TestHttpServer server;
    QProcess process;
    process.setChildProcessModifier([] {
        // Caps the child's address space at 512 MiB (512 << 20 bytes), soft and hard limits alike.
        // The cap is set in the child before the CLI starts.
        const rlimit limit {rlim_t(512) << 20, rlim_t(512) << 20};
        setrlimit(RLIMIT_AS, &limit);
    });
    // The endless body would grow past the cap. The expected result is a normal exit 1 with
    // libcurl's out-of-memory text, not a crash.
    process.start(QStringLiteral(LANZHOU_CLI_PATH), {"http", server.url("/endless/plain"), "--print", "status"});
    const testsupport::ProcessResult r = testsupport::finishProcess(process, 120000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    EXPECT_TRUE(out(r).startsWith(QStringLiteral("请求失败：out of memory"))) << r.out.constData();
}

TEST(CliHttp, FailuresAndUsage)
{
    const testsupport::RefusingPort refusing;
    const auto refused = runCli({"http", QStringLiteral("http://127.0.0.1:%1/").arg(refusing.port())});
    EXPECT_EQ(refused.exitCode, 1);
    // The libcurl failure text comes first on standard output.
    EXPECT_TRUE(out(refused).startsWith("请求失败：connection refused")) << refused.out.constData();
    // A failed send still prints the header view and the body view, both empty.
    EXPECT_TRUE(out(refused).endsWith("\n\r\n")); // empty header view, empty body

    // A missing URL, an unknown view, -H without a value, an unknown switch and two URLs are each
    // usage errors.
    for (const QStringList& args :
         {QStringList {"http"}, QStringList {"http", "http://h/", "--print", "all"},
          QStringList {"http", "http://h/", "-H"}, QStringList {"http", "http://h/", "--bogus"},
          QStringList {"http", "http://a/", "http://b/"}}) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.err.startsWith("lanzhou-cli http: ")) << r.err.constData();
    }
}

TEST(CliHttp, ImportSendsTheCommandAndTheCommandLineOverridesIt)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    // Uses shell line continuations, an ANSI-C quoted body with an escaped quote, and a --retry
    // option the CLI does not take over.
    const QByteArray command = "curl '" + server.url("/echo/imported").toUtf8()
                               + "' \\\n  -X 'PUT' \\\n  -H 'content-type: application/json' \\\n  -H 'X-Old: 1' \\\n"
                                 "  --data-raw $'{\"名\":\"it\\'s\"}' --retry 2";
    // "--import -" reads the command from standard input.
    const auto sent = runCli({"http", "--import", "-", "--print", "status"}, command);
    ASSERT_EQ(sent.exitCode, 0) << sent.err.constData();
    EXPECT_EQ(server.lastRequest().method, QByteArray("PUT"));
    EXPECT_EQ(server.lastRequest().body, QString::fromUtf8("{\"名\":\"it's\"}").toUtf8());
    // What was not taken over is named on standard error.
    EXPECT_TRUE(sent.err.contains("--retry")) << sent.err.constData();

    // Command-line switches replace the method, the header of the same name, the body and the URL
    // the import gave.
    const auto overridden = runCli({"http", "--import", "-", "-X", "PATCH", "-H", "X-Old: 2", "-d", "x=1", "--print",
                                    "status", server.url("/echo/other")},
                                   command);
    ASSERT_EQ(overridden.exitCode, 0) << overridden.err.constData();
    EXPECT_EQ(server.lastRequest().method, QByteArray("PATCH"));
    EXPECT_EQ(server.lastRequest().target, QByteArray("/echo/other"));
    EXPECT_EQ(server.lastRequest().body, QByteArray("x=1"));
    int olds = 0;
    for (const auto& [name, value] : server.lastRequest().headers) {
        if (name == "X-Old") {
            ++olds;
            EXPECT_EQ(value, QByteArray("2"));
        }
    }
    // The imported X-Old is replaced, not sent alongside the new one, so exactly one is sent, with
    // value 2.
    EXPECT_EQ(olds, 1);

    // --print code and curl, without sending.
    const int before = server.requests().size();
    // The recorded count from before lets the final check prove that --no-send sent nothing for
    // either view.
    const auto code = runCli({"http", "--import", "-", "--print", "code", "--no-send"}, command);
    ASSERT_EQ(code.exitCode, 0);
    // For a PUT the generated open call carries the method as an extra argument.
    EXPECT_TRUE(out(code).contains("http.open(url , 真, 真, \"PUT\")\r\n")) << code.out.constData();
    const auto curl
        = runCli({"http", "--import", "-", "--print", "curl", "--no-send", "--proxy", "socks5h://p:1"}, command);
    ASSERT_EQ(curl.exitCode, 0);
    EXPECT_TRUE(out(curl).startsWith("curl '" + server.url("/echo/imported") + "' \\\n  -X 'PUT' \\\n"))
        << curl.out.constData();
    // --proxy is written into the curl output as -x.
    EXPECT_TRUE(out(curl).contains("-x 'socks5h://p:1'"));
    EXPECT_EQ(server.requests().size(), before);
}

TEST(CliHttp, HarEntriesAndTiming)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    QFile file(QStringLiteral(LANZHOU_TEST_DATA_DIR "/http/two-requests.har"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every PORT in the fixture becomes the running server's port, so its entries reach this
    // server.
    const QString har
        = testsupport::writeTempFile("two.har", file.readAll().replace("PORT", QByteArray::number(server.port())));
    // Without --entry the first entry is sent, and it is a DELETE.
    const auto first = runCli({"http", "--import", har, "--print", "timing"});
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    EXPECT_EQ(server.lastRequest().method, QByteArray("DELETE"));
    const QStringList lines = out(first).split('\n', Qt::SkipEmptyParts);
    // Five timing lines, each in ms. The first and last start with their fixed labels.
    ASSERT_EQ(lines.size(), 5) << first.out.constData();
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(" ms")) << qPrintable(line);
    EXPECT_TRUE(lines[0].startsWith("名称解析 "));
    EXPECT_TRUE(lines[4].startsWith("总耗时 "));

    const auto second = runCli({"http", "--import", har, "--entry", "2", "--print", "status"});
    ASSERT_EQ(second.exitCode, 0) << second.err.constData();
    EXPECT_EQ(server.lastRequest().method, QByteArray("POST"));
    // An entry past the file's two, a missing file and text that is not a command each exit 1, not
    // 2.
    EXPECT_EQ(runCli({"http", "--import", har, "--entry", "3"}).exitCode, 1);
    EXPECT_EQ(runCli({"http", "--import", testsupport::tempFilePath("missing.har")}).exitCode, 1);
    EXPECT_EQ(runCli({"http", "--import", "-"}, "not a command").exitCode, 1);
    // A transfer that fails exits 1 with --print timing as well.
    const testsupport::RefusingPort refusing;
    EXPECT_EQ(
        runCli({"http", QStringLiteral("http://127.0.0.1:%1/").arg(refusing.port()), "--print", "timing"}).exitCode, 1);
    // These combinations are usage errors: --no-send with the default view, --entry without
    // --import, and --print curl without a URL.
    for (const QStringList& args :
         {QStringList {"http", "http://h/", "--no-send"}, QStringList {"http", "http://h/", "--entry", "2"},
          QStringList {"http", "--print", "curl"}}) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.err.startsWith("lanzhou-cli http: ")) << r.err.constData();
    }
}

} // namespace
