/*
 * Exercises HttpSession end to end, starting with the static cookie helpers on tables of cases. It
 * then makes real requests against a local TestHttpServer covering methods, headers, redirects,
 * TLS, cookies, body limits, cancellation and thread ownership, and ends with failures and ICMP
 * ping. Each request follows the order open, optional setters, Send, then the last* and Get*
 * accessors, which report only the most recent Send. open clears the previous request's headers,
 * while cookies and the connection stay in the session's request object until Reset or Destroy.
 * What the server received is read back through lastRequest, so a test checks both what went out
 * and what the session reports.
 */
#include "http/http_session.h"

#include "base/cancel_flag.h"
#include "http/ecode_html_renderer.h"
#include "http/test_http_server.h"

#include "support/socket_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

using testsupport::TestHttpServer;

QByteArray headerOf(const TestHttpServer::RecordedRequest& request, const QByteArray& name)
{
    for (const auto& [n, v] : request.headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return "<none>";
}

// The cookies of a Cookie line in name order.
QByteArray sortedCookies(const QByteArray& line)
{
    // Splitting on ';' and trimming each part makes "theme=dark; sid=abc" and "sid=abc;theme=dark"
    // compare equal, because the tests do not depend on the order in which the server echoes
    // cookies.
    QList<QByteArray> parts = line.split(';');
    for (QByteArray& part : parts)
        part = part.trimmed();
    // A plain byte-wise sort, so "hop=1" comes before "sid=abc" and upper-case names come before
    // lower-case ones.
    std::sort(parts.begin(), parts.end());
    return parts.join("; ");
}

// ---- cookie texts ----

TEST(HttpSessionCookies, GetCookieJoinsSetCookieLines)
{
    // Each case pairs a raw header block with the text JoinCookies is expected to give after
    // ParseSetCookies has read it.
    struct Case {
        const char* headers;
        const char* cookie;
    } cases[] = {
        {"Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n", "a=1; path=/; b=2"},
        // a later name in another letter case updates the pair in its place
        {"Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nSet-Cookie: A=3\r\n", "a=3; b=2"},
        // an empty value neither changes nor adds a pair; flags without "=" are dropped
        {"Set-Cookie: a=1\r\nSet-Cookie: a=; HttpOnly; e=\r\n", "a=1"},
        // "" (as '') and "-" are kept as values but left out of the text
        {"Set-Cookie: q=\"\"\r\nSet-Cookie: d=-\r\nSet-Cookie: k=\"v\"\r\n", "k='v'"},
        // the value runs from the first "=": padding and repeated names survive
        {"Set-Cookie: t=YWJj==; a=xa=1\r\n", "t=YWJj==; a=xa=1"},
        // header names in any case; only at the start of a line; a last line without CR LF
        {"set-cookie: low=1\r\nX-Set-Cookie: no=1\r\nSET-COOKIE:up=2", "low=1; up=2"},
        {"Content-Type: text/html\r\n", ""},
        {"", ""},
    };
    // A fresh CookiePairs for each case, so pairs from one case cannot leak into the next.
    for (const Case& c : cases) {
        CookiePairs pairs;
        HttpSession::ParseSetCookies(QString::fromUtf8(c.headers), pairs);
        EXPECT_EQ(HttpSession::JoinCookies(pairs), QString::fromUtf8(c.cookie)) << c.headers;
    }
}

TEST(HttpSessionCookies, ParseSetCookiesExtendsAGivenList)
{
    // The existing "Sid" is matched by "sid" regardless of letter case. It keeps its first
    // spelling and its position, takes the new value, and the new name y is appended, giving three
    // pairs.
    CookiePairs pairs {{QStringLiteral("Sid"), QStringLiteral("old")}, {QStringLiteral("x"), QStringLiteral("1")}};
    HttpSession::ParseSetCookies(QStringLiteral("Set-Cookie: sid=new; y=2\r\n"), pairs);
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].name, QStringLiteral("Sid"));
    EXPECT_EQ(pairs[0].value, QStringLiteral("new"));
    EXPECT_EQ(HttpSession::JoinCookies(pairs), QStringLiteral("Sid=new; x=1; y=2"));
    // An empty list joins to an empty string, not to a lone separator.
    EXPECT_EQ(HttpSession::JoinCookies({}), QString());
}

