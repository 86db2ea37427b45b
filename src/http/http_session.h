#pragma once

#include "base/owner_thread.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class CancelFlag;
class CurlRequest;

// One name=value pair of a cookie text, in the order it was first seen.
struct CookiePair {
    QString name;
    QString value;
};
using CookiePairs = QList<CookiePair>;

// The phases of a send's last transfer as libcurl clocks them, each in milliseconds from the
// transfer's start: the name resolved, the connection made, the TLS handshake done (0 over
// plain HTTP), the first byte of the answer in, the whole answer in.
struct SendTiming {
    double nameLookupMs = 0;
    double connectMs = 0;
    double tlsMs = 0;
    double firstByteMs = 0;
    double totalMs = 0;
};

// The one object through which the program speaks HTTP (the generated Easy Language code
// calls it `_WinHttp2`). It holds one request object: a libcurl easy handle with its own
// in-memory cookie store and connection cache, so cookies and kept-alive connections carry
// over from one send to the next until `Reset` replaces it.
//
// Failures never throw and show nothing: a failed call leaves empty results (empty text,
// empty bytes, false). What went wrong is kept for the caller to show: lastError(),
// lastStatusLine(), lastElapsedMs().
//
// Threads: a session is not locked, and belongs to one thread: the first that uses it (a
// debug build stops on a use from any other). The request composer's session belongs to
// the page's send thread, which prepares, sends and reads every request; the GUI thread
// never touches it. Different sessions may be used on different threads at once. A send
// is stopped from another thread only through the CancelFlag handed to `Send`. The cookie
// helpers (`ParseSetCookies`, `JoinCookies`, `MergeCookies`) are static and may be called
// from any thread.
class HttpSession {
public:
    // The request object; a copied session shares it with the original.
    using RequestObject = std::shared_ptr<CurlRequest>;

