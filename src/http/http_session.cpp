/*
 * Wraps one shared CurlRequest per session and maps the Easy Language style calls onto it; every
 * setter goes through request(), which creates that object on first use after checking the owning
 * thread. A typical run is open, then headers and options, then Send, then the response getters.
 * The getters read m_request directly and return empty text, empty bytes, 0 or false while there
 * is none, without creating one. The body limit and the HTTP/1.1 switch live in the session itself
 * and are pushed onto the request object at each Send, so they outlast Reset. The static cookie
 * helpers only work on the text they are given.
 */
#include "http/http_session.h"

#include "http/curl_request_p.h"
#include "http/icmp_ping_p.h"
#include "http/param_table.h"

#include <QHash>

namespace {

// Certificate errors that option 4 can ignore, as bit flags.
constexpr int kIgnoreUnknownAuthority = 0x0100;
constexpr int kIgnoreWrongUsage = 0x0200;
constexpr int kIgnoreInvalidCommonName = 0x1000;
constexpr int kIgnoreInvalidDate = 0x2000;
constexpr int kIgnoreAllCertificateErrors = 0x3300;

enum RequestOption {
    kOptionUserAgent = 0,
    kOptionIgnoreCertificateErrors = 4,
    kOptionEnableRedirects = 6,
    kOptionMaxRedirects = 14,
};

// A cookie text part split at its first "=": the value keeps any later "=" (base64 padding
// and the like). A part without "=" has an empty name and value.
void splitCookiePart(const QString& part, QString& name, QString& value)
{
    // Only the first "=" splits: "t=ab==" gives name "t" and value "ab==".
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    if (eq < 0) {
        name.clear();
        value.clear();
        return;
    }
    name = part.left(eq);
    value = part.mid(eq + 1);
}

} // namespace

HttpSession::HttpSession() = default;

HttpSession::~HttpSession()
{
    // Only drops this session's reference; a copy sharing the request object keeps it alive.
    Destroy();
}

HttpSession::HttpSession(const HttpSession& other) = default;
HttpSession& HttpSession::operator=(const HttpSession& other) = default;

void HttpSession::Create()
{
    m_owner.check("HttpSession");
    // An existing request object is kept as it is, whatever state its handle is in.
    if (!m_request)
        m_request = std::make_shared<CurlRequest>();
}

void HttpSession::Destroy()
{
    m_request.reset();
}

HttpSession::RequestObject HttpSession::SetRequestObject(const RequestObject& request)
{
    m_owner.check("HttpSession");
    m_request = request;
    return m_request;
}

void HttpSession::Reset()
{
    m_owner.check("HttpSession");
    // Dropping the shared pointer first means a copy of this session keeps the old object, while
    // this session gets a new one.
    m_request.reset();
    Create();
}

HttpSession::RequestObject HttpSession::GetRequestObject() const
{
    return m_request;
}

CurlRequest& HttpSession::request()
{
    m_owner.check("HttpSession");
    // Lazy creation, so any setter called before Create or after Destroy still has an object to
    // work on.
    if (!m_request)
        Create();
    return *m_request;
}