TEST(HttpSessionCookies, MergeCookiesPutsTheLatestNameFirst)
{
    // As the cases show, each pair is moved to the front as it is read, old text first and then
    // new text. "a=1; b=2" plus "b=3; c=4" therefore goes a, then b, then b is replaced by b=3,
    // then c, giving c=4; b=3; a=1.
    struct Case {
        const char* oldText;
        const char* newText;
        const char* merged;
    } cases[] = {
        {"a=1; b=2", "b=3; c=4", "c=4; b=3; a=1"},
        {"", "", ""},
        {"a=1; b=2", "", "b=2; a=1"},
        {"", "a=1; b=2", "b=2; a=1"},
        // an empty new value changes nothing; an empty old value is kept
        {"a=1; e=", "a=; f=", "e=; a=1"},
        // names are exact: another letter case or a leading blank is another name
        {"a=1", "A=2", "A=2; a=1"},
        {"a=1;  b=2", "b=3", "b=3;  b=2; a=1"},
        // values keep every "=" after the first
        {"x=a=b", "y=c==", "y=c==; x=a=b"},
        // parts without a name add nothing
        {"a=1; flag; =v", "=w", "a=1"},
    };
    // The stream output labels a failing case with both inputs, because the merged text alone does
    // not show which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(HttpSession::MergeCookies(QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText)),
                  QString::fromUtf8(c.merged))
            << c.oldText << " + " << c.newText;
}

// ---- requests against a real server ----

TEST(HttpSessionSend, GetReturnsStatusHeadersAndBody)
{
    TestHttpServer server;
    HttpSession session;
    // open with only a URL makes a GET, as seen.method confirms below.
    session.open(server.url(QStringLiteral("/echo/get?x=1")));
    // An empty QByteArray is the body, so nothing is sent after the headers.
    ASSERT_TRUE(session.Send({}));
    EXPECT_EQ(session.lastError(), QString());
    EXPECT_EQ(session.lastStatusLine(), QStringLiteral("HTTP/1.1 200 OK"));
    EXPECT_EQ(session.lastStatusCode(), 200);
    EXPECT_GE(session.lastElapsedMs(), 0);

    // The block holds only header lines, each ending in CR LF: no status line and no blank line
    // that would end the header section.
    const QString headers = session.GetAllResponseHeaders();
    EXPECT_TRUE(headers.contains(QStringLiteral("Content-Type: text/plain\r\n"))) << headers.toStdString();
    EXPECT_TRUE(headers.endsWith(QStringLiteral("\r\n")));
    EXPECT_FALSE(headers.contains(QStringLiteral("HTTP/1.1")));
    EXPECT_FALSE(headers.contains(QStringLiteral("\r\n\r\n")));
    // Lookup ignores letter case, and a header the answer does not carry gives an empty string
    // rather than a failure.
    EXPECT_EQ(session.GetResponseHeader(QStringLiteral("content-type")), QStringLiteral("text/plain"));
    EXPECT_EQ(session.GetResponseHeader(QStringLiteral("X-Missing")), QString());

    // The /echo route answers with the request line it received, which shows the exact target the
    // session sent.
    EXPECT_TRUE(session.GetResponseBody().startsWith("GET /echo/get?x=1\r\n"));
    const auto seen = server.lastRequest();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.body, "");
    // A GET without a body goes out with no Content-Type at all.
    EXPECT_EQ(headerOf(seen, "Content-Type"), "<none>");

    // blanks and characters beyond ASCII in a typed address go out percent-escaped (UTF-8)
    session.open(server.url(QStringLiteral("/echo/中文 x?q=值")));
    ASSERT_TRUE(session.Send({}));
    // Each non-ASCII character becomes its UTF-8 bytes as %XX, and the blank becomes %20.
    EXPECT_EQ(server.lastRequest().target, "/echo/%E4%B8%AD%E6%96%87%20x?q=%E5%80%BC");
}

