/*
 * Tests the send workflow, from planning a request to showing its answer. planSend turns
 * SendInputs into a SendPlan: the method, the trimmed body, the header text with any added
 * Content-Type, and generated request code framed by kHead and kTail. Helper functions split
 * header lines and cookies and detect and decode charsets. runSend drives an HttpSession against a
 * local TestHttpServer and yields a SendOutcome. The SendWorkflow fixture gives each test its own
 * server, session and codec, so cookies kept between sends live only within one test.
 */
#include "http/send_workflow.h"

#include "base/cancel_flag.h"
#include "convert/ansi.h"
#include "convert/text_codec.h"
#include "http/http_session.h"
#include "http/test_http_server.h"
#include "support/socket_peer.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <csignal>
#include <sys/resource.h>

using testsupport::TestHttpServer;

namespace {

// Returns a marker rather than an empty array when the file cannot be opened, so a missing file
// never compares equal to expected contents.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Fixed preamble that the expected request code starts with: the version line, the routine header,
// and the local variables that the per-request lines and kTail assign.
const QString kHead = QStringLiteral(".版本 2\r\n\r\n.子程序 Winhttp\r\n.局部变量 http, _WinHttp2\r\n"
                                     ".局部变量 url, 文本型\r\n.局部变量 body, 文本型\r\n.局部变量 bin, 字节集\r\n"
                                     ".局部变量 ResponseHeaders, 文本型\r\n.局部变量 ResponseBody, 字节集\r\n"
                                     ".局部变量 Session, 文本型\r\n");
// Fixed ending of the expected code: turns body into bytes, sends them, then reads the headers,
// the body and the cookie into the locals declared in kHead.
const QString kTail = QStringLiteral("bin = 到字节集 (body)\r\nhttp.Send (bin)\r\n"
                                     "ResponseHeaders = http.GetAllResponseHeaders ()\r\n"
                                     "ResponseBody = http.GetResponseBody ()\r\nSession = http.GetCookie ()\r\n");

// A body of blanks counts as empty once trimmed, so the plan stays a GET with no header text, and
// open() gets only the URL; the defaults of ignoreErrors and forbidRedirects give the opposite
// literals to the next test, which sets both false.
TEST(SendPlan, GetCodeIsExact)
{
    SendInputs in;
    in.url = QStringLiteral("http://127.0.0.1:1/p?a=1");
    in.body = QStringLiteral("   ");
    const SendPlan plan = planSend(in);
    EXPECT_FALSE(plan.isPost);
    EXPECT_EQ(plan.headersText, QString());
    EXPECT_EQ(plan.requestCode,
              kHead
                  + QStringLiteral("url = \"http://127.0.0.1:1/p?a=1\"\r\nbody = \"\"\r\n"
                                   "http.open(url)\r\nhttp.IgnoreError (真)\r\nhttp.Location (真)\r\n")
                  + kTail);
}

// A non-blank body makes the plan a POST and is trimmed at both ends. Quotes and line breaks
// cannot stay inside a literal, so they are split out as concatenated named constants, and each
// literal ends with an empty string. The colonless "broken line" stays in headersText but yields
// no SetRequestHeader, and the Referer value loses its trailing ';'.
TEST(SendPlan, PostAddsContentTypeOnALineOfItsOwnAndEscapesLiterals)
{
    SendInputs in;
    in.url = QStringLiteral("http://h/say?q=\"hi\"");
    in.headersText = QStringLiteral("Referer: http://h/;\r\nbroken line\r\nCookie: a=1");
    in.body = QStringLiteral(" x=1\r\ny=\"2\" ");
    in.ignoreErrors = false;
    in.forbidRedirects = false;
    const SendPlan plan = planSend(in);
    EXPECT_TRUE(plan.isPost);
    EXPECT_EQ(plan.body, QStringLiteral("x=1\r\ny=\"2\""));
    EXPECT_EQ(plan.bodyBytes, QByteArray("x=1\r\ny=\"2\""));
    // The user's text has no final line break, so one is put before the added line, which ends
    // with its own CRLF.
    EXPECT_EQ(plan.headersText,
              in.headersText + QStringLiteral("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_EQ(
        plan.requestCode,
        kHead
            + QStringLiteral("url = \"http://h/say?q=\" + #引号 + \"hi\" + #引号 + \"\"\r\n"
                             "body = \"x=1\" + #换行符 + \"y=\" + #引号 + \"2\" + #引号 + \"\"\r\n"
                             "http.open(url , 真)\r\nhttp.IgnoreError (假)\r\nhttp.Location (假)\r\n"
                             "http.SetRequestHeader (\"Referer\", \"http://h/\")\r\n"
                             "http.SetRequestHeader (\"Cookie\", \"a=1\")\r\n"
                             "http.SetRequestHeader (\"Content-Type\", \"application/x-www-form-urlencoded\")\r\n")
            + kTail);

    // A Content-Type of the user's, in any letter case, is kept and not doubled.
    in.headersText = QStringLiteral("content-type: application/json\r\n");
    EXPECT_EQ(planSend(in).headersText, in.headersText);
}

TEST(SendPlan, HeaderLines)
{
    // Names keep inner and trailing blanks ("C "), while values lose outer blanks and one trailing
    // ';' ("x:y ;; " becomes "x:y ;"). Only the first colon splits, a line with a blank name is
    // dropped, and "D:" yields an empty value. Lone LF and lone CR also end a line, and lines that
    // are blank once trimmed appear in neither list.
    const struct {
        const char* text;
        QStringList namesAndValues;
        QStringList dropped; // the lines left out, which the page names
    } cases[] = {
        {"A: 1\r\nB:2;\r\n", {"A", "1", "B", "2"}, {}},
        {"no colon\r\n\r\nC :  x:y ;; \r\n", {"C ", "x:y ;"}, {"no colon"}},
        {": nameless\r\n  : blank\r\nD:", {"D", ""}, {": nameless", "  : blank"}},
        {"E: 1\nF: 2\rG: 3\r\n  \r\n", {"E", "1", "F", "2", "G", "3"}, {}},
    };
    // Flattening the pairs into one list lets a single comparison check names, values and their
    // order together.
    for (const auto& c : cases) {
        QStringList got;
        for (const HeaderLine& h : splitHeaderLines(QString::fromUtf8(c.text)))
            got << h.name << h.value;
        EXPECT_EQ(got, c.namesAndValues) << c.text;
        EXPECT_EQ(droppedHeaderLines(QString::fromUtf8(c.text)), c.dropped) << c.text;
    }
}

// sentCookieText takes the value of a Cookie header in any letter case and ignores Set-Cookie.
// cookieRows splits on ';' and then at the first '=', so "b==" stays whole as the value. A name
// keeps its leading blank (" c"), a part without '=' ("flag") gets an empty name, and every row
// carries the given type. Empty text gives no rows.
TEST(SendPlan, SentCookieAndCookieRows)
{
    EXPECT_EQ(sentCookieText(QStringLiteral("Referer: x\r\nCookie: a=1; b=2")), QStringLiteral("a=1; b=2"));
    EXPECT_EQ(sentCookieText(QStringLiteral("COOKIE: a=1\r\n")), QStringLiteral("a=1"));
    EXPECT_EQ(sentCookieText(QStringLiteral("Set-Cookie: a=1\r\n")), QString());

    const QList<CookieRow> rows = cookieRows(QStringLiteral("a=b==; c=1;flag"), QStringLiteral("Send"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, QStringLiteral("a"));
    EXPECT_EQ(rows[0].value, QStringLiteral("b=="));
    EXPECT_EQ(rows[1].name, QStringLiteral(" c"));
    EXPECT_EQ(rows[2].name, QString());
    EXPECT_EQ(rows[2].type, QStringLiteral("Send"));
    EXPECT_TRUE(cookieRows(QString(), QStringLiteral("Received")).isEmpty());
}

// The Content-Type parameter is found with its quotes removed and its letter case kept. A charset=
// anywhere in the body is also found, even outside a meta tag, and it ends before a quote, a blank
// or a comma. The header text is searched the same way. When none of them declares a charset, the
// result is empty.
TEST(Charset, Detection)
{
    const struct {
        const char* contentType;
        const char* body;
        const char* headers;
        const char* charset;
    } cases[] = {
        {" text/html; charset=UTF-8", "", "", "UTF-8"},
        {" text/html; charset=\"gbk\"", "", "", "gbk"},
        {" text/html", "<meta content=\"text/html; charset=utf-8\">", "", "utf-8"},
        {" text/html", "<meta charset=big5 >", "", "big5"},
        {" text/html", "charset=shift_jis,", "", "shift_jis"},
        {" text/html", "<p>no declaration</p>", "", ""},
        {" text/html", "", "X-Charset: charset=koi8-r\r\n", "koi8-r"},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectCharset(QString::fromUtf8(c.contentType), QByteArray(c.body), QString::fromUtf8(c.headers)),
                  QString::fromUtf8(c.charset))
            << c.contentType << " / " << c.body;
}

TEST(Charset, Decoding)
{
    // The rows naming GB2312 and gbk decode AnsiBytes output, so they expect the system code page
    // to encode this text as those charsets do.
    const TextCodec codec;
    const QString text = QStringLiteral("中文页面");
    // An undeclared body that is valid UTF-8 reads as UTF-8, otherwise it is read in the system
    // code page, and an unknown charset name falls back the same way. With autoEncode off, the
    // bytes are read in the system code page whatever is named. The text ends at the first NUL
    // byte.
    const struct {
        QByteArray bytes;
        const char* charset;
        bool autoEncode;
        QString expected;
    } cases[] = {
        {text.toUtf8(), "utf-8", true, text},
        {text.toUtf8(), "", true, text}, // undeclared but valid UTF-8
        {AnsiBytes(text), "", true, text}, // undeclared, not UTF-8: the system code page
        {AnsiBytes(text), "GB2312", true, text},
        {AnsiBytes(text), "gbk", true, text},
        {QByteArray("\xA4\xA4\xA4\xE5", 4), "big5", true, QStringLiteral("中文")},
        {QByteArray("caf\xE9", 4), "iso-8859-1", true, QStringLiteral("café")},
        {AnsiBytes(text), "no-such-charset", true, text},
        {text.toUtf8(), "utf-8", false, AnsiText(text.toUtf8())},
        {QByteArray("ab\0cd", 5), "", true, QStringLiteral("ab")},
        {QByteArray("\xE4\xB8\xAD\0x", 5), "utf-8", true, QStringLiteral("中")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeBody(codec, c.bytes, QString::fromLatin1(c.charset), c.autoEncode), c.expected) << c.charset;
}

// Never beside the program (its folder may be shared, or a system one when run as root):
// always in the user's cache folder.
TEST(EcodeFile, WrittenInTheUserCacheFolder)
{
    // A build tree that ran an older build may hold one from before.
    const QString besideTheProgram
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ecode.html"));
    // Removing any leftover copy first lets the final check show that writeEcodeHtml did not write
    // beside the program.
    QFile::remove(besideTheProgram);
    QTemporaryDir cache;
    // Pointing the cache folder at a temporary directory keeps the test out of the real one; the
    // variable is unset right after the write so later code sees the normal environment.
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString html = QStringLiteral("<table><tr><td>子程序名</td></tr></table>");
    const QString path = writeEcodeHtml(html);
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(path, cache.filePath(QStringLiteral("lanzhou/ecode.html")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The HTML is stored as system code page bytes at the end of the file, and the page also
    // declares charset=gbk.
    EXPECT_TRUE(bytes.endsWith(AnsiBytes(html)));
    EXPECT_TRUE(bytes.contains("charset=gbk"));
    EXPECT_FALSE(QFile::exists(besideTheProgram));
}

// send() calls runSend without a cancel flag argument, and get() sets only the URL, so every other
// SendInputs field keeps its default unless a test changes it.
class SendWorkflow : public ::testing::Test {
protected:
    SendOutcome send(const SendInputs& in) { return runSend(session, codec, in); }
    SendInputs get(const QString& path)
    {
        SendInputs in;
        in.url = server.url(path);
        return in;
    }

    // Members are destroyed in reverse order, so the codec and the session go before the server
    // they talk to.
    TestHttpServer server;
    HttpSession session;
    TextCodec codec;
};

// The status begins with the version, code and reason and ends with the body size; the header
// block ends with its blank line. The echo route returns the request as received, so its "X-A: 1"
// line shows that the ';' was stripped before sending. A GET adds no Content-Type, so headersText
// comes back unchanged.
TEST_F(SendWorkflow, GetShowsStatusHeadersBodyAndCode)
{
    ASSERT_TRUE(server.isRunning());
    SendInputs in = get(QStringLiteral("/echo?x=1"));
    in.headersText = QStringLiteral("X-A: 1;\r\nno colon");
    const SendOutcome out = send(in);
    EXPECT_TRUE(out.answered);
    EXPECT_TRUE(out.status.startsWith(QStringLiteral("HTTP/1.1 200 OK | "))) << out.status.toStdString();
    EXPECT_TRUE(out.status.endsWith(QString::number(out.body.size()) + QStringLiteral(" 字节")));
    EXPECT_TRUE(out.responseHeaders.contains(QStringLiteral("Content-Type: text/plain")));
    EXPECT_TRUE(out.responseHeaders.endsWith(QStringLiteral("\r\n\r\n")));
    EXPECT_TRUE(out.bodyText.startsWith(QStringLiteral("GET /echo?x=1\r\n"))) << out.bodyText.toStdString();
    EXPECT_TRUE(out.bodyText.contains(QStringLiteral("X-A: 1\r\n")));
    EXPECT_EQ(server.lastRequest().method, QByteArray("GET"));
    EXPECT_EQ(out.headersText, in.headersText);
    EXPECT_TRUE(out.requestCode.contains(QStringLiteral("http.SetRequestHeader (\"X-A\", \"1\")\r\n")));
    EXPECT_TRUE(out.html.contains(QStringLiteral("SetRequestHeader")));
    EXPECT_FALSE(out.isPicture);
}

// An explicit method is used as given. PUT sends bodyBytes untrimmed, with the outer blanks kept.
// The generated code passes the method as a fourth open() argument and writes bin as bodyBytes in
// decimal. A proxy of blanks adds no SetProxy line. Timings are cumulative from the start:
// connect, then first byte, then total.
TEST_F(SendWorkflow, MethodExactBodyTimingAndVersion)
{
    ASSERT_TRUE(server.isRunning());
    SendInputs in = get(QStringLiteral("/echo/put"));
    in.method = QStringLiteral("PUT");
    in.body = QStringLiteral(" 中 ");
    in.bodyBytes = QStringLiteral(" 中 ").toUtf8();
    in.headersText = QStringLiteral("Content-Type: application/json");
    in.proxy = QStringLiteral(" ");
    const SendOutcome out = send(in);
    ASSERT_TRUE(out.answered) << out.status.toStdString();
    EXPECT_EQ(server.lastRequest().method, QByteArray("PUT"));
    EXPECT_EQ(server.lastRequest().body, QByteArray(" \xE4\xB8\xAD "));
    EXPECT_EQ(out.httpVersion, QStringLiteral("HTTP/1.1"));
    EXPECT_GT(out.timing.totalMs, 0);
    EXPECT_GE(out.timing.totalMs, out.timing.firstByteMs);
    EXPECT_GE(out.timing.firstByteMs, out.timing.connectMs);
    EXPECT_EQ(timingLines(out.timing).size(), 5);
    EXPECT_TRUE(out.requestCode.contains(QStringLiteral("http.open(url , 真, 真, \"PUT\")\r\n")))
        << out.requestCode.toStdString();
    EXPECT_TRUE(out.requestCode.contains(QStringLiteral("bin = { 32, 228, 184, 173, 32 }\r\n")));
    EXPECT_FALSE(out.requestCode.contains(QStringLiteral("SetProxy")));

    // A HEAD answer ends with its headers; a DELETE without a body sends none.
    for (const char* method : {"HEAD", "DELETE"}) {
        SendInputs bare = get(QStringLiteral("/echo/x"));
        bare.method = QString::fromLatin1(method);
        // The proxy is checked only in the plan; clearing it before sending makes the request go
        // straight to the test server.
        bare.proxy = QStringLiteral("http://127.0.0.1:1");
        EXPECT_TRUE(planSend(bare).requestCode.contains(QStringLiteral("http.SetProxy (\"http://127.0.0.1:1\")\r\n")));
        bare.proxy.clear();
        const SendOutcome answer = send(bare);
        ASSERT_TRUE(answer.answered) << method << answer.status.toStdString();
        EXPECT_EQ(server.lastRequest().method, QByteArray(method));
        EXPECT_TRUE(server.lastRequest().body.isEmpty());
    }
}

// With no method given, a non-blank body is POSTed trimmed and in system code page bytes, and the
// added form Content-Type reaches the server as a real header.
TEST_F(SendWorkflow, PostSendsTheTrimmedBodyInTheSystemCodePage)
{
    SendInputs in = get(QStringLiteral("/echo"));
    in.headersText = QStringLiteral("Referer: http://r/");
    in.body = QStringLiteral("  name=张三&x=1 \r\n");
    const SendOutcome out = send(in);
    ASSERT_TRUE(out.answered);
    const TestHttpServer::RecordedRequest req = server.lastRequest();
    EXPECT_EQ(req.method, QByteArray("POST"));
    EXPECT_EQ(req.body, AnsiBytes(QStringLiteral("name=张三&x=1")));
    QByteArray contentType, referer;
    // Header names are compared ignoring case, since the server records them as they came.
    for (const auto& h : req.headers) {
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            contentType = h.second;
        if (h.first.compare("Referer", Qt::CaseInsensitive) == 0)
            referer = h.second;
    }
    EXPECT_EQ(contentType, QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(referer, QByteArray("http://r/"));
    EXPECT_EQ(out.headersText,
              QStringLiteral("Referer: http://r/\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
}

// The query sets two cookies, one with a path attribute, and the request also sends "old". cookies
// holds three Received rows, with the path attribute counted as a row, followed by the Send row.
// cookieText joins the received pairs, here in name order, and then the sent cookie.
TEST_F(SendWorkflow, MultiStepKeepsCookiesAndAFreshSessionDropsThem)
{
    SendInputs set = get(QStringLiteral("/cookies/set?c=sid%3Dabc%3B%20path%3D%2F&c=lang%3Dzh"));
    set.headersText = QStringLiteral("cookie: old=1");
    const SendOutcome first = send(set);
    ASSERT_TRUE(first.answered);
    ASSERT_EQ(first.cookies.size(), 4);
    EXPECT_EQ(first.cookies[0].name, QStringLiteral("sid"));
    EXPECT_EQ(first.cookies[0].type, QStringLiteral("Received"));
    EXPECT_EQ(first.cookies[3].name, QStringLiteral("old"));
    EXPECT_EQ(first.cookies[3].type, QStringLiteral("Send"));
    EXPECT_EQ(first.cookieText, QStringLiteral("lang=zh; path=/; sid=abc; old=1"));

    // With multiStep on, the cookie received above is sent again; with it off, none is sent, so
    // the show route echoes an empty body.
    SendInputs show = get(QStringLiteral("/cookies/show"));
    show.multiStep = true;
    EXPECT_TRUE(send(show).bodyText.contains(QStringLiteral("sid=abc")));
    show.multiStep = false;
    EXPECT_EQ(send(show).bodyText, QString());
}

TEST_F(SendWorkflow, CharsetPagesDecodeToTheSampleText)
{
    // Every page must decode to the sample text, the traditional one for the Big5 page. With
    // autoEncode off, the result must equal the raw page bytes read in the system code page,
    // whatever the page declares.
    for (const TestHttpServer::CharsetPage& page : TestHttpServer::charsetPages()) {
        const QString expected = QString::fromLatin1(page.bodyCharset) == QLatin1String("Big5")
                                     ? TestHttpServer::traditionalSampleText()
                                     : TestHttpServer::sampleText();
        SendInputs in = get(QStringLiteral("/charset/") + QString::fromLatin1(page.name));
        const SendOutcome out = send(in);
        EXPECT_TRUE(out.bodyText.contains(expected)) << page.name << ": " << out.bodyText.toStdString();
        in.autoEncode = false;
        EXPECT_EQ(send(in).bodyText, AnsiText(TestHttpServer::charsetPageBody(page))) << page.name;
    }
}

// A PNG answer becomes a 7×5 picture, while body keeps the bytes as they came, still starting with
// the PNG signature.
TEST_F(SendWorkflow, ImageAnswerIsAPictureAndKeepsItsBytes)
{
    const SendOutcome out = send(get(QStringLiteral("/image.png")));
    ASSERT_TRUE(out.isPicture);
    EXPECT_EQ(out.picture.size(), QSize(7, 5));
    EXPECT_TRUE(out.body.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(out.body).size(), QSize(7, 5));
}

// A compressed answer is shown, read for its charset, taken as a picture and kept for
// saving as it was before compression; the header block stays as it came.
TEST_F(SendWorkflow, CompressedAnswersAreDecodedForEveryView)
{
    struct Case {
        const char* coding; // route
        const char* what;
        const char* named; // Content-Encoding as sent
        const char* note; // what the status bar adds
    } cases[] = {
        {"gzip", "small.txt", "gzip", " | gzip 解压"},
        {"x-gzip", "small.txt", "x-gzip", " | x-gzip 解压"},
        {"deflate", "small.txt", "deflate", " | deflate 解压"},
        {"deflate-raw", "small.txt", "deflate", " | deflate 解压"},
        {"br", "small.txt", "br", " | br 解压"},
        {"gzip-br", "small.txt", "gzip, br", " | gzip, br 解压"},
        {"gzip", "utf8-meta", "gzip", " | gzip 解压"}, // the charset is declared only inside the body
        {"br", "image.png", "br", " | br 解压"},
    };
    // The server compresses uncompressedBody(what), so out.body must equal it exactly. The status
    // size counts the decompressed bytes. contentCodings repeats the header as sent, so raw
    // deflate served under the name "deflate" still decodes, and "gzip, br" is undone in reverse
    // order.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.coding) + " " + c.what);
        const QString what = QString::fromLatin1(c.what);
        const SendOutcome out = send(get(QStringLiteral("/compressed/%1/%2").arg(QLatin1String(c.coding), what)));
        ASSERT_TRUE(out.answered);
        const QByteArray plain = TestHttpServer::uncompressedBody(what);
        EXPECT_EQ(out.body, plain);
        EXPECT_TRUE(out.decoded);
        EXPECT_EQ(out.contentCodings, QString::fromLatin1(c.named));
        EXPECT_TRUE(out.responseHeaders.contains(QStringLiteral("Content-Encoding: ") + QLatin1String(c.named)));
        EXPECT_TRUE(
            out.status.endsWith(QString::number(plain.size()) + QStringLiteral(" 字节") + QString::fromUtf8(c.note)))
            << out.status.toStdString();
        if (what == QLatin1String("image.png"))
            EXPECT_EQ(out.picture.size(), QSize(7, 5));
        else if (what == QLatin1String("utf8-meta"))
            EXPECT_TRUE(out.bodyText.contains(TestHttpServer::sampleText())) << out.bodyText.toStdString();
        else
            EXPECT_EQ(out.bodyText, QString::fromLatin1(plain));
    }
}

// An unsupported coding and a gzip stream cut in half both leave decoded false and body as it
// came. The status size counts the received bytes, and the note names the coding and the reason.
TEST_F(SendWorkflow, AnswersThatCannotBeDecodedStayAsReceivedAndSaySo)
{
    const QByteArray plain = TestHttpServer::uncompressedBody(QStringLiteral("small.txt"));
    const QByteArray gzipped = TestHttpServer::gzip(plain);
    const struct {
        const char* coding;
        QByteArray received;
        const char* note;
    } cases[] = {
        {"compress", plain, " | compress 未解压（不支持的编码 compress）"},
        {"damaged", gzipped.left(gzipped.size() / 2), " | gzip 未解压（数据损坏）"},
    };
    for (const auto& c : cases) {
        const SendOutcome out = send(get(QStringLiteral("/compressed/%1/small.txt").arg(QLatin1String(c.coding))));
        ASSERT_TRUE(out.answered) << c.coding;
        EXPECT_FALSE(out.decoded);
        EXPECT_EQ(out.body, c.received);
        EXPECT_TRUE(
            out.status.endsWith(QString::number(out.body.size()) + QStringLiteral(" 字节") + QString::fromUtf8(c.note)))
            << out.status.toStdString();
    }
    // A request that asks for compression, as one copied from a browser does, gets it.
    SendInputs in = get(QStringLiteral("/charset/utf8-meta"));
    // The charset route itself sends no Content-Encoding, so the test expects the server to
    // compress because the request asks, and runSend to undo it and still find the charset inside
    // the body.
    in.headersText = QStringLiteral("Accept-Encoding: gzip, deflate, br\r\n");
    const SendOutcome browser = send(in);
    EXPECT_TRUE(browser.decoded);
    EXPECT_TRUE(browser.bodyText.contains(TestHttpServer::sampleText()));
    EXPECT_TRUE(browser.responseHeaders.contains(QStringLiteral("Content-Encoding: ")));
}

// The default limit is 1 GiB, since 1 << 30 = 1073741824. Here 3 << 19 = 1572864 bytes; the client
// stops reading the endless chunked answer at exactly that many, keeps them, sets bodyLimitReached
// and reports the limit as 1.5 MB.
TEST_F(SendWorkflow, EndlessAnswerIsShownUpToTheLimitAndSaysSo)
{
    EXPECT_EQ(SendInputs().maxBodyBytes, qint64(1) << 30);
    SendInputs in = get(QStringLiteral("/endless/chunked"));
    in.maxBodyBytes = qint64(3) << 19; // 1.5 MiB
    const SendOutcome out = send(in);
    ASSERT_TRUE(out.answered);
    EXPECT_TRUE(out.bodyLimitReached);
    EXPECT_EQ(out.body, QByteArray(in.maxBodyBytes, 'x'));
    EXPECT_EQ(out.bodyText.size(), in.maxBodyBytes);
    EXPECT_TRUE(out.status.startsWith(QStringLiteral("HTTP/1.1 200 OK | "))) << out.status.toStdString();
    EXPECT_TRUE(out.status.endsWith(QStringLiteral(" 字节 | 回应超过 1.5 MB，已停止接收"))) << out.status.toStdString();
}

// The body goes out in the charset the request's Content-Type names; without one, in the
// system code page. Characters the charset cannot hold go as "?", and the status says how many.
TEST_F(SendWorkflow, BodyIsSentInTheCharsetTheContentTypeNames)
{
    // sent is the exact byte string the server must receive. In the third row, é and 中 exist in
    // GBK, so only the emoji becomes "?", and the count is 1 because a character outside the BMP
    // counts once, not as two UTF-16 units.
    const struct {
        const char* name;
        const char* headers;
        QString body;
        QByteArray sent;
        QString note; // the end of the status line
    } cases[] = {
        {"UTF-8 named", "Content-Type: application/json; charset=utf-8", QStringLiteral("{\"e\":\"😀 é\"}"),
         "{\"e\":\"\xF0\x9F\x98\x80 \xC3\xA9\"}", QStringLiteral(" 字节")},
        {"a form's values, charset in quotes and any case",
         "Content-Type: application/x-www-form-urlencoded; Charset=\"UTF-8\"", QStringLiteral("name=张三&x=1"),
         "name=\xE5\xBC\xA0\xE4\xB8\x89&x=1", QStringLiteral(" 字节")},
        {"none named: GBK, with the characters it lacks counted", "", QStringLiteral("a=😀é中"), "a=?\xA8\xA6\xD6\xD0",
         QStringLiteral(" 字节 | 有 1 个字符没有 GBK 编码，已按“?”发送")},
        {"a single-byte charset", "Content-Type: text/plain; charset=ISO-8859-1", QStringLiteral("café 中文"),
         "caf\xE9 ??", QStringLiteral(" 字节 | 有 2 个字符没有 ISO-8859-1 编码，已按“?”发送")},
        {"GB2312 is the system code page", "Content-Type: text/plain; charset=gb2312", QStringLiteral("中😀"),
         "\xD6\xD0?", QStringLiteral(" 字节 | 有 1 个字符没有 gb2312 编码，已按“?”发送")},
        {"UTF-16: \"?\" in two bytes for a lone surrogate", "Content-Type: text/plain; charset=UTF-16LE",
         QStringLiteral("中") + QChar(0xDC80), QByteArray("\x2D\x4E\x3F\x00", 4),
         QStringLiteral(" 字节 | 有 1 个字符没有 UTF-16LE 编码，已按“?”发送")},
        {"an unknown charset", "Content-Type: text/plain; charset=x-no-such", QStringLiteral("中"), "\xD6\xD0",
         QStringLiteral(" 字节 | 不认识字符集“x-no-such”，正文已按 GBK 发送")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendInputs in = get(QStringLiteral("/echo"));
        in.headersText = QString::fromUtf8(c.headers);
        in.body = c.body;
        const SendOutcome out = send(in);
        ASSERT_TRUE(out.answered);
        EXPECT_EQ(server.lastRequest().body, c.sent);
        EXPECT_TRUE(out.status.endsWith(c.note)) << out.status.toStdString();
    }
}

// Saving replaces the chosen file only with a whole copy: a write that fails (here a file
// size limit, as a full disk would) leaves the old file as it was and says why.
TEST(SaveBody, AFailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("body.bin"));
    EXPECT_EQ(saveBodyFile(path, "old"), QString());
    ASSERT_EQ(fileBytes(path), QByteArray("old"));

    // Lowering the file size limit to 4096 bytes and ignoring SIGXFSZ makes a larger write fail
    // with an error instead of ending the process. Both are restored right after the call, before
    // any ASSERT could leave the test early.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString failure = saveBodyFile(path, QByteArray(100000, 'n'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(failure.startsWith(QStringLiteral("保存失败："))) << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QStringLiteral("，原文件未改动"))) << failure.toStdString();
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
    // Only body.bin remains, hidden files included, so the failed save left no partial or
    // temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("body.bin")});

    // A later save still replaces the file, and a path inside a missing folder fails with the same
    // prefix.
    EXPECT_EQ(saveBodyFile(path, "new"), QString());
    EXPECT_EQ(fileBytes(path), QByteArray("new"));
    EXPECT_TRUE(
        saveBodyFile(dir.filePath(QStringLiteral("no-such-folder/x")), "x").startsWith(QStringLiteral("保存失败：")));
}

// runSend runs on a worker thread against /trickle/600, which sends one byte per second. Once the
// server has recorded the request, cancel() from this thread must end the send early: cancelled is
// set, answered is false, and the status ends with a time in ms.
TEST_F(SendWorkflow, CancelledSendSaysSoAndNothingElse)
{
    CancelFlag cancel;
    SendOutcome out;
    std::thread worker([&] { out = runSend(session, codec, get(QStringLiteral("/trickle/600")), &cancel); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.requests().isEmpty(); }));
    cancel.cancel();
    worker.join();
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.answered);
    EXPECT_TRUE(out.status.startsWith(QStringLiteral("已取消 | "))) << out.status.toStdString();
    EXPECT_TRUE(out.status.endsWith(QStringLiteral(" ms")));
}

// The refused connection's error text appears in the status. The header block is a bare CRLF, the
// body and cookies are empty, and html still holds the generated code, which contains the routine
// name from kHead.
TEST(SendWorkflowFailure, ClosedPortIsReportedInTheStatus)
{
    const testsupport::RefusingPort refusing;
    const QString url = QStringLiteral("http://127.0.0.1:%1/echo").arg(refusing.port());
    HttpSession session;
    const TextCodec codec;
    SendInputs in;
    in.url = url;
    const SendOutcome out = runSend(session, codec, in);
    EXPECT_FALSE(out.answered);
    EXPECT_TRUE(out.status.startsWith(QStringLiteral("请求失败："))) << out.status.toStdString();
    EXPECT_TRUE(out.status.contains(QStringLiteral("connection refused"))) << out.status.toStdString();
    EXPECT_EQ(out.responseHeaders, QStringLiteral("\r\n"));
    EXPECT_EQ(out.bodyText, QString());
    EXPECT_TRUE(out.cookies.isEmpty());
    EXPECT_TRUE(out.html.contains(QStringLiteral("Winhttp")));
}

} // namespace
