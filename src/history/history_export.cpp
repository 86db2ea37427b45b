/*
 * Turns one stored send into three forms for a reader or another tool: the plain text that
 * `history show` prints, a curl command line, and a HAR document. The curl command and the HAR
 * request are both rebuilt from sendInputsOf(entry), so they describe the request as a new send
 * would make it, and the HAR request goes further through planSend for its final address, headers
 * and body. The answer side of the HAR comes only from the stored fields. The stored header block
 * is split into lines, and the stored body bytes are written as base64. No state is shared between
 * calls.
 */
#include "history/history_export.h"

#include "convert/text_codec.h"
#include "http/curl_command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Gives the two-valued text used for the switches in the show text.
QString yesNo(bool value)
{
    return value ? QStringLiteral("是") : QStringLiteral("否");
}

// HAR's phases are each one's own length; the send measured them from its start.
QJsonObject harTimings(const SendTiming& t)
{
    // Each HAR phase is a length, made from the send's marks, which all count from the start.
    // Example: lookup 10, connect 30, TLS 80, first byte 120, total 150 give connectEnd 80, then
    // dns 10, connect 70, ssl 50, wait 40 and receive 30. A TLS mark of 0 means no TLS, so ssl
    // becomes -1 and connectEnd is the connect mark alone.
    const double connectEnd = std::max(t.connectMs, t.tlsMs);
    return QJsonObject {
        {QStringLiteral("blocked"), -1},
        {QStringLiteral("dns"), t.nameLookupMs},
        {QStringLiteral("connect"), std::max(0.0, connectEnd - t.nameLookupMs)},
        {QStringLiteral("ssl"), t.tlsMs > 0 ? std::max(0.0, t.tlsMs - t.connectMs) : -1},
        {QStringLiteral("send"), 0},
        {QStringLiteral("wait"), std::max(0.0, t.firstByteMs - connectEnd)},
        {QStringLiteral("receive"), std::max(0.0, t.totalMs - t.firstByteMs)},
    };
}

QJsonArray harHeaders(const QList<HeaderLine>& lines)
{
    QJsonArray headers;
    // Names are trimmed here because answerHeaderLines keeps a name exactly as it stood before the
    // colon.
    for (const HeaderLine& line : lines)
        headers.append(
            QJsonObject {{QStringLiteral("name"), line.name.trimmed()}, {QStringLiteral("value"), line.value}});
    return headers;
}

// The header block of an answer ("Name: value\r\n...") as lines.
QList<HeaderLine> answerHeaderLines(const QString& block)
{
    QList<HeaderLine> lines;
    const QStringList rows = block.split(QStringLiteral("\r\n"));
    // An empty block gives no lines.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qsizetype colon = rows[i].indexOf(QLatin1Char(':'));
        // Skips rows without a colon, and rows that start with one, such as the empty row after a
        // trailing CRLF.
        if (colon > 0)
            lines.append(HeaderLine {rows[i].left(colon), rows[i].mid(colon + 1).trimmed()});
    }
    return lines;
}

QString headerOf(const QList<HeaderLine>& lines, const QString& name)
{
    for (const HeaderLine& line : lines) {
        // Returns the first line whose trimmed name matches without regard to case, and an empty
        // string when none matches.
        if (line.name.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.value;
    }
    return {};
}

} // namespace

