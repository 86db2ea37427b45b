#include "http/curl_request_p.h"

#include "base/ascii_bytes.h"
#include "base/cancel_flag.h"
#include "base/huge_pages.h"
#include "convert/ansi.h"
#include "http/http_session.h"

#include <curl/curl.h>

#include <QFile>

#include <cerrno>
#include <mutex>

namespace {

constexpr const char* kDefaultUserAgent = "Mozilla/5.0 (compatible; lanzhou/1.6)";

CURL* handle(void* curl)
{
    return static_cast<CURL*>(curl);
}

CURLM* multiHandle(void* multi)
{
    return static_cast<CURLM*>(multi);
}

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// A text libcurl made, such as a part of a parsed URL.
struct CurlTextFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

// Adds a line to the list. When libcurl has no memory for it, the line is left out and the
// list stays whole (libcurl would return null and leave the old list to its caller).
void appendLine(CurlList& list, const char* line)
{
    if (curl_slist* head = curl_slist_append(list.get(), line)) {
        (void)list.release();
        list.reset(head);
    }
}

// The easy handle on the multi handle for one transfer, taken off again at the end of the scope.
class MultiTransfer {
public:
    MultiTransfer(CURLM* multi, CURL* curl)
        : m_multi(multi)
        , m_curl(curl)
        , m_added(curl_multi_add_handle(multi, curl) == CURLM_OK)
    {
    }
    ~MultiTransfer()
    {
        if (m_added)
            curl_multi_remove_handle(m_multi, m_curl);
    }
    MultiTransfer(const MultiTransfer&) = delete;
    MultiTransfer& operator=(const MultiTransfer&) = delete;
    bool added() const { return m_added; }

private:
    CURLM* m_multi;
    CURL* m_curl;
    bool m_added;
};

// The most memory set aside for a body before its bytes come, whatever length it announces.
constexpr curl_off_t kMaxReservedBody = curl_off_t(256) << 20;
// libcurl's receive buffer: large answers arrive in fewer, larger pieces.
constexpr long kReceiveBufferBytes = 256 * 1024;

// How long one wait for the sockets may last when there is no cancel descriptor to wake it.
constexpr int kCancelCheckMs = 100;
// The longest wait otherwise, as libcurl's own blocking transfer has it; libcurl shortens it
// to its next timer.
constexpr int kLongestWaitMs = 1000;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The URL as libcurl takes it: characters outside printable ASCII are sent as
// percent-escaped UTF-8, as a browser does with a typed address.
} // namespace

QByteArray requestUrlBytes(const QString& url)
{
    const QByteArray utf8 = url.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7f) {
            out += '%';
            out += kHexDigits[b >> 4];
            out += kHexDigits[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Header text as bytes of the system code page, without the line breaks and zero bytes
// that would let one header smuggle in another.
QByteArray headerBytes(const QString& text)
{
    QByteArray bytes = AnsiBytes(text);
    bytes.replace('\r', QByteArray()).replace('\n', QByteArray()).replace('\0', QByteArray());
    return bytes;
}

// "name: value" with the value's surrounding blanks removed; folded lines are joined by
// the caller. A line without a colon is kept as it came.
QByteArray normalizedHeaderLine(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return line;
    return line.left(colon).trimmed() + ": " + line.mid(colon + 1).trimmed();
}

// Scheme, host and port of an absolute URL, for telling whether a redirect leaves the host.
QByteArray originOf(const QByteArray& url)
{
    const CurlUrl parsed(curl_url());
    QByteArray origin;
    if (parsed
        && curl_url_set(parsed.get(), CURLUPART_URL, url.constData(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME)
               == CURLUE_OK) {
        for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* text = nullptr;
            const CURLUcode got = curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT);
            const CurlText owned(text);
            if (got == CURLUE_OK && owned)
                origin += QByteArray(owned.get()).toLower();
            origin += '|';
        }
    }
    return origin.isEmpty() ? url : origin;
}

QString reasonFor(CURLcode code, CURL* curl)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("unsupported protocol");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("bad URL");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("could not resolve proxy");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("could not resolve host");
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
        switch (osError) {
        case ECONNREFUSED:
            return QStringLiteral("connection refused");
        case ENETUNREACH:
            return QStringLiteral("network unreachable");
        case EHOSTUNREACH:
            return QStringLiteral("host unreachable");
        case ETIMEDOUT:
            return QStringLiteral("timed out");
        default:
            return QStringLiteral("could not connect");
        }
    }
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("timed out");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QStringLiteral("certificate problem");
    case CURLE_SSL_CERTPROBLEM:
        return QStringLiteral("client certificate problem");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("TLS handshake failed");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("empty reply from server");
    case CURLE_SEND_ERROR:
        return QStringLiteral("send failed");
    case CURLE_RECV_ERROR:
        return QStringLiteral("receive failed");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("too many redirects");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("not an HTTP answer");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("answer cut short");
    default:
        return QString::fromUtf8(curl_easy_strerror(code)).toLower();
    }
}

} // namespace