TEST(HttpSessionSend, AnswerHeadersComeOneLinePerHeaderInTheirOwnSpelling)
{
    TestHttpServer server;
    HttpSession session;
    session.open(server.url(QStringLiteral("/headers")));
    ASSERT_TRUE(session.Send({}));
    const QString headers = session.GetAllResponseHeaders();
    // Duplicate headers stay as separate lines in arrival order, and a lower-case name keeps the
    // spelling the server used.
    for (const char* line : {"X-Test: 1\r\n", "x-lower: two\r\n", "X-Dup: a\r\nX-Dup: b\r\n"})
        EXPECT_TRUE(headers.contains(QLatin1String(line))) << line << "\n" << headers.toStdString();
    // With duplicates, the lookup returns the first value.
    EXPECT_EQ(session.GetResponseHeader(QStringLiteral("X-DUP")), QStringLiteral("a"));
}

TEST(HttpSessionSend, PostSendsTheBytesExactlyWithTheDefaultContentType)
{
    TestHttpServer server;
    // The explicit length of 12 keeps the embedded NUL and every byte after it; the bytes are not
    // valid text, so any text conversion would change them.
    const QByteArray binary("a=1&b=\0\x01\xff\xe4\xb8\xad", 12);
    struct Case {
        bool defaultContentType;
        QByteArray body;
        QByteArray contentType;
    } cases[] = {
        {true, "a=1&b=2", "application/x-www-form-urlencoded"},
        {false, "a=1&b=2", "<none>"},
        {true, binary, "application/x-www-form-urlencoded"},
        {true, QByteArray(), "application/x-www-form-urlencoded"},
    };
    // One session is reused for every case; each open replaces the previous request's settings,
    // including whether the default Content-Type applies.
    HttpSession session;
    for (const Case& c : cases) {
        session.open(server.url(QStringLiteral("/echo")), true, c.defaultContentType);
        ASSERT_TRUE(session.Send(c.body)) << session.lastError().toStdString();
        const auto seen = server.lastRequest();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(headerOf(seen, "Content-Type"), c.contentType);
        // Content-Length must equal the byte count exactly, including for the binary body.
        EXPECT_EQ(headerOf(seen, "Content-Length"), QByteArray::number(c.body.size()));
        // No Expect header goes out, so the body is sent straight after the headers.
        EXPECT_EQ(headerOf(seen, "Expect"), "<none>");
    }
}

TEST(HttpSessionSend, RequestHeadersReachTheServerAndReplaceEarlierOnes)
{
    TestHttpServer server;
    HttpSession session;
    session.open(server.url(QStringLiteral("/echo")), true);
    // The lower-case name replaces the default form Content-Type instead of adding a second
    // header; the check below finds it under the usual spelling.
    session.SetRequestHeader(QStringLiteral("content-type"), QStringLiteral("application/json"));
    session.SetReferer(QStringLiteral("http://example.test/from"));
    session.SetUserAgent(QStringLiteral("lanzhou-test"));
    // The CR LF inside the value is removed, so the text after it stays inside X-Injected and no
    // separate X-Evil header reaches the server.
    session.SetRequestHeader(QStringLiteral("X-Injected"), QStringLiteral("a\r\nX-Evil: 1"));
    session.SetRequestHeader(QStringLiteral("X-Name"), QStringLiteral("中文"));
    ASSERT_TRUE(session.Send("{}"));
    const auto seen = server.lastRequest();
    EXPECT_EQ(headerOf(seen, "Content-Type"), "application/json");
    EXPECT_EQ(headerOf(seen, "Referer"), "http://example.test/from");
    EXPECT_EQ(headerOf(seen, "User-Agent"), "lanzhou-test");
    EXPECT_EQ(headerOf(seen, "X-Injected"), "aX-Evil: 1");
    EXPECT_EQ(headerOf(seen, "X-Evil"), "<none>");
    EXPECT_EQ(headerOf(seen, "X-Name"), "\xd6\xd0\xce\xc4"); // text in the system code page

    // open starts a new request: the headers of the previous one are gone
    session.open(server.url(QStringLiteral("/echo")));
    ASSERT_TRUE(session.Send({}));
    EXPECT_EQ(headerOf(server.lastRequest(), "Referer"), "<none>");
}