QString historyShowText(const HistoryEntry& e, const TextCodec& codec)
{
    QString text;
    text += QStringLiteral("编号：%1\n").arg(e.id);
    text += QStringLiteral("时间：") + e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            + QStringLiteral("（") + e.source + QStringLiteral("）\n");
    text += QStringLiteral("方法：") + e.method + QLatin1Char('\n');
    text += QStringLiteral("地址：") + e.url + QLatin1Char('\n');
    text += QStringLiteral("禁止重定向：%1　忽略错误：%2　多步提交：%3　自动编码转换：%4\n")
                .arg(yesNo(e.forbidRedirects), yesNo(e.ignoreErrors), yesNo(e.multiStep), yesNo(e.autoEncode));
    text += QStringLiteral("协议头：\n") + e.headersText;
    // A newline is added only when one is missing, so that the next label always begins its own
    // line.
    if (!e.headersText.isEmpty() && !e.headersText.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += QStringLiteral("提交数据：\n") + e.body;
    if (!e.body.isEmpty() && !e.body.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += QStringLiteral("结果：") + e.outcome + QLatin1Char('\n');
    if (!e.proxy.isEmpty())
        text += QStringLiteral("代理：") + e.proxy + QLatin1Char('\n');
    // The timing line appears only when the send measured a total.
    if (e.timing.totalMs > 0)
        text += QStringLiteral("耗时：") + timingLines(e.timing).join(QStringLiteral("，")) + QLatin1Char('\n');
    // A status code of 0 means no answer was stored (historyEntryOf sets one only for an answered
    // send with an HTTP status line), so the answer part is left out.
    if (e.statusCode == 0)
        return text;
    text += QStringLiteral("回应协议头：\n") + e.statusLine + QStringLiteral("\r\n") + e.responseHeaders;
    text += QStringLiteral("回应正文：\n") + storedBodyText(e, codec);
    if (e.responseCut)
        text += QStringLiteral("\n（正文只保存了前 %1 字节，共收到 %2 字节）\n")
                    .arg(e.responseBody.size())
                    .arg(e.responseSize);
    return text;
}

QString historyCurlCommand(const HistoryEntry& entry)
{
    // The trailing newline ends the command line when it is printed or saved.
    return curlCommand(sendInputsOf(entry)) + QLatin1Char('\n');
}

QByteArray historyHar(const HistoryEntry& e)
{
    // The request fields come from the plan, so the address and headers match what a send of these
    // inputs would use, not the raw text typed in.
    const SendPlan plan = planSend(sendInputsOf(e));
    QJsonArray query;
    // The query pairs are decoded from the planned address, and a repeated name gives one pair for
    // each occurrence.
    for (const auto& [name, value] : QUrlQuery(QUrl(plan.url)).queryItems(QUrl::FullyDecoded))
        query.append(QJsonObject {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
    QJsonObject request {
        {QStringLiteral("method"), plan.method},
        {QStringLiteral("url"), plan.url},
        {QStringLiteral("httpVersion"), e.httpVersion.isEmpty() ? QStringLiteral("HTTP/1.1") : e.httpVersion},
        {QStringLiteral("cookies"), QJsonArray()},
        {QStringLiteral("headers"), harHeaders(plan.headers)},
        {QStringLiteral("queryString"), query},
        {QStringLiteral("headersSize"), -1},
        {QStringLiteral("bodySize"), plan.isPost ? plan.bodyBytes.size() : 0},
    };
    // Only a POST gets postData, and its mimeType is empty when the planned headers have no
    // Content-Type.
    if (plan.isPost)
        request.insert(
            QStringLiteral("postData"),
            QJsonObject {{QStringLiteral("mimeType"), headerOf(plan.headers, QStringLiteral("Content-Type"))},
                         {QStringLiteral("text"), plan.body}});

    const QList<HeaderLine> answerHeaders = answerHeaderLines(e.responseHeaders);
    // The answer's version falls back from the stored version to the first word of the status
    // line, and then to HTTP/1.1 below.
    const QString version = e.httpVersion.isEmpty() ? e.statusLine.section(QLatin1Char(' '), 0, 0) : e.httpVersion;
    QJsonObject content {
        {QStringLiteral("size"), e.responseSize},
        {QStringLiteral("mimeType"), headerOf(answerHeaders, QStringLiteral("Content-Type"))},
        // The bytes as stored, whatever their charset: base64 keeps them exact.
        {QStringLiteral("text"), QString::fromLatin1(e.responseBody.toBase64())},
        {QStringLiteral("encoding"), QStringLiteral("base64")},
    };
    if (e.responseCut)
        content.insert(QStringLiteral("comment"),
                       QStringLiteral("only the first %1 bytes were kept").arg(e.responseBody.size()));
    const QJsonObject response {
        {QStringLiteral("status"), e.statusCode},
        {QStringLiteral("statusText"), e.statusLine.section(QLatin1Char(' '), 2)},
        {QStringLiteral("httpVersion"), version.isEmpty() ? QStringLiteral("HTTP/1.1") : version},
        {QStringLiteral("cookies"), QJsonArray()},
        {QStringLiteral("headers"), harHeaders(answerHeaders)},
        {QStringLiteral("content"), content},
        {QStringLiteral("redirectURL"), headerOf(answerHeaders, QStringLiteral("Location"))},
        {QStringLiteral("headersSize"), -1},
        {QStringLiteral("bodySize"), e.responseSize},
    };
    const QJsonObject entry {
        {QStringLiteral("startedDateTime"), e.time.toString(Qt::ISODateWithMs)},
        {QStringLiteral("time"), e.timing.totalMs > 0 ? e.timing.totalMs : e.elapsedMs},
        {QStringLiteral("request"), request},
        {QStringLiteral("response"), response},
        {QStringLiteral("cache"), QJsonObject()},
        {QStringLiteral("timings"), harTimings(e.timing)},
    };
    const QJsonObject log {
        {QStringLiteral("version"), QStringLiteral("1.2")},
        {QStringLiteral("creator"), QJsonObject {{QStringLiteral("name"), QStringLiteral("lanzhou")},
                                                 {QStringLiteral("version"), QStringLiteral("1.6")}}},
        {QStringLiteral("entries"), QJsonArray {entry}},
    };
    return QJsonDocument(QJsonObject {{QStringLiteral("log"), log}}).toJson(QJsonDocument::Indented);
}
