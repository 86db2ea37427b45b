#include "http/send_workflow.h"

#include "convert/ansi.h"
#include "convert/text_codec.h"
#include "http/body_text.h"
#include "http/content_decoding.h"
#include "http/ecode_html_renderer.h"
#include "http/http_session.h"
#include "http/param_table.h"
#include "http/request_code_p.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const QString kFormContentType = QStringLiteral("application/x-www-form-urlencoded");

const QByteArray kCharsetMarker = QByteArrayLiteral("charset=");

// Where "charset=" first stands in the body read as ANSI text, as a byte position; -1 when
// it does not. The bytes are searched, not the text: an occurrence counts where its "c"
// begins a character of the text, not where it is the second byte of a double-byte one.
qsizetype charsetMarkerIn(QByteArrayView body)
{
    const QByteArrayView marker(kCharsetMarker);
    const qsizetype last = marker.size() - 1;
    // Found by its "=", which text has far fewer of than "c", with memchr's speed.
    auto next = [&](qsizetype from) -> qsizetype {
        for (qsizetype at = from + last; at < body.size();) {
            const void* hit = std::memchr(body.data() + at, '=', size_t(body.size() - at));
            if (!hit)
                return -1;
            at = static_cast<const char*>(hit) - body.data();
            if (body.sliced(at - last, last) == marker.first(last))
                return at - last;
            ++at;
        }
        return -1;
    };
    for (qsizetype at = next(0); at >= 0; at = next(at + 1)) {
        // A byte after an ASCII byte always begins a character; after a run of higher bytes
        // the run is read from its start, which begins one too.
        qsizetype run = at;
        while (run > 0 && quint8(body[run - 1]) >= 0x80)
            --run;
        if (run == at || AnsiCharacterStart(body.sliced(run), at - run) == at - run)
            return at;
    }
    return -1;
}

// The text from just after the first "charset=" up to the next end mark; empty when either
// is missing.
QString charsetBetween(const QString& text, const QString& end)
{
    static const QString marker = QString::fromLatin1(kCharsetMarker);
    const qsizetype start = text.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype from = start + marker.size();
    const qsizetype stop = text.indexOf(end, from);
    if (stop < 0)
        return {};
    return text.mid(from, stop - from);
}

// The same, in the body read as ANSI text, from the marker's byte position. The end marks
// are ASCII bytes below 0x40, which always stand for themselves.
QString charsetBetween(QByteArrayView body, qsizetype marker, char end)
{
    if (marker < 0)
        return {};
    const qsizetype from = marker + kCharsetMarker.size();
    const qsizetype stop = body.indexOf(end, from);
    if (stop < 0)
        return {};
    return AnsiText(body.sliced(from, stop - from).toByteArray());
}

bool stillUndecided(const QString& charset)
{
    return charset.isEmpty() || charset.contains(QLatin1String("html")) || charset.contains(QLatin1String("text"));
}

// The value of the first header named name (any letter case) in a CR LF header block,
// as it stands after the ":".
QString headerValue(const QString& block, const QString& name)
{
    for (const QString& line : splitParts(block, QStringLiteral("\r\n"))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1);
    }
    return {};
}