TEST(HttpSessionSend, RedirectsAreFollowedUnlessForbidden)
{
    TestHttpServer server;
    const QString url = server.url(QStringLiteral("/redirect?to=/echo/target&code=302"));
    HttpSession session;

    session.open(url);
    // Location(true) makes Send stop at the redirect and report it: status 302, the Location value
    // and the redirect's own body.
    session.Location(true);
    ASSERT_TRUE(session.Send({}));
    EXPECT_EQ(session.lastStatusCode(), 302);
    EXPECT_EQ(session.GetLocation(), QStringLiteral("/echo/target"));
    EXPECT_EQ(session.GetResponseBody(), "redirecting");

    session.open(url);
    // With Location(false) the redirect is followed, and every accessor describes only the final
    // answer, so no Location header appears.
    session.Location(false);
    ASSERT_TRUE(session.Send({}));
    EXPECT_EQ(session.lastStatusCode(), 200);
    EXPECT_EQ(session.GetLocation(), QString());
    EXPECT_TRUE(session.GetResponseBody().startsWith("GET /echo/target\r\n"));
    EXPECT_FALSE(session.GetAllResponseHeaders().contains(QStringLiteral("Location")));

    // a fresh session follows redirects
    HttpSession fresh;
    fresh.open(url);
    ASSERT_TRUE(fresh.Send({}));
    EXPECT_EQ(fresh.lastStatusCode(), 200);
}

TEST(HttpSessionSend, RedirectsChangeTheMethodAsBrowsersDo)
{
    TestHttpServer server;
    struct Case {
        const char* code;
        QByteArray method;
        QByteArray body;
    } cases[] = {
        {"301", "GET", ""}, {"302", "GET", ""}, {"303", "GET", ""}, {"307", "POST", "a=1"}, {"308", "POST", "a=1"},
    };
    HttpSession session;
    for (const Case& c : cases) {
        // The second open argument makes each request a POST, and the code query sets the status
        // that /redirect answers with.
        session.open(server.url(QStringLiteral("/redirect?to=/echo/next&code=") + QLatin1String(c.code)), true);
        ASSERT_TRUE(session.Send("a=1"));
        EXPECT_EQ(session.lastStatusCode(), 200) << c.code;
        const auto seen = server.lastRequest();
        EXPECT_EQ(seen.target, "/echo/next") << c.code;
        EXPECT_EQ(seen.method, c.method) << c.code;
        EXPECT_EQ(seen.body, c.body) << c.code;
    }
    // a loop ends after ten hops
    session.open(server.url(QStringLiteral("/redirect-loop")));
    // Send reports failure rather than returning the last redirect answer.
    EXPECT_FALSE(session.Send({}));
    EXPECT_EQ(session.lastError(), QStringLiteral("too many redirects"));
}

TEST(HttpSessionSend, CallersCookiesAndCredentialsStayWithTheirHost)
{
    TestHttpServer first;
    TestHttpServer other;
    HttpSession session;
    // Each call opens again and sets the headers again, because open drops the previous request's
    // headers. The target is percent-encoded so that a full URL survives as one query value.
    auto sendVia = [&](const QString& target) {
        session.open(first.url(QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(target))));
        session.SetCookie(QStringLiteral("user=1"));
        session.SetRequestHeader(QStringLiteral("Authorization"), QStringLiteral("Basic dTpw"));
        session.SetRequestHeader(QStringLiteral("X-Other"), QStringLiteral("kept"));
        return session.Send({});
    };
    // A redirect within the same server keeps the caller's Cookie and Authorization headers.
    ASSERT_TRUE(sendVia(QStringLiteral("/echo/same")));
    auto seen = first.lastRequest();
    EXPECT_EQ(headerOf(seen, "Cookie"), "user=1");
    EXPECT_EQ(headerOf(seen, "Authorization"), "Basic dTpw");

    // A redirect to a different server drops Cookie and Authorization but keeps other caller
    // headers such as X-Other.
    ASSERT_TRUE(sendVia(other.url(QStringLiteral("/echo/other"))));
    seen = other.lastRequest();
    EXPECT_EQ(seen.target, "/echo/other");
    EXPECT_EQ(headerOf(seen, "Cookie"), "<none>");
    EXPECT_EQ(headerOf(seen, "Authorization"), "<none>");
    EXPECT_EQ(headerOf(seen, "X-Other"), "kept");
}