    static constexpr int kDefaultConnectTimeoutMs = 60000;
    static constexpr int kDefaultSendTimeoutMs = 30000;
    static constexpr int kDefaultReceiveTimeoutMs = 30000;
    static constexpr int kPingTimeoutMs = 3000;
    static inline const char* const kDefaultPingHost = "www.baidu.com";
    // The most of an answer's body a session keeps unless told otherwise: enough for any
    // script or page worth fetching (the script page's fetch keeps this), and far from what
    // would exhaust memory. The request composer sets its own, larger limit for each send.
    static constexpr qint64 kDefaultMaxResponseBody = qint64(64) << 20;

    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession& other);
    HttpSession& operator=(const HttpSession& other);

    // Creates the request object when there is none. A request object whose libcurl handle
    // could not be made stays in place, and its sends fail with "no request object".
    void Create();
    // Releases the request object.
    void Destroy();
    RequestObject SetRequestObject(const RequestObject& request);
    // A fresh request object: no cookies, no open connections, default options.
    void Reset();
    RequestObject GetRequestObject() const;

    // Starts a new request (GET, or POST when isPost); the headers of the previous one are
    // dropped, the switches below and the cookie store are kept. A POST gets
    // "Content-Type: application/x-www-form-urlencoded" unless defaultContentType is false.
    void open(const QString& url, bool isPost = false, bool defaultContentType = true);
    // The same with the method named: "PUT", "DELETE", any token. A body goes out when
    // isPost or when Send is given bytes; "HEAD" waits for no body. An empty method is GET,
    // or POST when isPost.
    void open(const QString& url, bool isPost, bool defaultContentType, const QString& method);
    // forbid: a 3xx answer is returned as it is instead of being followed.
    void Location(bool forbid);
    // Request options by number: 0 user agent, 4 certificate errors to ignore (flags 0x100
    // unknown authority, 0x200 wrong usage, 0x1000 invalid common name, 0x2000 invalid date),
    // 6 redirects enabled, 14 most redirects followed. Other numbers are ignored.
    void SetOption(int index, const QVariant& value);
    // ignore: certificate and host-name checks are off; false turns them back on.
    void IgnoreError(bool ignore);
    // Sets a header of the current request, replacing one of the same name.
    void SetRequestHeader(const QString& name, const QString& value);
    void SetCookie(const QString& value);
    void SetReferer(const QString& value);
    void SetUserAgent(const QString& value);
    // A client certificate file: PEM (certificate and private key in one file) or PKCS#12
    // (.p12, .pfx, without a password). An empty text sends none.
    void SetClientCertificate(const QString& certificate);
    // The same limit for resolving, connecting, sending and receiving; 0 means no limit.
    void SetTimeouts(int milliseconds);
    // A proxy such as "127.0.0.1:8080" or "http://host:port"; also "https://",
    // "socks5://" (names resolved here), "socks5h://" (names resolved by the proxy), each
    // with "user:password@" before the host when the proxy asks for them. An empty text
    // means none.
    void SetProxy(const QString& proxy);
    // Only HTTP/1.1, also with a TLS server that offers HTTP/2 (which is used otherwise).
    // Kept across Reset.
    void SetHttp1Only(bool only);
    // The most bytes of an answer's body kept (kDefaultMaxResponseBody unless set; at
    // least 1). An answer that goes on beyond it is stopped there and lastBodyLimitReached()
    // says so. With keepStart the send counts as answered and its first bytes are the body;
    // otherwise (as unless set) a cut answer is no answer: the send fails with lastError()
    // bodyLimitNote(). Kept across Reset.
    void SetMaxResponseBody(qint64 bytes, bool keepStart = false);
    qint64 maxResponseBody() const;
    // Sends the request with exactly these bytes as its body and waits for the whole answer.
    // True when an answer came (whatever its status), also when its body was cut at the
    // limit above if the start is to be kept. cancel, when given, may stop the send from another thread at any moment;
    // the send then fails with lastCancelled() true.
    bool Send(const QByteArray& body, const CancelFlag* cancel = nullptr);
    QByteArray GetResponseBody() const;
    // The Location header of the answer; empty when there is none.
    QString GetLocation() const;
    // The answer's Set-Cookie lines joined into one cookie text.
    QString GetCookie() const;
    // The final answer's header lines (no status line), each "name: value" ended by CR LF.
    QString GetAllResponseHeaders() const;
    // The first header of that name (letter case ignored); empty when there is none.
    QString GetResponseHeader(const QString& name) const;

    // Adds or updates pairs from every Set-Cookie line of a header block.
    static void ParseSetCookies(const QString& headers, CookiePairs& pairs);
    // "name=value; name=value"; values "-" and "''" are left out.
    static QString JoinCookies(const CookiePairs& pairs);
    // The cookies of oldText updated and extended by those of newText with a value, the
    // most recently added name first.
    static QString MergeCookies(const QString& oldText, const QString& newText);

    // An ICMP echo to pingHost(), waiting up to 3 s; true when an answer came.
    bool Ping() const;
    void setPingHost(const QString& host);
    QString pingHost() const;

    // About the last Send: empty when an answer came, otherwise the reason in words
    // ("could not resolve host", "connection refused", "certificate problem",
    // "timed out", ...).
    QString lastError() const;
    // libcurl's own wording of the failure, with host and port; empty when an answer came.
    QString lastErrorDetail() const;
    // The final answer's status line, e.g. "HTTP/1.1 200 OK"; empty after a failure.
    QString lastStatusLine() const;
    // The final answer's status code; 0 after a failure.
    int lastStatusCode() const;
    // Milliseconds from the start of the send to its end, also for a failure.
    qint64 lastElapsedMs() const;
    // The phases of the last send's final transfer (after a failure, as far as it came).
    SendTiming lastTiming() const;
    // The HTTP version the last answer came in: "HTTP/1.1", "HTTP/2", "HTTP/1.0"; empty
    // after a failure.
    QString lastHttpVersion() const;
    // Whether the last send was stopped through its CancelFlag (lastError() is then
    // "cancelled").
    bool lastCancelled() const;
    // Whether the last answer's body went on beyond maxResponseBody(): the transfer was
    // stopped there (see SetMaxResponseBody).
    bool lastBodyLimitReached() const;
    // What the user is told of an answer stopped at maxBytes: "回应超过 N MB，已停止接收".
    static QString bodyLimitNote(qint64 maxBytes);

private:
    CurlRequest& request();

    RequestObject m_request;
    QString m_pingHost = QString::fromLatin1(kDefaultPingHost);
    qint64 m_maxResponseBody = kDefaultMaxResponseBody;
    bool m_keepCutBody = false;
    bool m_http1Only = false;
    OwnerThread m_owner;
};