bool hasHeaderNamed(const QList<HeaderLine>& headers, const QString& name)
{
    for (const HeaderLine& h : headers) {
        if (h.name.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString statusText(const HttpSession& session, bool answered, qsizetype bodySize, const DecodedContent& content)
{
    const QString elapsed = QString::number(session.lastElapsedMs()) + QStringLiteral(" ms");
    if (session.lastCancelled())
        return QStringLiteral("已取消 | ") + elapsed;
    if (answered) {
        QString text = session.lastStatusLine() + QStringLiteral(" | ") + elapsed + QStringLiteral(" | ")
                       + QString::number(bodySize) + QStringLiteral(" 字节");
        // The size is that of the body shown; say how it came.
        if (content.decoded)
            text += QStringLiteral(" | ") + content.codings + QStringLiteral(" 解压");
        else if (!content.problem.isEmpty())
            text += QStringLiteral(" | ") + content.codings + QStringLiteral(" 未解压（") + content.problem
                    + QStringLiteral("）");
        return text;
    }
    QString reason = session.lastError();
    const QString detail = session.lastErrorDetail();
    if (reason.isEmpty())
        reason = detail;
    else if (!detail.isEmpty() && detail != reason)
        reason += QStringLiteral(" (") + detail + QLatin1Char(')');
    if (reason.isEmpty())
        reason = QStringLiteral("no answer");
    return QStringLiteral("请求失败：") + reason + QStringLiteral(" | ") + elapsed;
}

// Fills in everything the page shows of an answer (or of a failure).
void readAnswer(HttpSession& session, const TextCodec& codec, const SendInputs& inputs, const SendPlan& plan,
                SendOutcome& out)
{
    const QString headers = session.GetAllResponseHeaders();
    out.responseHeaders = headers + QStringLiteral("\r\n");
    // What the server compressed (a request copied from a browser asks for it) is shown,
    // read for its charset, taken as a picture and saved as it was before compression; the
    // header block stays as received.
    const DecodedContent content
        = decodeContent(session.GetResponseBody(), session.GetResponseHeader(QStringLiteral("Content-Encoding")));
    out.body = content.body;
    out.contentCodings = content.codings;
    out.decoded = content.decoded;

    const QString sent = sentCookieText(plan.headersText);
    const QString received = session.GetCookie();
    out.cookieText = HttpSession::MergeCookies(sent, received);
    out.cookies = cookieRows(received, QStringLiteral("Received")) + cookieRows(sent, QStringLiteral("Send"));

    // Header names come in the server's letter case (all lower case over HTTP/2).
    out.contentType = headerValue(out.responseHeaders, QStringLiteral("Content-Type"));
    if (inputs.autoEncode)
        out.charset = detectCharset(out.contentType, out.body, headers);
    switch (inputs.bodyForm) {
    case BodyForm::WholeText:
        out.bodyText = decodeBody(codec, out.body, out.charset, inputs.autoEncode);
        break;
    case BodyForm::Rows:
        out.bodyRows = BodyText(codec, out.body, out.charset, inputs.autoEncode);
        out.bodyRows.indexRows();
        break;
    case BodyForm::BytesOnly:
        break;
    }

    if (out.contentType.contains(QLatin1String("image"))) {
        out.picture = QImage::fromData(out.body);
        out.isPicture = !out.picture.isNull();
    }

    // A renderer keeps the state of its load: this send's is its own.
    EcodeHtmlRenderer renderer;
    renderer.load(out.requestCode, 0);
    out.html = renderer.html(false);
    out.status = statusText(session, out.answered, out.body.size(), content);
}

// The body's bytes: in the charset the request's Content-Type names (the last such header
// is the one sent), else in the system code page, with a note on characters sent as "?".
void encodeBody(SendPlan& plan, const std::optional<QByteArray>& exactBytes)
{
    for (const HeaderLine& header : plan.headers) {
        if (header.name.trimmed().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            plan.bodyCharset = contentTypeCharset(header.value);
    }
    if (exactBytes) {
        plan.bodyBytes = *exactBytes;
        return;
    }
    QString charsetName = QStringLiteral("GBK");
    bool known = true;
    if (!plan.bodyCharset.isEmpty()) {
        const TextCodec codec;
        plan.bodyBytes = codec.encodeText(plan.body, plan.bodyCharset, &plan.unmappedChars, &known);
        charsetName = plan.bodyCharset;
    }
    if (plan.bodyCharset.isEmpty() || !known)
        plan.bodyBytes = AnsiBytes(plan.body, &plan.unmappedChars);
    QStringList notes;
    // Plain ASCII is the same bytes in every charset a server would name.
    const bool ascii = std::all_of(plan.body.cbegin(), plan.body.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!known) {
        charsetName = QStringLiteral("GBK");
        if (!ascii)
            notes.append(QStringLiteral("不认识字符集“") + plan.bodyCharset + QStringLiteral("”，正文已按 GBK 发送"));
    }
    if (plan.unmappedChars > 0)
        notes.append(QStringLiteral("有 %1 个字符没有 %2 编码，已按“?”发送").arg(plan.unmappedChars).arg(charsetName));
    plan.bodyNote = notes.join(QStringLiteral("；"));
}

} // namespace

namespace {

// Each line of the header text, as the header it makes or as a line left out.
void readHeaderLines(const QString& text, QList<HeaderLine>* headers, QStringList* dropped)
{
    // The edit boxes give CR LF; a lone CR or LF (from the command line, say) also ends a
    // line, so no header can carry a line break onto the wire.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : splitParts(lines, QStringLiteral("\n"))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 || line.left(colon).trimmed().isEmpty()) {
            if (dropped && !line.trimmed().isEmpty())
                dropped->append(line);
            continue;
        }
        if (!headers)
            continue;
        HeaderLine header;
        header.name = line.left(colon);
        header.value = line.mid(colon + 1).trimmed();
        if (header.value.endsWith(QLatin1Char(';')))
            header.value.chop(1);
        headers->append(header);
    }
}

} // namespace

QList<HeaderLine> splitHeaderLines(const QString& text)
{
    QList<HeaderLine> headers;
    readHeaderLines(text, &headers, nullptr);
    return headers;
}

QStringList droppedHeaderLines(const QString& text)
{
    QStringList dropped;
    readHeaderLines(text, nullptr, &dropped);
    return dropped;
}

SendPlan planSend(const SendInputs& inputs)
{
    SendPlan plan;
    plan.url = inputs.url;
    plan.body = inputs.bodyBytes ? inputs.body : inputs.body.trimmed();
    const bool hasBody = inputs.bodyBytes ? !inputs.bodyBytes->isEmpty() : !plan.body.isEmpty();
    plan.method = inputs.method.trimmed();
    if (plan.method.isEmpty())
        plan.method = hasBody ? QStringLiteral("POST") : QStringLiteral("GET");
    plan.isPost = hasBody || plan.method == QLatin1String("POST");
    plan.headersText = inputs.headersText;
    if (plan.isPost && !hasHeaderNamed(splitHeaderLines(plan.headersText), QStringLiteral("Content-Type"))) {
        // On a line of its own, so the user's last header keeps its value.
        if (!plan.headersText.isEmpty() && !plan.headersText.endsWith(QLatin1String("\r\n")))
            plan.headersText += QLatin1String("\r\n");
        plan.headersText += QStringLiteral("Content-Type: ") + kFormContentType + QStringLiteral("\r\n");
    }
    plan.headers = splitHeaderLines(plan.headersText);
    encodeBody(plan, inputs.bodyBytes);

    RequestCode code;
    code.start();
    code.append(RequestCode::urlLine(plan.url));
    code.append(RequestCode::bodyLine(plan.body));
    // A method the old two-way rule would have chosen keeps the old line.
    const bool ruleMethod = plan.method == (plan.isPost ? QLatin1String("POST") : QLatin1String("GET"));
    code.append(ruleMethod ? RequestCode::openLine(plan.isPost) : RequestCode::openLine(plan.isPost, plan.method));
    code.append(RequestCode::ignoreErrorLine(inputs.ignoreErrors));
    code.append(RequestCode::locationLine(inputs.forbidRedirects));
    if (!inputs.proxy.trimmed().isEmpty())
        code.append(RequestCode::proxyLine(inputs.proxy.trimmed()));
    for (const HeaderLine& header : plan.headers)
        code.append(RequestCode::headerLine(header.name, header.value));
    // Bytes that the text does not give back in the system code page (a UTF-8 body) are
    // written out one by one.
    if (inputs.bodyBytes && *inputs.bodyBytes != AnsiBytes(plan.body))
        code.append(RequestCode::sendLines(*inputs.bodyBytes));
    else
        code.append(RequestCode::sendLines());
    plan.requestCode = code.text();
    return plan;
}

QList<CookieRow> cookieRows(const QString& cookieText, const QString& type)
{
    QList<CookieRow> rows;
    for (const QString& part : splitParts(cookieText, QStringLiteral(";"))) {
        CookieRow row;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            row.name = part.left(eq);
            row.value = part.mid(eq + 1);
        }
        row.type = type;
        rows.append(row);
    }
    return rows;
}