TEST(HttpSessionSend, CertificateErrorsFailUnlessIgnored)
{
    // This server's certificate fails the default verification, which the first Send shows.
    TestHttpServer server(TestHttpServer::Tls::On);
    ASSERT_TRUE(server.isRunning());
    const QString url = server.url(QStringLiteral("/small.txt"));
    HttpSession session;

    session.open(url);
    EXPECT_FALSE(session.Send({}));
    // The short message is fixed while lastErrorDetail carries the longer explanation. A failed
    // handshake leaves headers, body and status line empty.
    EXPECT_EQ(session.lastError(), QStringLiteral("certificate problem"));
    EXPECT_FALSE(session.lastErrorDetail().isEmpty());
    EXPECT_EQ(session.GetAllResponseHeaders(), QString());
    EXPECT_EQ(session.GetResponseBody(), QByteArray());
    EXPECT_EQ(session.lastStatusLine(), QString());

    session.open(url);
    // IgnoreError is set after open and before Send, so it applies to this request.
    session.IgnoreError(true);
    ASSERT_TRUE(session.Send({})) << session.lastError().toStdString();
    EXPECT_EQ(session.GetResponseBody(), "a small file for the tests\n");

    // switching it off again on the same request object brings the checks back
    session.open(url);
    session.IgnoreError(false);
    EXPECT_FALSE(session.Send({}));
    EXPECT_EQ(session.lastError(), QStringLiteral("certificate problem"));
}

TEST(HttpSessionSend, ClientCertificateFileIsPresented)
{
    TestHttpServer server(TestHttpServer::Tls::RequireClientCertificate);
    ASSERT_TRUE(server.isRunning());
    HttpSession session;
    session.open(server.url(QStringLiteral("/small.txt")));
    session.IgnoreError(true);
    // Without a client certificate the handshake is refused. Only a non-empty message is checked,
    // because its exact wording is not fixed here.
    EXPECT_FALSE(session.Send({}));
    EXPECT_FALSE(session.lastError().isEmpty());

    // Reset gives a fresh request object, so the retry does not reuse anything from the refused
    // handshake.
    session.Reset();
    session.open(server.url(QStringLiteral("/small.txt")));
    session.IgnoreError(true);
    // One file holds both the certificate and its key.
    session.SetClientCertificate(server.certificateAndKeyPath());
    ASSERT_TRUE(session.Send({})) << session.lastErrorDetail().toStdString();
    EXPECT_EQ(session.GetResponseBody(), "a small file for the tests\n");
}

TEST(HttpSessionSend, CookiesAndConnectionsCarryOverUntilReset)
{
    TestHttpServer server;
    HttpSession session;
    // Each c value is a percent-encoded Set-Cookie line, here "sid=abc; Path=/" and "theme=dark;
    // Path=/".
    session.open(server.url(QStringLiteral("/cookies/set?c=sid%3Dabc%3B%20Path%3D%2F&c=theme%3Ddark%3B%20Path%3D%2F")));
    ASSERT_TRUE(session.Send({}));
    // GetCookie reports the cookies this answer set, attributes included. The second Path=/
    // updates the existing Path pair in place, so Path appears only once.
    EXPECT_EQ(session.GetCookie(), QStringLiteral("sid=abc; Path=/; theme=dark"));
    // The client port the server saw identifies the TCP connection, so comparing it later shows
    // whether the connection was reused.
    const int firstPort = server.lastRequest().remotePort;

    // the next step sends the stored cookies, over the same connection
    session.open(server.url(QStringLiteral("/cookies/show")));
    ASSERT_TRUE(session.Send({}));
    EXPECT_EQ(sortedCookies(session.GetResponseBody()), "sid=abc; theme=dark");
    // This answer set no cookies, so GetCookie is empty even though the stored ones were sent.
    EXPECT_EQ(session.GetCookie(), QString());
    EXPECT_EQ(server.lastRequest().remotePort, firstPort);

    // a Cookie header of the caller's joins the stored cookies in one line
    session.open(server.url(QStringLiteral("/cookies/show")));
    session.SetCookie(QStringLiteral("user=1"));
    ASSERT_TRUE(session.Send({}));
    // (the store's own cookies first, in its order)
    EXPECT_TRUE(session.GetResponseBody().endsWith("; user=1"));
    EXPECT_EQ(sortedCookies(session.GetResponseBody()), "sid=abc; theme=dark; user=1");

    // cookies set by a redirect's answer are kept too
    session.open(server.url(QStringLiteral("/redirect?to=/cookies/show&c=hop%3D1")));
    // The redirect answer sets hop=1 and the session follows it to /cookies/show, which already
    // receives hop.
    ASSERT_TRUE(session.Send({}));
    EXPECT_EQ(sortedCookies(session.GetResponseBody()), "hop=1; sid=abc; theme=dark");

    session.Reset();
    session.open(server.url(QStringLiteral("/cookies/show")));
    ASSERT_TRUE(session.Send({}));
    EXPECT_EQ(session.GetResponseBody(), "");
    // After Reset no cookies are sent and a new connection is opened.
    EXPECT_NE(server.lastRequest().remotePort, firstPort);
}