CurlRequest::CurlRequest()
    : m_userAgent(kDefaultUserAgent)
    , m_connectTimeoutMs(HttpSession::kDefaultConnectTimeoutMs)
    , m_sendTimeoutMs(HttpSession::kDefaultSendTimeoutMs)
    , m_receiveTimeoutMs(HttpSession::kDefaultReceiveTimeoutMs)
{
    initCurlOnce();
    m_multi.reset(curl_multi_init());
    if (m_multi)
        m_curl.reset(curl_easy_init());
    CURL* curl = handle(m_curl.get());
    if (!curl)
        return;
    // An empty file name switches the cookie engine on without reading any file: the
    // cookies live in this handle only, and die with it.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlRequest::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlRequest::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlRequest::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_DEFAULT_PROTOCOL, "http");
}

// The easy handle is never left on the multi handle between sends (MultiTransfer takes it off).
CurlRequest::~CurlRequest() = default;

void CurlRequest::MultiHandleFree::operator()(void* multi) const
{
    curl_multi_cleanup(multiHandle(multi));
}

void CurlRequest::EasyHandleFree::operator()(void* curl) const
{
    curl_easy_cleanup(handle(curl));
}

void CurlRequest::open(const QByteArray& method, const QString& url)
{
    m_owner.check("HttpSession request object");
    m_method = method;
    m_url = requestUrlBytes(url);
    m_headers.clear();
    m_opened = true;
}

void CurlRequest::setHeader(const QString& name, const QString& value)
{
    m_owner.check("HttpSession request object");
    const QByteArray n = headerBytes(name);
    const QByteArray v = headerBytes(value);
    if (n.isEmpty() || n.contains(':'))
        return;
    for (auto& header : m_headers) {
        if (header.first.compare(n, Qt::CaseInsensitive) == 0) {
            header.second = v;
            return;
        }
    }
    m_headers.append({n, v});
}

void CurlRequest::setUserAgent(const QString& userAgent)
{
    m_userAgent = headerBytes(userAgent);
}

void CurlRequest::setTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs)
{
    // libcurl's connect limit covers resolving too.
    m_connectTimeoutMs = (resolveMs > 0 && connectMs > 0) ? qMax(resolveMs, connectMs) : 0;
    m_sendTimeoutMs = qMax(0, sendMs);
    m_receiveTimeoutMs = qMax(0, receiveMs);
}

QString CurlRequest::header(const QString& name) const
{
    const QByteArray wanted = headerBytes(name).trimmed();
    for (const QByteArray& line : m_headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0 && line.left(colon).compare(wanted, Qt::CaseInsensitive) == 0)
            return AnsiText(line.mid(colon + 2));
    }
    return {};
}

void CurlRequest::timing(SendTiming& out) const
{
    out = SendTiming();
    CURL* curl = handle(m_curl.get());
    if (!curl)
        return;
    auto ms = [curl](CURLINFO info) {
        curl_off_t us = 0;
        return curl_easy_getinfo(curl, info, &us) == CURLE_OK ? double(us) / 1000.0 : 0.0;
    };
    out.nameLookupMs = ms(CURLINFO_NAMELOOKUP_TIME_T);
    out.connectMs = ms(CURLINFO_CONNECT_TIME_T);
    out.tlsMs = ms(CURLINFO_APPCONNECT_TIME_T);
    out.firstByteMs = ms(CURLINFO_STARTTRANSFER_TIME_T);
    out.totalMs = ms(CURLINFO_TOTAL_TIME_T);
}

