#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <ostream>

namespace testsupport {

// A real HTTP or HTTPS server on 127.0.0.1 and a free port, answering on its own threads
// from construction until destruction. Connections are kept alive.
//
// Routes (any method unless noted; "?" parameters are query parameters):
//   /echo...                 text/plain: "METHOD TARGET\r\n", the request headers as
//                            "Name: value\r\n", "\r\n", then the request body as received
//   /cookies/set?c=TEXT...   one "Set-Cookie: TEXT" line per c parameter; body "ok"
//   /cookies/show            the request's Cookie header as the body (empty when none)
//   /redirect?to=PATH&code=N&c=TEXT
//                            status N (302) with "Location: PATH" (/echo) and, per c
//                            parameter, a Set-Cookie line; body "redirecting"
//   /redirect-loop           302 to itself, for ever
//   /status/N                status N, body "status N"
//   /headers                 body "headers", with the headers "X-Test: 1", "x-lower: two",
//                            "X-Dup: a", "X-Dup: b"
//   /bytes/N                 N bytes 0, 1, ..., 255, 0, 1, ... (application/octet-stream)
//   /small.txt               a short text/plain file
//   /large/N                 largeBody(N): N bytes of numbered UTF-8 lines, text/plain
//                            without a charset
//   /charset/NAME            sample pages, see charsetPage()
//   /image.png, /image.jpg   a 7 x 5 picture (image/png, image/jpeg)
//   /slow/MS                 answers "slow" after MS milliseconds
//   /held                    answers "held" once releaseHeldAnswers() is called
//   /slow-body/MS            sends the headers and "start", then "end" after MS milliseconds
//   /trickle/N               text/plain: N bytes "x", one a second (chunked); a client
//                            that hangs up before the last counts in abandonedAnswers()
//   /endless/plain, /endless/chunked
//                            text/plain "xxx..." for ever, without a length (the end of
//                            the connection would end it) or in chunks, as fast as the
//                            client reads; a client that hangs up counts in abandonedAnswers()
//   /compressed/CODING/WHAT  WHAT (small.txt, image.png or a charset page name) with its
//                            own Content-Type, compressed whatever the request asks for:
//                            gzip, x-gzip, deflate (zlib), deflate-raw (named "deflate"),
//                            br, gzip-br (gzip, then br: "gzip, br"), compress (named, not
//                            applied), damaged (gzip cut in half)
class TestHttpServer {
public:
    enum class Tls {
        Off,
        On, // HTTPS with a self-signed certificate made at start
        RequireClientCertificate, // HTTPS that refuses clients without that same certificate
    };

    struct RecordedRequest {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int remotePort = 0; // the same port means the same connection
    };

    explicit TestHttpServer(Tls tls = Tls::Off);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // False when the server could not start (the tests then fail on it).
    bool isRunning() const;
    int port() const;
    // "http://127.0.0.1:PORT" (or https) followed by pathAndQuery.
    QString url(const QString& pathAndQuery = QString()) const;

    // HTTPS only: the server's self-signed certificate (PEM, for 127.0.0.1 and localhost),
    // and one PEM file holding that certificate and its private key (a client certificate
    // that RequireClientCertificate accepts).
    QString certificatePath() const;
    QString certificateAndKeyPath() const;

    // How many answers a client hung up on before their end.
    int abandonedAnswers() const;
    // Lets /held answer, the requests waiting now and every later one.
    void releaseHeldAnswers();
    // The body /compressed/CODING/WHAT sends for WHAT before compression.
    static QByteArray uncompressedBody(const QString& what);
    // The bytes of data gzip-compressed, as /compressed/gzip sends them.
    static QByteArray gzip(const QByteArray& data);

    // Every request answered so far, oldest first.
    QList<RecordedRequest> requests() const;
    RecordedRequest lastRequest() const;

    // N bytes of lines "第K行 line K of a large answer\r\n" (K from 0), the last one cut
    // short with blanks where a whole line does not fit.
    static QByteArray largeBody(qsizetype size);

    // The sample text of the charset pages, and its traditional form (for Big5).
    static QString sampleText();
    static QString traditionalSampleText();

    struct CharsetPage {
        const char* name; // /charset/NAME
        const char* contentType; // the Content-Type header sent
        const char* bodyCharset; // how the body bytes are encoded
        bool declaredInBody; // the body carries a meta tag naming bodyCharset
    };
    // utf8-header, gbk-header, gb2312-header, big5-header, utf8-meta, gbk-meta,
    // utf8-undeclared, gbk-undeclared. Each body is an HTML page holding sampleText()
    // (traditionalSampleText() for Big5).
    static QList<CharsetPage> charsetPages();
    // The body bytes a charset page sends.
    static QByteArray charsetPageBody(const CharsetPage& page);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A request as it reached the server, without what each client adds by itself: the
// User-Agent, Accept and Accept-Encoding of its own (unless the sender was told to send them,
// sentNames), Host, Content-Length, Expect; a multipart boundary is written "BOUNDARY". Two
// clients sent the same request when these are equal.
struct SeenRequest {
    QByteArray method;
    QByteArray target;
    QList<QByteArray> headers; // "name: value", names in lower case, sorted
    QByteArray body;

    bool operator==(const SeenRequest&) const = default;
};

void PrintTo(const SeenRequest& r, std::ostream* os);
SeenRequest seenRequest(const TestHttpServer::RecordedRequest& request, const QList<QByteArray>& sentNames = {});

// Runs a curl command line with bash, its output thrown away; true when it succeeded.
bool runCurlCommand(const QString& bashCommand);

} // namespace testsupport