TEST(HttpSessionSend, CopiesShareTheRequestObject)
{
    TestHttpServer server;
    HttpSession session;
    session.open(server.url(QStringLiteral("/cookies/set?c=k%3Dv")));
    ASSERT_TRUE(session.Send({}));
    // A copy holds the same request object, so a Send through the copy changes what the original
    // reads back.
    HttpSession copy(session);
    EXPECT_EQ(copy.GetRequestObject(), session.GetRequestObject());
    copy.open(server.url(QStringLiteral("/cookies/show")));
    ASSERT_TRUE(copy.Send({}));
    EXPECT_EQ(session.GetResponseBody(), "k=v");

    HttpSession other;
    // SetRequestObject shares an existing object explicitly, like the copy above.
    other.SetRequestObject(session.GetRequestObject());
    EXPECT_EQ(other.GetRequestObject(), session.GetRequestObject());
    // Destroy clears only this session's pointer and its results; the other holder still reads the
    // body, so the shared object outlives one holder's Destroy.
    session.Destroy();
    EXPECT_EQ(session.GetRequestObject(), nullptr);
    EXPECT_EQ(session.GetResponseBody(), QByteArray());
    EXPECT_EQ(other.GetResponseBody(), "k=v");
}

TEST(HttpSessionSend, BinaryBodiesArriveIntact)
{
    TestHttpServer server;
    HttpSession session;
    session.open(server.url(QStringLiteral("/bytes/70000")));
    ASSERT_TRUE(session.Send({}));
    const QByteArray body = session.GetResponseBody();
    // 70000 bytes is more than 65536, so the body must be assembled from several reads.
    ASSERT_EQ(body.size(), 70000);
    // /bytes/N sends byte i as i & 0xff. ASSERT stops at the first wrong byte instead of reporting
    // thousands of failures.
    for (int i = 0; i < body.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(body[i]), i & 0xff) << i;
}

// A session made on one thread and first used on a worker belongs to the worker, which
// prepares, sends and reads the request.
TEST(HttpSessionSend, SendRunsOnAWorkerThread)
{
    TestHttpServer server;
    HttpSession session;
    bool sent = false;
    QByteArray body;
    // The session is built on this thread but first used inside the worker; the lambda captures by
    // reference, so the results are read only after join.
    std::thread worker([&] {
        session.open(server.url(QStringLiteral("/small.txt")));
        sent = session.Send({});
        body = session.GetResponseBody();
    });
    worker.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(body, "a small file for the tests\n");
}

// A server that trickles a byte a second would hold the send for ten minutes; the flag
// stops it at once from another thread, and the session goes on working.
TEST(HttpSessionSend, CancelStopsASendFromAnotherThread)
{
    TestHttpServer server;
    HttpSession session;
    CancelFlag cancel;
    // sent starts true and nextSent false, so the checks below prove Send really returned false
    // and the second Send really ran and succeeded.
    struct {
        bool sent = true;
        bool cancelled = false;
        QString error;
        QByteArray body;
        bool nextSent = false;
    } seen;
    std::thread worker([&] {
        session.open(server.url(QStringLiteral("/trickle/600")));
        seen.sent = session.Send({}, &cancel);
        seen.cancelled = session.lastCancelled();
        seen.error = session.lastError();
        seen.body = session.GetResponseBody();
        session.open(server.url(QStringLiteral("/small.txt")));
        seen.nextSent = session.Send({});
    });
    // Waiting until the server has the request ensures the cancel hits a send in progress. A flag
    // set before Send starts is covered by a later test.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.requests().isEmpty(); }));
    cancel.cancel();
    worker.join();
    EXPECT_FALSE(seen.sent);
    EXPECT_TRUE(seen.cancelled);
    EXPECT_EQ(seen.error, QStringLiteral("cancelled"));
    EXPECT_EQ(seen.body, QByteArray());
    EXPECT_TRUE(seen.nextSent);
    // lastCancelled describes only the most recent Send, which was the successful one after the
    // cancel.
    EXPECT_FALSE(session.lastCancelled());
    // The server counts answers whose client went away; exactly one shows the cancelled connection
    // was closed.
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.abandonedAnswers() == 1; }));
}