void CurlRequest::clearAnswer()
{
    m_httpVersion.clear();
    m_headerLines.clear();
    m_rawStatusLine.clear();
    m_body.clear();
    m_headerBlock.clear();
    m_statusLine.clear();
    m_statusCode = 0;
    m_error.clear();
    m_errorDetail.clear();
    m_cancelled = false;
    m_bodyLimitReached = false;
}

void CurlRequest::fail(int code)
{
    const bool cancelled = m_cancelled;
    QString error = m_idleTimedOut ? QStringLiteral("timed out") : reasonFor(CURLcode(code), handle(m_curl.get()));
    QString detail = QString::fromUtf8(m_errorBuffer);
    if (m_idleTimedOut)
        detail = QStringLiteral("no data moved within the time limit");
    const bool cut = m_bodyLimitReached && !m_outOfMemory;
    if (cut) {
        error = HttpSession::bodyLimitNote(m_maxBody);
        detail = QStringLiteral("the answer went on beyond %1 bytes").arg(m_maxBody);
    }
    if (m_outOfMemory) {
        error = QStringLiteral("out of memory");
        detail = QStringLiteral("not enough memory to keep the answer");
    }
    if (cancelled) {
        error = QStringLiteral("cancelled");
        detail = QStringLiteral("the send was stopped before its answer was in");
    }
    clearAnswer();
    m_cancelled = cancelled;
    m_bodyLimitReached = cut && !cancelled;
    m_error = error;
    m_errorDetail = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(CURLcode(code))) : detail;
}