QString sentCookieText(const QString& headersText)
{
    for (const HeaderLine& header : splitHeaderLines(headersText)) {
        if (header.name.trimmed().compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0)
            return header.value;
    }
    return {};
}

QString contentTypeCharset(const QString& contentType)
{
    const QStringList parts = contentType.split(QLatin1Char(';'));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString parameter = parts[i].trimmed();
        const qsizetype eq = parameter.indexOf(QLatin1Char('='));
        if (eq < 0 || parameter.left(eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = parameter.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2).trimmed();
        return value;
    }
    return {};
}

QString detectCharset(const QString& contentType, const QByteArray& body, const QString& headerBlock)
{
    static const QString marker = QStringLiteral("charset=");
    QString charset;
    const qsizetype last = contentType.lastIndexOf(marker);
    if (last >= 0)
        charset = contentType.mid(last + marker.size());

    if (stillUndecided(charset)) {
        // The body read as ANSI text ends at its first zero byte.
        const qsizetype zero = body.indexOf('\0');
        const QByteArrayView text = QByteArrayView(body).first(zero < 0 ? body.size() : zero);
        const qsizetype marker = charsetMarkerIn(text);
        for (const char end : {'"', ' ', ',', '#', '\''}) {
            if (!stillUndecided(charset))
                break;
            charset = charsetBetween(text, marker, end);
        }
    }
    for (const char* end : {"\r\n", ",", ";"}) {
        if (!stillUndecided(charset))
            break;
        charset = charsetBetween(headerBlock, QString::fromLatin1(end));
    }

    charset = charset.trimmed();
    for (QChar c : {QChar('"'), QChar('\''), QChar('>'), QChar('<')})
        charset.remove(c);
    return charset;
}