void HttpSession::open(const QString& url, bool isPost, bool defaultContentType)
{
    request().open(isPost ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"), url);
    if (isPost && defaultContentType)
        SetRequestHeader(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
}

void HttpSession::open(const QString& url, bool isPost, bool defaultContentType, const QString& method)
{
    // The method is trimmed before use, so " PUT " goes out as "PUT", and an all-blank method
    // falls back to GET or POST.
    const QString name = method.trimmed();
    if (name.isEmpty()) {
        open(url, isPost, defaultContentType);
        return;
    }
    // The method goes out as Latin-1 bytes.
    request().open(name.toLatin1(), url);
    if (isPost && defaultContentType)
        SetRequestHeader(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
}

void HttpSession::Location(bool forbid)
{
    request().setFollowRedirects(!forbid);
}

void HttpSession::SetOption(int index, const QVariant& value)
{
    switch (index) {
    case kOptionUserAgent:
        request().setUserAgent(value.toString());
        break;
    case kOptionIgnoreCertificateErrors: {
        const int flags = value.toInt();
        // Peer verification is off if any of the authority, usage or date flags is set; host-name
        // checking depends only on 0x1000. Example: 0x1000 alone keeps the peer checked and turns
        // only the host check off.
        request().setVerifyPeer(!(flags & (kIgnoreUnknownAuthority | kIgnoreWrongUsage | kIgnoreInvalidDate)));
        request().setVerifyHost(!(flags & kIgnoreInvalidCommonName));
        break;
    }
    case kOptionEnableRedirects:
        request().setFollowRedirects(value.toInt() != 0);
        break;
    case kOptionMaxRedirects:
        // A negative count is clamped to 0.
        request().setMaxRedirects(qMax(0, value.toInt()));
        break;
    default:
        break;
    }
}

void HttpSession::IgnoreError(bool ignore)
{
    // Turning the switch off turns the checks back on, so that a kept request object never
    // goes on trusting any certificate after the user asked for checks again.
    SetOption(kOptionIgnoreCertificateErrors, ignore ? kIgnoreAllCertificateErrors : 0);
}

void HttpSession::SetRequestHeader(const QString& name, const QString& value)
{
    request().setHeader(name, value);
}

void HttpSession::SetCookie(const QString& value)
{
    SetRequestHeader(QStringLiteral("Cookie"), value);
}

void HttpSession::SetReferer(const QString& value)
{
    SetRequestHeader(QStringLiteral("Referer"), value);
}

void HttpSession::SetUserAgent(const QString& value)
{
    SetRequestHeader(QStringLiteral("User-Agent"), value);
}

void HttpSession::SetClientCertificate(const QString& certificate)
{
    request().setClientCertificate(certificate);
}

void HttpSession::SetTimeouts(int milliseconds)
{
    // A negative value is clamped to 0, the same as no limit; all four phases get the same value.
    const int ms = qMax(0, milliseconds);
    request().setTimeouts(ms, ms, ms, ms);
}

void HttpSession::SetProxy(const QString& proxy)
{
    request().setProxy(proxy);
}

void HttpSession::SetHttp1Only(bool only)
{
    m_http1Only = only;
}

void HttpSession::SetMaxResponseBody(qint64 bytes, bool keepStart)
{
    // Clamped to at least 1 byte, so 0 or a negative size becomes 1.
    m_maxResponseBody = qMax<qint64>(1, bytes);
    m_keepCutBody = keepStart;
}

qint64 HttpSession::maxResponseBody() const
{
    return m_maxResponseBody;
}

bool HttpSession::Send(const QByteArray& body, const CancelFlag* cancel)
{
    CurlRequest& r = request();
    // Both settings are pushed onto the request object before every send, because Reset or
    // SetRequestObject may have put in one that never saw them.
    r.setMaxBody(m_maxResponseBody, m_keepCutBody);
    r.setHttp1Only(m_http1Only);
    return r.send(body, cancel);
}

QByteArray HttpSession::GetResponseBody() const
{
    return m_request ? m_request->body() : QByteArray();
}

QString HttpSession::GetLocation() const
{
    return GetResponseHeader(QStringLiteral("Location"));
}

QString HttpSession::GetCookie() const
{
    CookiePairs pairs;
    ParseSetCookies(GetAllResponseHeaders(), pairs);
    return JoinCookies(pairs);
}

QString HttpSession::GetAllResponseHeaders() const
{
    return m_request ? m_request->headerBlock() : QString();
}

QString HttpSession::GetResponseHeader(const QString& name) const
{
    return m_request ? m_request->header(name) : QString();
}

void HttpSession::ParseSetCookies(const QString& headers, CookiePairs& pairs)
{
    static const QString marker = QStringLiteral("Set-Cookie:");
    static const QString lineEnd = QStringLiteral("\r\n");
    // Where each name (lower case) first stands in the list: a name found again updates
    // that pair in its place.
    QHash<QString, qsizetype> firstIndex;
    // Walking backwards means the insert for the smallest index of a repeated name is the last one
    // made, so that name maps to its first position in the list.
    for (qsizetype i = pairs.size() - 1; i >= 0; --i)
        firstIndex.insert(pairs.at(i).name.toLower(), i);
    qsizetype from = 0;
    while (true) {
        // A Set-Cookie header starts a line; its name is matched without regard to case.
        qsizetype at = headers.indexOf(marker, from, Qt::CaseInsensitive);
        // A match counts only at the very start of the text or right after a newline; a
        // "Set-Cookie:" inside another header's value is passed over.
        while (at > 0 && headers.at(at - 1) != QLatin1Char('\n'))
            at = headers.indexOf(marker, at + 1, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype start = at + marker.size();
        const qsizetype end = headers.indexOf(lineEnd, start);
        // With no CR LF after it, the header runs to the end of the text.
        const QString line = headers.mid(start, end < 0 ? -1 : end - start);
        for (const QString& rawPart : line.split(QLatin1Char(';'))) {
            QString part = rawPart;
            // Double quotes become single ones, so an empty quoted value "" turns into '', which
            // JoinCookies later leaves out.
            part.replace(QLatin1Char('"'), QLatin1Char('\''));
            QString name;
            QString value;
            splitCookiePart(part, name, value);
            name = name.trimmed();
            value = value.trimmed();
            // Attributes (path, domain, ...) become pairs like the cookie itself; a part
            // without a value never adds or changes a pair.
            if (name.isEmpty() || value.isEmpty())
                continue;
            const QString key = name.toLower();
            const auto found = firstIndex.constFind(key);
            if (found != firstIndex.constEnd()) {
                // Names match without regard to case: "SID=2" after "sid=1" replaces the value and
                // keeps the first spelling and place.
                pairs[*found].value = value;
            } else {
                firstIndex.insert(key, pairs.size());
                pairs.append({name, value});
            }
        }
        if (end < 0)
            break;
        from = end + lineEnd.size();
    }
}

// Example: pairs sid=abc, Path=/ and x='' give "sid=abc; Path=/".
QString HttpSession::JoinCookies(const CookiePairs& pairs)
{
    QString text;
    for (const CookiePair& pair : pairs) {
        if (pair.value == QLatin1String("-") || pair.value == QLatin1String("''"))
            continue;
        if (!text.isEmpty())
            text += QLatin1String("; ");
        text += pair.name + QLatin1Char('=') + pair.value;
    }
    return text;
}

QString HttpSession::MergeCookies(const QString& oldText, const QString& newText)
{
    // Names in the order they were first set, each with its latest value.
    QStringList names;
    QHash<QString, QString> values;
    // Here names match with case, unlike ParseSetCookies, so "A" and "a" stay two cookies.
    auto set = [&](const QString& name, const QString& value) {
        if (!values.contains(name))
            names.append(name);
        values.insert(name, value);
    };
    static const QString separator = QStringLiteral("; ");
    QString name;
    QString value;
    // Old parts are kept even with an empty value, as long as they have a name.
    for (const QString& part : splitParts(oldText, separator)) {
        splitCookiePart(part, name, value);
        if (!name.isEmpty())
            set(name, value);
    }
    for (const QString& part : splitParts(newText, separator)) {
        splitCookiePart(part, name, value);
        // A new part with an empty value never erases or adds a cookie.
        if (!name.isEmpty() && !value.isEmpty())
            set(name, value);
    }
    // The most recently added name comes first.
    QString text;
    // Example: old "a=1; b=2" and new "a=3; c=4" give names a, b, c and the text "c=4; b=2; a=3".
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (!text.isEmpty())
            text += separator;
        text += names.at(i) + QLatin1Char('=') + values.value(names.at(i));
    }
    return text;
}

bool HttpSession::Ping() const
{
    // Uses the host as stored; setPingHost does no checks, so an empty host is passed through as
    // it is.
    return icmpPing(m_pingHost, kPingTimeoutMs);
}

void HttpSession::setPingHost(const QString& host)
{
    m_pingHost = host;
}

QString HttpSession::pingHost() const
{
    return m_pingHost;
}

QString HttpSession::lastError() const
{
    return m_request ? m_request->error() : QString();
}

QString HttpSession::lastErrorDetail() const
{
    return m_request ? m_request->errorDetail() : QString();
}

QString HttpSession::lastStatusLine() const
{
    return m_request ? m_request->statusLine() : QString();
}

int HttpSession::lastStatusCode() const
{
    return m_request ? m_request->statusCode() : 0;
}

qint64 HttpSession::lastElapsedMs() const
{
    return m_request ? m_request->elapsedMs() : 0;
}

SendTiming HttpSession::lastTiming() const
{
    SendTiming timing;
    // With no request object every phase stays at 0.
    if (m_request)
        m_request->timing(timing);
    return timing;
}

QString HttpSession::lastHttpVersion() const
{
    return m_request ? m_request->httpVersion() : QString();
}

bool HttpSession::lastCancelled() const
{
    return m_request && m_request->cancelled();
}

bool HttpSession::lastBodyLimitReached() const
{
    return m_request && m_request->bodyLimitReached();
}

QString HttpSession::bodyLimitNote(qint64 maxBytes)
{
    // The size is in mebibytes (1 << 20 bytes) with at most six significant digits: the 64 MB
    // default prints "64", and 1572864 bytes prints "1.5".
    const QString megabytes = QString::number(double(maxBytes) / double(1 << 20), 'g', 6);
    return QStringLiteral("回应超过 ") + megabytes + QStringLiteral(" MB，已停止接收");
}
