#include "http/curl_command.h"

#include "base/ascii_bytes.h"
#include "convert/ansi.h"
#include "http/curl_request_p.h"

#include <QList>
#include <QPair>

namespace {

// As the session sends a header text: bytes of the system code page without line breaks
// and zero bytes.
QByteArray headerBytes(const QString& text)
{
    QByteArray bytes = AnsiBytes(text);
    bytes.replace('\r', QByteArray()).replace('\n', QByteArray()).replace('\0', QByteArray());
    return bytes;
}

bool printableWithoutQuote(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7e || c == '\'')
            return false;
    }
    return true;
}

} // namespace

QString bashQuoted(const QByteArray& bytes)
{
    if (printableWithoutQuote(bytes))
        return QLatin1Char('\'') + QString::fromLatin1(bytes) + QLatin1Char('\'');
    QString out = QStringLiteral("$'");
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (b < 0x20 || b > 0x7e) {
                out += QLatin1String("\\x");
                out += QLatin1Char(kHexDigits[b >> 4]);
                out += QLatin1Char(kHexDigits[b & 15]);
            } else {
                out += QLatin1Char(c);
            }
        }
    }
    out += QLatin1Char('\'');
    return out;
}

QString curlCommand(const SendInputs& inputs)
{
    const SendPlan plan = planSend(inputs);
    QStringList parts;
    const QByteArray url = requestUrlBytes(plan.url);
    // A URL that looks like an option is named as the URL.
    parts.append(QStringLiteral("curl ") + (url.startsWith('-') ? QStringLiteral("--url ") : QString())
                 + bashQuoted(url));
    // curl reads [] and {} in a URL as ranges and sets.
    if (url.contains('[') || url.contains(']') || url.contains('{') || url.contains('}'))
        parts.append(QStringLiteral("--globoff"));

    if (plan.method == QLatin1String("HEAD"))
        parts.append(QStringLiteral("--head"));
    else if (plan.method != (plan.isPost ? QLatin1String("POST") : QLatin1String("GET")))
        parts.append(QStringLiteral("-X ") + bashQuoted(plan.method.toLatin1()));

    // The session keeps one header of each name, a later line replacing an earlier one in
    // its place; the Content-Type a body brings comes first.
    QList<QPair<QByteArray, QByteArray>> headers;
    auto setHeader = [&headers](const QByteArray& name, const QByteArray& value) {
        if (name.isEmpty() || name.contains(':'))
            return;
        for (auto& header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header.second = value;
                return;
            }
        }
        headers.append({name, value});
    };
    if (plan.isPost)
        setHeader("Content-Type", "application/x-www-form-urlencoded");
    for (const HeaderLine& header : plan.headers)
        setHeader(headerBytes(header.name), headerBytes(header.value));
    for (const auto& [name, value] : headers) {
        // A cookie text without "=" would be read by curl as a file name.
        if (name.compare("Cookie", Qt::CaseInsensitive) == 0 && value.contains('=')) {
            parts.append(QStringLiteral("-b ") + bashQuoted(value));
            continue;
        }
        // "Name;" is curl's way of sending a header with an empty value.
        parts.append(QStringLiteral("-H ") + bashQuoted(value.isEmpty() ? name + ';' : name + ": " + value));
    }

    if (plan.isPost) {
        QByteArray body = plan.bodyBytes;
        const qsizetype zero = body.indexOf('\0');
        if (zero >= 0)
            body.truncate(zero);
        parts.append(QStringLiteral("--data-raw ") + bashQuoted(body));
    }
    if (!inputs.proxy.trimmed().isEmpty())
        parts.append(QStringLiteral("-x ") + bashQuoted(inputs.proxy.trimmed().toUtf8()));
    if (inputs.http1Only)
        parts.append(QStringLiteral("--http1.1"));
    if (inputs.ignoreErrors)
        parts.append(QStringLiteral("-k"));
    if (!inputs.forbidRedirects)
        parts.append(QStringLiteral("-L"));
    return parts.join(QStringLiteral(" \\\n  "));
}
