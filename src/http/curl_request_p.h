#pragma once

#include "base/owner_thread.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>

class CancelFlag;
struct SendTiming;

// The URL as it goes on the wire: characters outside printable ASCII percent-escaped as UTF-8.
QByteArray requestUrlBytes(const QString& url);

// Internal to HttpSession: one libcurl easy handle with its in-memory cookie store, the
// multi handle that runs its transfers and keeps its connections, the settings of the
// request being prepared, and the last answer.
//
// Threads: not locked; it belongs to the first thread that uses it (a debug build stops on
// a use from any other). Only the CancelFlag given to send() reaches it from outside.
class CurlRequest {
public:
    CurlRequest();
    ~CurlRequest();
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    // A new request: method and URL; the previous request's headers are dropped.
    void open(const QByteArray& method, const QString& url);
    // Replaces a header of the same name (letter case ignored) or adds one.
    void setHeader(const QString& name, const QString& value);

    void setFollowRedirects(bool follow) { m_followRedirects = follow; }
    void setMaxRedirects(int count) { m_maxRedirects = count; }
    void setVerifyPeer(bool verify) { m_verifyPeer = verify; }
    void setVerifyHost(bool verify) { m_verifyHost = verify; }
    void setUserAgent(const QString& userAgent);
    void setClientCertificate(const QString& path) { m_clientCertificate = path; }
    void setProxy(const QString& proxy) { m_proxy = proxy; }
    void setHttp1Only(bool only) { m_http1Only = only; }
    // The most body bytes kept; an answer going on beyond them is stopped there, and then
    // counts as answered with keepStart, else fails.
    void setMaxBody(qint64 bytes, bool keepStart)
    {
        m_maxBody = qMax<qint64>(1, bytes);
        m_keepCutBody = keepStart;
    }
    // Milliseconds; 0 is no limit.
    void setTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);

    // Sends the prepared request with these body bytes; true when an answer came. cancel,
    // when given, stops the send at once from another thread: it then fails as cancelled.
    bool send(const QByteArray& body, const CancelFlag* cancel = nullptr);

    const QByteArray& body() const { return m_body; }
    const QString& headerBlock() const { return m_headerBlock; }
    QString header(const QString& name) const;
    const QString& statusLine() const { return m_statusLine; }
    int statusCode() const { return m_statusCode; }
    const QString& error() const { return m_error; }
    const QString& errorDetail() const { return m_errorDetail; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    // The phases of the last transfer; see SendTiming.
    void timing(SendTiming& out) const;
    const QString& httpVersion() const { return m_httpVersion; }
    // Whether the last send was stopped by its CancelFlag.
    bool cancelled() const { return m_cancelled; }
    // Whether the last answer's body was cut at the limit set by setMaxBody.
    bool bodyLimitReached() const { return m_bodyLimitReached; }

private:
    // One transfer on the multi handle, waiting on its sockets and on cancel's descriptor.
    int perform(const CancelFlag* cancel);
    // The callbacks are called by libcurl, a C library: nothing may be thrown through them.
    // A failure inside (memory running out) stops the transfer and is reported as its error.
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    size_t keepBody(const char* data, qsizetype length);
    void keepHeaderLine(const char* data, size_t length);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, long long downTotal, long long downNow, long long upTotal, long long upNow);
    void clearAnswer();
    void fail(int code);

    // libcurl's handles, kept opaque so that no caller sees libcurl's header; each is freed by
    // libcurl's own function. The multi handle comes first, so the easy handle goes before it.
    struct MultiHandleFree {
        void operator()(void* multi) const;
    };
    struct EasyHandleFree {
        void operator()(void* curl) const;
    };
    std::unique_ptr<void, MultiHandleFree> m_multi; // CURLM*: runs the transfers and keeps the open connections
    std::unique_ptr<void, EasyHandleFree> m_curl; // CURL*
    OwnerThread m_owner;

    // The request being prepared.
    QByteArray m_method;
    QByteArray m_url;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_opened = false;
    bool m_followRedirects = true;
    int m_maxRedirects = 10;
    bool m_verifyPeer = true;
    bool m_verifyHost = true;
    QByteArray m_userAgent;
    QString m_clientCertificate;
    QString m_proxy;
    bool m_http1Only = false;
    int m_connectTimeoutMs;
    int m_sendTimeoutMs;
    int m_receiveTimeoutMs;

    // The send in progress: idle time is measured from the last byte moved either way.
    long long m_lastUp = 0;
    long long m_lastDown = 0;
    std::chrono::steady_clock::time_point m_lastActivity;
    bool m_idleTimedOut = false;
    bool m_outOfMemory = false; // a callback could not get the memory it needed
    qint64 m_maxBody = qint64(64) << 20;
    bool m_keepCutBody = false;
    char m_errorBuffer[256] = {};

    // The last answer.
    QList<QByteArray> m_headerLines;
    QByteArray m_rawStatusLine;
    QByteArray m_body;
    QString m_headerBlock;
    QString m_statusLine;
    int m_statusCode = 0;
    QString m_error;
    QString m_errorDetail;
    qint64 m_elapsedMs = 0;
    QString m_httpVersion;
    bool m_cancelled = false;
    bool m_bodyLimitReached = false;
};