int CurlRequest::perform(const CancelFlag* cancel)
{
    CURL* curl = handle(m_curl.get());
    CURLM* multi = multiHandle(m_multi.get());
    if (cancel && cancel->isCancelled()) {
        m_cancelled = true;
        return CURLE_ABORTED_BY_CALLBACK;
    }
    // Taken off at the end, even mid-transfer: its connection is then closed rather than kept
    // for the next send.
    const MultiTransfer transfer(multi, curl);
    if (!transfer.added())
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    const int cancelDescriptor = cancel ? cancel->descriptor() : -1;
    while (true) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        if (cancel && cancel->isCancelled()) {
            m_cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_waitfd wake {cancelDescriptor, CURL_WAIT_POLLIN, 0};
        const bool canWake = cancelDescriptor >= 0;
        const int waitMs = cancel && !canWake ? kCancelCheckMs : kLongestWaitMs;
        if (curl_multi_poll(multi, canWake ? &wake : nullptr, canWake ? 1 : 0, waitMs, nullptr) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    return result;
}

bool CurlRequest::send(const QByteArray& body, const CancelFlag* cancel)
{
    m_owner.check("HttpSession request object");
    const auto start = std::chrono::steady_clock::now();
    clearAnswer();
    m_elapsedMs = 0;
    CURL* curl = handle(m_curl.get());
    if (!curl || !m_opened) {
        m_error = curl ? QStringLiteral("no request opened") : QStringLiteral("no request object");
        return false;
    }

    const bool isPost = m_method == "POST";
    // The caller's Cookie header goes out in the same Cookie line as the cookies the store
    // holds for this address, so the server never sees two Cookie lines.
    QByteArray cookie;
    bool hasCookie = false;
    bool hasContentType = false;
    bool hasExpect = false;
    for (const auto& [name, value] : m_headers) {
        if (name.compare("Cookie", Qt::CaseInsensitive) == 0) {
            cookie = value;
            hasCookie = true;
        }
        hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        hasExpect = hasExpect || name.compare("Expect", Qt::CaseInsensitive) == 0;
    }
    // The header lines for the host the request was opened for, and those for any other
    // host a redirect leads to: without the caller's credentials.
    auto headerList = [&](bool otherHost) {
        CurlList list;
        for (const auto& [name, value] : m_headers) {
            if (name.compare("Cookie", Qt::CaseInsensitive) == 0)
                continue;
            if (otherHost && name.compare("Authorization", Qt::CaseInsensitive) == 0)
                continue;
            // "name;" is libcurl's way of sending a header with an empty value.
            const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
            appendLine(list, line.constData());
        }
        if (isPost || !body.isEmpty()) {
            // No header of libcurl's own: a body goes out without a Content-Type unless one
            // was set, and without waiting for "100 Continue".
            if (!hasContentType)
                appendLine(list, "Content-Type:");
            if (!hasExpect)
                appendLine(list, "Expect:");
        }
        return list;
    };
    const CurlList sameHostHeaders = headerList(false);
    const CurlList otherHostHeaders = headerList(true);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_userAgent.isEmpty() ? nullptr : m_userAgent.constData());

    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, m_verifyPeer ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, m_verifyHost ? 2L : 0L);
    const QByteArray certificate = QFile::encodeName(m_clientCertificate);
    const bool pkcs12 = m_clientCertificate.endsWith(QLatin1String(".p12"), Qt::CaseInsensitive)
                        || m_clientCertificate.endsWith(QLatin1String(".pfx"), Qt::CaseInsensitive);
    curl_easy_setopt(curl, CURLOPT_SSLCERT, certificate.isEmpty() ? nullptr : certificate.constData());
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, pkcs12 ? "P12" : "PEM");
    // Without a proxy set, go direct: the environment's proxy variables are not read.
    const QByteArray proxy = m_proxy.trimmed().toUtf8();
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    // HTTP/2 where a TLS server offers it; header names are looked up in any letter case.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(m_http1Only ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_2TLS));
    m_idleTimedOut = false;
    m_outOfMemory = false;
    m_errorBuffer[0] = '\0';

    // Redirects are followed here rather than by libcurl, so that the caller's cookies and
    // credentials never travel to another host.
    QByteArray url = m_url;
    QByteArray method = m_method;
    bool sendBody = isPost || !body.isEmpty();
    // A HEAD answer announces a length it never sends.
    bool headOnly = m_method == "HEAD";
    QByteArray firstOrigin;
    int redirects = 0;
    CURLcode rc = CURLE_OK;
    while (true) {
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        if (headOnly) {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        } else if (sendBody) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method == "POST" ? nullptr : method.constData());
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method == "GET" ? nullptr : method.constData());
        }
        const bool sameHost = firstOrigin.isEmpty() || originOf(url) == firstOrigin;
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, sameHost ? sameHostHeaders.get() : otherHostHeaders.get());
        curl_easy_setopt(curl, CURLOPT_COOKIE, hasCookie && sameHost ? cookie.constData() : nullptr);
        m_body.clear();
        m_bodyLimitReached = false;
        m_lastUp = -1;
        m_lastDown = -1;
        m_lastActivity = std::chrono::steady_clock::now();

        rc = CURLcode(perform(cancel));
        // An answer stopped at the body limit: what came of it is kept, or it fails as cut.
        if (rc == CURLE_WRITE_ERROR && m_bodyLimitReached && !m_outOfMemory && !m_cancelled) {
            if (m_keepCutBody)
                rc = CURLE_OK;
            break;
        }
        if (rc != CURLE_OK || !m_followRedirects)
            break;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* next = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
        if (!next || (status != 301 && status != 302 && status != 303 && status != 307 && status != 308))
            break;
        if (firstOrigin.isEmpty()) {
            char* effective = nullptr;
            curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
            firstOrigin = originOf(effective ? QByteArray(effective) : url);
        }
        if (++redirects > m_maxRedirects) {
            rc = CURLE_TOO_MANY_REDIRECTS;
            break;
        }
        // As browsers do: 303 always, and 301 or 302 after a POST, continue as a GET.
        if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
            method = "GET";
            sendBody = false;
            headOnly = false;
        }
        url = QByteArray(next);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    m_elapsedMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    if (rc != CURLE_OK) {
        fail(rc);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    m_statusCode = int(status);
    long version = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
    switch (version) {
    case CURL_HTTP_VERSION_1_0:
        m_httpVersion = QStringLiteral("HTTP/1.0");
        break;
    case CURL_HTTP_VERSION_2_0:
        m_httpVersion = QStringLiteral("HTTP/2");
        break;
    case CURL_HTTP_VERSION_3:
        m_httpVersion = QStringLiteral("HTTP/3");
        break;
    default:
        m_httpVersion = QStringLiteral("HTTP/1.1");
        break;
    }
    m_statusLine = AnsiText(m_rawStatusLine);
    for (const QByteArray& line : m_headerLines)
        m_headerBlock += AnsiText(line) + QLatin1String("\r\n");
    return true;
}