// An answer without end never fills memory: it is stopped at the session's limit, what
// came of it is kept, and the session goes on working.
TEST(HttpSessionSend, EndlessAnswersStopAtTheBodyLimit)
{
    TestHttpServer server;
    HttpSession session;
    // 3 * 65536 + 5 = 196613 bytes, so the cut falls inside a piece and not at its edge.
    const qint64 limit = 3 * 65536 + 5; // not a whole number of the pieces that arrive
    // With true as the second argument, reaching the limit still lets Send succeed and keeps the
    // first limit bytes. The next test shows the unset default failing instead.
    session.SetMaxResponseBody(limit, true);
    for (const char* path : {"/endless/plain", "/endless/chunked"}) {
        SCOPED_TRACE(path);
        session.open(server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(session.Send({})) << session.lastError().toStdString();
        EXPECT_TRUE(session.lastBodyLimitReached());
        EXPECT_EQ(session.lastStatusCode(), 200);
        EXPECT_EQ(session.lastError(), QString());
        EXPECT_TRUE(session.GetAllResponseHeaders().contains(QStringLiteral("Content-Type: text/plain")));
        // Exactly limit bytes of 'x' are kept, not one more and not the whole piece that crossed
        // the limit.
        EXPECT_EQ(session.GetResponseBody(), QByteArray(limit, 'x'));
    }
    // One abandoned answer for each path, since each endless answer is left unread after the cut.
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.abandonedAnswers() == 2; }));

    // The limit is the session's: a fresh request object keeps it. A body of exactly the
    // limit is whole.
    session.Reset();
    session.SetMaxResponseBody(100, true);
    session.open(server.url(QStringLiteral("/bytes/100")));
    ASSERT_TRUE(session.Send({}));
    EXPECT_FALSE(session.lastBodyLimitReached());
    EXPECT_EQ(session.GetResponseBody().size(), 100);
    // 101 bytes is one over the limit: it is cut to 100 and flagged, while exactly 100 bytes was
    // not flagged.
    session.open(server.url(QStringLiteral("/bytes/101")));
    ASSERT_TRUE(session.Send({}));
    EXPECT_TRUE(session.lastBodyLimitReached());
    EXPECT_EQ(session.GetResponseBody().size(), 100);
}

// A session nobody set a limit on (the script page's fetch) stops an endless answer at
// 64 MiB, and a cut answer is no answer: the send fails and says why.
TEST(HttpSessionSend, AnUnsetLimitStopsAt64MiBAndFails)
{
    TestHttpServer server;
    HttpSession session;
    // 64 << 20 is 67108864 bytes.
    EXPECT_EQ(session.maxResponseBody(), 64 << 20);
    session.open(server.url(QStringLiteral("/endless/chunked")));
    EXPECT_FALSE(session.Send({}));
    EXPECT_TRUE(session.lastBodyLimitReached());
    EXPECT_EQ(session.lastError(), QStringLiteral("回应超过 64 MB，已停止接收"));
    // A failed cut answer keeps no partial body, unlike a limit set with true.
    EXPECT_EQ(session.GetResponseBody(), QByteArray());
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.abandonedAnswers() == 1; }));
    // The session goes on working.
    session.open(server.url(QStringLiteral("/small.txt")));
    EXPECT_TRUE(session.Send({}));
    EXPECT_FALSE(session.lastBodyLimitReached());
}

TEST(HttpSessionSend, AFlagCancelledBeforehandSendsNothing)
{
    TestHttpServer server;
    HttpSession session;
    CancelFlag cancel;
    cancel.cancel();
    session.open(server.url(QStringLiteral("/small.txt")));
    // Send returns false before connecting, which the empty request list on the server confirms.
    EXPECT_FALSE(session.Send({}, &cancel));
    EXPECT_TRUE(session.lastCancelled());
    EXPECT_TRUE(server.requests().isEmpty());
}