QString decodeBody(const TextCodec& codec, const QByteArray& body, const QString& charset, bool autoEncode)
{
    return BodyText(codec, body, charset, autoEncode).text();
}

SendOutcome runSend(HttpSession& session, const TextCodec& codec, const SendInputs& inputs, const CancelFlag* cancel)
{
    const SendPlan plan = planSend(inputs);
    SendOutcome out;
    out.headersText = plan.headersText;
    out.requestCode = plan.requestCode;
    out.bodyNote = plan.bodyNote;

    if (!inputs.multiStep)
        session.Reset();
    // What came of an answer cut at the limit is shown, and the status says why it ends there.
    session.SetMaxResponseBody(inputs.maxBodyBytes, true);
    session.SetHttp1Only(inputs.http1Only);
    session.open(plan.url, plan.isPost, true, plan.method);
    session.IgnoreError(inputs.ignoreErrors);
    session.Location(inputs.forbidRedirects);
    session.SetProxy(inputs.proxy);
    for (const HeaderLine& header : plan.headers)
        session.SetRequestHeader(header.name, header.value);
    out.answered = session.Send(plan.bodyBytes, cancel);
    out.timing = session.lastTiming();
    out.httpVersion = session.lastHttpVersion();
    if (session.lastCancelled()) {
        out.cancelled = true;
        out.status = statusText(session, false, 0, DecodedContent());
        return out;
    }
    out.bodyLimitReached = out.answered && session.lastBodyLimitReached();

    try {
        readAnswer(session, codec, inputs, plan, out);
    } catch (const std::bad_alloc&) {
        // An answer as large as the limit allows may still be too large to be shown as text
        // on this machine: the bytes stay (they can be saved), the text goes.
        out.bodyText.clear();
        out.bodyRows = BodyText();
        out.picture = QImage();
        out.isPicture = false;
        out.html.clear();
        out.status = statusText(session, out.answered, out.body.size(), DecodedContent())
                     + QStringLiteral(" | 内存不足，回应未能全部显示");
    }
    if (out.bodyLimitReached)
        out.status += QStringLiteral(" | ") + HttpSession::bodyLimitNote(session.maxResponseBody());
    if (!out.bodyNote.isEmpty())
        out.status += QStringLiteral(" | ") + out.bodyNote;
    return out;
}

QStringList timingLines(const SendTiming& timing)
{
    const auto line = [](const char* name, double ms) {
        return QString::fromUtf8(name) + QLatin1Char(' ') + QString::number(ms, 'f', 3) + QStringLiteral(" ms");
    };
    return {line("名称解析", timing.nameLookupMs), line("建立连接", timing.connectMs), line("TLS 握手", timing.tlsMs),
            line("首字节", timing.firstByteMs), line("总耗时", timing.totalMs)};
}

QString writeEcodeHtml(const QString& html)
{
    // No declaration is needed by a Windows browser on a Chinese system; anything else
    // would guess, so the page names its charset.
    const QByteArray bytes
        = QByteArrayLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\r\n")
          + AnsiBytes(html);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = QDir(cache).filePath(QStringLiteral("lanzhou"));
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("ecode.html"));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return path;
    return {};
}

QString saveBodyFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("保存失败：") + file.errorString();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("保存失败：") + reason + QStringLiteral("，原文件未改动");
    }
    return {};
}