size_t CurlRequest::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* request = static_cast<CurlRequest*>(self);
    try {
        return request->keepBody(data, qsizetype(size * count));
    } catch (...) {
        // Returning less than was given stops the transfer; send() reports why.
        request->m_outOfMemory = true;
        return 0;
    }
}

size_t CurlRequest::keepBody(const char* data, qsizetype length)
{
    QByteArray& body = m_body;
    qsizetype kept = length;
    if (body.size() + qint64(length) > m_maxBody) {
        kept = qsizetype(m_maxBody - body.size());
        m_bodyLimitReached = true;
    }
    if (body.size() + kept > body.capacity()) {
        // Room for the whole announced body at once, or twice what there is; either way in
        // huge pages, since touching tens of megabytes of fresh memory a small page at a
        // time costs more than receiving them. An announced length is trusted only so far,
        // and nothing is set aside beyond the limit.
        qint64 room = qMax<qint64>(body.capacity() * qint64(2), body.size() + kept);
        if (body.isEmpty()) {
            curl_off_t announced = -1;
            curl_easy_getinfo(handle(m_curl.get()), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            room = qMax<qint64>(room, qMin<curl_off_t>(announced, kMaxReservedBody));
        }
        body.reserve(qsizetype(qMin(room, m_maxBody)));
        adviseHugePages(body.data(), size_t(body.capacity()));
    }
    body.append(data, kept);
    // Fewer bytes than were given stop the transfer at the limit.
    return m_bodyLimitReached ? 0 : size_t(length);
}

size_t CurlRequest::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* request = static_cast<CurlRequest*>(self);
    try {
        request->keepHeaderLine(data, size * count);
        return size * count;
    } catch (...) {
        request->m_outOfMemory = true;
        return 0;
    }
}

void CurlRequest::keepHeaderLine(const char* data, size_t length)
{
    QByteArray line(data, qsizetype(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // Each answer of a redirect chain (and any "100 Continue") starts anew: only the
        // final answer's headers are kept.
        m_headerLines.clear();
        m_rawStatusLine = line;
    } else if (line.isEmpty()) {
        // the end of a header block
    } else if ((line.startsWith(' ') || line.startsWith('\t')) && !m_headerLines.isEmpty()) {
        m_headerLines.last() += ' ' + line.trimmed();
    } else {
        m_headerLines.append(normalizedHeaderLine(line));
    }
}

int CurlRequest::onProgress(void* self, long long, long long downNow, long long upTotal, long long upNow)
{
    auto* request = static_cast<CurlRequest*>(self);
    const auto now = std::chrono::steady_clock::now();
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(handle(request->m_curl.get()), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // Until the request is on its way, the connect limit rules.
    if (pretransfer <= 0 || upNow != request->m_lastUp || downNow != request->m_lastDown) {
        if (pretransfer > 0) {
            request->m_lastUp = upNow;
            request->m_lastDown = downNow;
        }
        request->m_lastActivity = now;
        return 0;
    }
    const bool sending = upNow < upTotal;
    const int limit = sending ? request->m_sendTimeoutMs : request->m_receiveTimeoutMs;
    if (limit > 0 && now - request->m_lastActivity >= std::chrono::milliseconds(limit)) {
        request->m_idleTimedOut = true;
        return 1;
    }
    return 0;
}