// A debug build stops at once when a single-thread object is used from a thread that does
// not own it, instead of letting two threads corrupt it.
TEST(HttpSessionThreadsDeathTest, UseFromASecondThreadStopsADebugBuild)
{
#ifdef QT_NO_DEBUG
    // Release builds define QT_NO_DEBUG, so the owner check is absent and there is nothing to see
    // die.
    GTEST_SKIP() << "the owner check is built into debug builds only";
#else
    // The threadsafe style runs the death statement in a fresh copy of the test binary, which is
    // needed because the statement starts its own thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The main thread uses the session first, so the second thread's open is what trips the check
    // and must print this message.
    EXPECT_DEATH(
        {
            HttpSession session;
            session.open(QStringLiteral("http://127.0.0.1/"));
            std::thread([&] { session.open(QStringLiteral("http://127.0.0.1/")); }).join();
        },
        "HttpSession used on a thread that does not own it");
    // Same check for the renderer: load makes this thread the owner, and html from another thread
    // must stop the process.
    EXPECT_DEATH(
        {
            EcodeHtmlRenderer renderer;
            renderer.load(QStringLiteral(".版本 2\r\n"));
            std::thread([&] { renderer.html(); }).join();
        },
        "EcodeHtmlRenderer used on a thread that does not own it");
#endif
}

// ---- failures ----

TEST(HttpSessionFailure, FailedSendsLeaveEmptyResultsAndSayWhy)
{
    TestHttpServer server;
    // A local port on which connections are refused, giving a definite connection refused rather
    // than a timeout.
    const testsupport::RefusingPort refusing;
    struct Case {
        QString url;
        int timeoutMs;
        const char* error;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/").arg(refusing.port()), 0, "connection refused"},
        {server.url(QStringLiteral("/slow/20000")), 300, "timed out"},
        {server.url(QStringLiteral("/slow-body/20000")), 300, "timed out"},
        {QStringLiteral("ftp://127.0.0.1/file"), 0, "unsupported protocol"},
        {QStringLiteral("http://[::1/"), 0, "bad URL"},
    };
    for (const Case& c : cases) {
        HttpSession session;
        // a previous answer must not shine through a failure
        session.open(server.url(QStringLiteral("/cookies/set?c=a%3D1")));
        ASSERT_TRUE(session.Send({}));
        session.open(c.url);
        // A timeoutMs of 0 in a case means SetTimeouts is not called and the default applies.
        if (c.timeoutMs)
            session.SetTimeouts(c.timeoutMs);
        EXPECT_FALSE(session.Send({})) << c.url.toStdString();
        EXPECT_EQ(session.lastError(), QString::fromUtf8(c.error)) << c.url.toStdString();
        EXPECT_EQ(session.GetAllResponseHeaders(), QString());
        EXPECT_EQ(session.GetResponseBody(), QByteArray());
        EXPECT_EQ(session.GetCookie(), QString());
        // A failed send reports status 0, not the previous 200.
        EXPECT_EQ(session.lastStatusCode(), 0);
    }
}

TEST(HttpSessionFailure, NothingToSendWithoutOpen)
{
    HttpSession session;
    // Without open, Send fails and leaves every result empty instead of reusing a request.
    EXPECT_FALSE(session.Send("x"));
    EXPECT_EQ(session.lastError(), QStringLiteral("no request opened"));
    EXPECT_EQ(session.GetAllResponseHeaders(), QString());
    EXPECT_EQ(session.GetLocation(), QString());
}

// ---- ping ----

bool icmpSocketsAvailable()
{
    // Tries the datagram ICMP socket first, then raw; the first one that opens is closed at once
    // and means ping can run.
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

TEST(HttpSessionPing, LoopbackAnswersAndNothingElseDoes)
{
    HttpSession session;
    // A new session starts with the kDefaultPingHost constant as its ping host.
    EXPECT_EQ(session.pingHost(), QString::fromLatin1(HttpSession::kDefaultPingHost));
    session.setPingHost(QString());
    // An empty host fails without any socket, so this check runs before the skip for systems that
    // allow no ICMP sockets.
    EXPECT_FALSE(session.Ping());
    if (!icmpSocketsAvailable())
        GTEST_SKIP() << "this system allows no ICMP sockets";
    session.setPingHost(QStringLiteral("127.0.0.1"));
    // Loopback answers the ping, so a false result here points at the session rather than the
    // network.
    EXPECT_TRUE(session.Ping());
}

} // namespace
