#include "http/request_import.h"

#include "base/ascii_bytes.h"
#include "convert/ansi.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cstring>

namespace {

// The most text any form is read from: far more than a HAR file of a long session.
constexpr qsizetype kMaxImportBytes = qsizetype(256) << 20;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(QByteArray& out, char32_t code)
{
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    out += QString::fromUcs4(&code, 1).toUtf8();
}

// One $'…' escape after its backslash, at `at`; returns the position after it.
qsizetype ansiCEscape(const QByteArray& in, qsizetype at, QByteArray& out)
{
    if (at >= in.size()) {
        out += '\\';
        return at;
    }
    const char c = in[at];
    auto digits = [&](qsizetype from, int most, int base, char32_t& value) {
        qsizetype i = from;
        value = 0;
        while (i < in.size() && i - from < most) {
            const int d = base == 8 ? (in[i] >= '0' && in[i] <= '7' ? in[i] - '0' : -1) : hexValue(in[i]);
            if (d < 0)
                break;
            value = value * char32_t(base) + char32_t(d);
            ++i;
        }
        return i;
    };
    char32_t value = 0;
    switch (c) {
    case 'a':
        out += '\a';
        return at + 1;
    case 'b':
        out += '\b';
        return at + 1;
    case 'e':
    case 'E':
        out += '\x1b';
        return at + 1;
    case 'f':
        out += '\f';
        return at + 1;
    case 'n':
        out += '\n';
        return at + 1;
    case 'r':
        out += '\r';
        return at + 1;
    case 't':
        out += '\t';
        return at + 1;
    case 'v':
        out += '\v';
        return at + 1;
    case '\\':
    case '\'':
    case '"':
    case '?':
        out += c;
        return at + 1;
    case 'x': {
        const qsizetype end = digits(at + 1, 2, 16, value);
        if (end == at + 1) {
            out += "\\x";
            return end;
        }
        out += char(value);
        return end;
    }
    case 'u':
    case 'U': {
        const qsizetype end = digits(at + 1, c == 'u' ? 4 : 8, 16, value);
        if (end == at + 1) {
            out += '\\';
            out += c;
            return end;
        }
        appendUtf8(out, value);
        return end;
    }
    case 'c':
        if (at + 1 < in.size()) {
            out += char(in[at + 1] & 0x1f);
            return at + 2;
        }
        out += "\\c";
        return at + 1;
    default:
        if (c >= '0' && c <= '7') {
            const qsizetype end = digits(at, 3, 8, value);
            out += char(value & 0xff);
            return end;
        }
        out += '\\';
        out += c;
        return at + 1;
    }
}

// The C runtime's reading of a Windows command line into arguments.
QList<QByteArray> crtArguments(const QByteArray& line)
{
    QList<QByteArray> args;
    QByteArray current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '\\') {
            qsizetype n = 0;
            while (i < line.size() && line[i] == '\\') {
                ++n;
                ++i;
            }
            inArgument = true;
            if (i < line.size() && line[i] == '"') {
                current += QByteArray(n / 2, '\\');
                if (n % 2) {
                    current += '"';
                    ++i;
                }
            } else {
                current += QByteArray(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            inArgument = true;
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && isBlank(c)) {
            if (inArgument)
                args.append(current);
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        current += c;
        inArgument = true;
        ++i;
    }
    if (inArgument)
        args.append(current);
    return args;
}

QString textOf(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? AnsiText(bytes) : text;
}

// Header bytes as text that the session sends back as the same bytes.
QString headerText(const QByteArray& bytes)
{
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && quint8(c) < 0x80;
    return ascii ? QString::fromLatin1(bytes) : AnsiText(bytes);
}

QByteArray readFile(const QString& path, const ImportOptions& options, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    return file.read(options.maxFileBytes);
}

struct CurlReading {
    ImportedRequest request;
    QStringList skipped;
    QList<QPair<QByteArray, QByteArray>> headers; // in order; value empty: "Name;"
    QList<QByteArray> data;
    bool anyData = false;
    QList<QByteArray> formParts;
    QByteArray boundary;
    QList<QByteArray> cookies;
    QByteArray userAgent, referer, user, proxyUser;
    bool hasUser = false, getData = false, head = false, compressed = false;
    QByteArray method;
    QByteArray url;
};

bool hasHeader(const CurlReading& r, const QByteArray& name)
{
    for (const auto& h : r.headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void addHeader(CurlReading& r, const QByteArray& arg)
{
    if (arg.startsWith('@')) {
        r.skipped.append(QStringLiteral("-H ") + textOf(arg));
        return;
    }
    const qsizetype colon = arg.indexOf(':');
    const qsizetype semicolon = arg.indexOf(';');
    if (colon < 0) {
        // "Name;" sends the header with an empty value.
        if (semicolon > 0 && arg.mid(semicolon + 1).trimmed().isEmpty())
            r.headers.append({arg.left(semicolon).trimmed(), QByteArray()});
        return;
    }
    const QByteArray name = arg.left(colon).trimmed();
    const QByteArray value = arg.mid(colon + 1).trimmed();
    // "Name:" tells curl to leave out a header of its own: nothing to send.
    if (name.isEmpty() || value.isEmpty())
        return;
    r.headers.append({name, value});
}

void addUrlEncoded(CurlReading& r, const QByteArray& arg, const ImportOptions& options)
{
    qsizetype at = 0;
    while (at < arg.size() && arg[at] != '=' && arg[at] != '@')
        ++at;
    QByteArray name;
    QByteArray content;
    if (at < arg.size() && arg[at] == '@') {
        name = arg.left(at);
        if (!options.readFiles) {
            r.skipped.append(QStringLiteral("--data-urlencode ") + textOf(arg));
            return;
        }
        bool ok = false;
        content = readFile(QFile::decodeName(arg.mid(at + 1)), options, &ok);
        if (!ok) {
            r.skipped.append(QStringLiteral("--data-urlencode ") + textOf(arg));
            return;
        }
    } else if (at < arg.size()) {
        name = arg.left(at);
        content = arg.mid(at + 1);
    } else {
        content = arg;
    }
    r.anyData = true;
    r.data.append(name.isEmpty() ? curlUrlEncoded(content) : name + '=' + curlUrlEncoded(content));
}

void addData(CurlReading& r, const QByteArray& option, const QByteArray& arg, const ImportOptions& options)
{
    r.anyData = true;
    const bool raw = option == "--data-raw";
    if (raw || !arg.startsWith('@')) {
        r.data.append(arg);
        return;
    }
    bool ok = false;
    QByteArray content = options.readFiles ? readFile(QFile::decodeName(arg.mid(1)), options, &ok) : QByteArray();
    if (!ok) {
        r.skipped.append(QString::fromLatin1(option) + QLatin1Char(' ') + textOf(arg));
        return;
    }
    // As curl: -d and --data-ascii drop the line breaks of a file, --data-binary keeps them.
    if (option != "--data-binary")
        content.replace('\r', QByteArray()).replace('\n', QByteArray());
    r.data.append(content);
}

QByteArray guessedType(const QString& fileName)
{
    const QString lower = fileName.toLower();
    static const QList<QPair<const char*, const char*>> types {
        {".txt", "text/plain"},           {".html", "text/html"},      {".htm", "text/html"},
        {".json", "application/json"},    {".xml", "application/xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"},           {".jpeg", "image/jpeg"},     {".gif", "image/gif"},
        {".svg", "image/svg+xml"},        {".pdf", "application/pdf"}, {".css", "text/css"},
        {".js", "application/javascript"}};
    for (const auto& [suffix, type] : types) {
        if (lower.endsWith(QLatin1String(suffix)))
            return type;
    }
    return "application/octet-stream";
}

void addFormPart(CurlReading& r, const QByteArray& arg, bool literal, const ImportOptions& options)
{
    const qsizetype eq = arg.indexOf('=');
    if (eq <= 0) {
        r.skipped.append(QStringLiteral("-F ") + textOf(arg));
        return;
    }
    const QByteArray name = arg.left(eq);
    QByteArray value = arg.mid(eq + 1);
    QByteArray head = "Content-Disposition: form-data; name=\"" + name + '"';
    QByteArray content;
    if (!literal && (value.startsWith('@') || value.startsWith('<'))) {
        const bool upload = value.startsWith('@');
        QByteArray type;
        QList<QByteArray> fields = value.mid(1).split(';');
        const QByteArray path = fields.takeFirst();
        QByteArray fileName = QFile::encodeName(QFileInfo(QFile::decodeName(path)).fileName());
        for (const QByteArray& field : fields) {
            if (field.startsWith("type="))
                type = field.mid(5);
            else if (field.startsWith("filename="))
                fileName = field.mid(9);
        }
        bool ok = false;
        content = options.readFiles ? readFile(QFile::decodeName(path), options, &ok) : QByteArray();
        if (!ok) {
            r.skipped.append(QStringLiteral("-F ") + textOf(arg));
            return;
        }
        if (upload) {
            head += "; filename=\"" + fileName + '"';
            if (type.isEmpty())
                type = guessedType(QFile::decodeName(fileName));
        }
        if (!type.isEmpty())
            head += "\r\nContent-Type: " + type;
    } else {
        if (!literal) {
            const qsizetype typeAt = value.indexOf(";type=");
            if (typeAt >= 0) {
                head += "\r\nContent-Type: " + value.mid(typeAt + 6);
                value.truncate(typeAt);
            }
        }
        content = value;
    }
    r.formParts.append(head + "\r\n\r\n" + content + "\r\n");
}

enum class Arity { Flag, Value };

struct OptionName {
    const char* longName;
    char shortName; // 0: none
    Arity arity;
};

// Every option this reader takes over, and those it passes by without a word because they
// change what curl shows, not what it sends.
const OptionName kOptions[] = {
    {"--request", 'X', Arity::Value},
    {"--header", 'H', Arity::Value},
    {"--cookie", 'b', Arity::Value},
    {"--data", 'd', Arity::Value},
    {"--data-raw", 0, Arity::Value},
    {"--data-binary", 0, Arity::Value},
    {"--data-ascii", 0, Arity::Value},
    {"--data-urlencode", 0, Arity::Value},
    {"--get", 'G', Arity::Flag},
    {"--user", 'u', Arity::Value},
    {"--form", 'F', Arity::Value},
    {"--form-string", 0, Arity::Value},
    {"--user-agent", 'A', Arity::Value},
    {"--referer", 'e', Arity::Value},
    {"--insecure", 'k', Arity::Flag},
    {"--location", 'L', Arity::Flag},
    {"--proxy", 'x', Arity::Value},
    {"--proxy-user", 'U', Arity::Value},
    {"--compressed", 0, Arity::Flag},
    {"--head", 'I', Arity::Flag},
    {"--url", 0, Arity::Value},
    {"--http1.1", 0, Arity::Flag},
    {"--http1.0", '0', Arity::Flag},
    {"--http2", 0, Arity::Flag},
    {"--globoff", 'g', Arity::Flag},
    // shown, not sent
    {"--silent", 's', Arity::Flag},
    {"--show-error", 'S', Arity::Flag},
    {"--verbose", 'v', Arity::Flag},
    {"--include", 'i', Arity::Flag},
    {"--output", 'o', Arity::Value},
    {"--remote-name", 'O', Arity::Flag},
    {"--write-out", 'w', Arity::Value},
    {"--progress-bar", '#', Arity::Flag},
    {"--no-progress-meter", 0, Arity::Flag},
    {"--fail", 'f', Arity::Flag},
    {"--dump-header", 'D', Arity::Value},
};

// Options of curl's that take a value, so that the value is not taken for the URL when
// the option is passed by.
const char* const kOtherValueOptions[] = {"--max-time",
                                          "--connect-timeout",
                                          "--retry",
                                          "--retry-delay",
                                          "--retry-max-time",
                                          "--cookie-jar",
                                          "--cacert",
                                          "--capath",
                                          "--resolve",
                                          "--connect-to",
                                          "--cert",
                                          "--key",
                                          "--limit-rate",
                                          "--max-redirs",
                                          "--interface",
                                          "--trace",
                                          "--trace-ascii",
                                          "--stderr",
                                          "--config",
                                          "--upload-file",
                                          "--max-filesize",
                                          "--range",
                                          "--proxy-header",
                                          "--noproxy",
                                          "--ciphers",
                                          "--oauth2-bearer",
                                          "--unix-socket",
                                          "--cert-type",
                                          "--key-type",
                                          "--pass",
                                          "--local-port",
                                          "--speed-limit",
                                          "--speed-time",
                                          "--expect100-timeout",
                                          "--keepalive-time",
                                          "--dns-servers",
                                          "--preproxy",
                                          "--socks5",
                                          "--socks5-hostname",
                                          "--proxy-cacert",
                                          "--aws-sigv4",
                                          "--json"};
const char kOtherShortValueOptions[] = "mcEKTrCyYzt";

const OptionName* findOption(const QByteArray& longName, char shortName)
{
    for (const OptionName& option : kOptions) {
        if (shortName ? option.shortName == shortName : longName == option.longName)
            return &option;
    }
    return nullptr;
}

bool isQuietOption(const QByteArray& name)
{
    for (const char* quiet :
         {"--silent", "--show-error", "--verbose", "--include", "--output", "--remote-name", "--write-out",
          "--progress-bar", "--no-progress-meter", "--fail", "--dump-header", "--globoff", "--http2"}) {
        if (name == quiet)
            return true;
    }
    return false;
}

void applyOption(CurlReading& r, const QByteArray& name, const QByteArray& value, const ImportOptions& options)
{
    if (name == "--request")
        r.method = value;
    else if (name == "--header")
        addHeader(r, value);
    else if (name == "--cookie") {
        // A value without "=" names a cookie file.
        if (value.contains('='))
            r.cookies.append(value.trimmed());
        else
            r.skipped.append(QStringLiteral("-b ") + textOf(value));
    } else if (name == "--data" || name == "--data-raw" || name == "--data-binary" || name == "--data-ascii")
        addData(r, name, value, options);
    else if (name == "--data-urlencode")
        addUrlEncoded(r, value, options);
    else if (name == "--get")
        r.getData = true;
    else if (name == "--user") {
        r.user = value;
        r.hasUser = true;
    } else if (name == "--form" || name == "--form-string")
        addFormPart(r, value, name == "--form-string", options);
    else if (name == "--user-agent")
        r.userAgent = value;
    else if (name == "--referer") {
        r.referer = value;
        if (r.referer.endsWith(";auto"))
            r.referer.chop(5);
    } else if (name == "--insecure")
        r.request.insecure = true;
    else if (name == "--location")
        r.request.followRedirects = true;
    else if (name == "--proxy")
        r.request.proxy = textOf(value);
    else if (name == "--proxy-user")
        r.proxyUser = value;
    else if (name == "--compressed")
        r.compressed = true;
    else if (name == "--head")
        r.head = true;
    else if (name == "--url") {
        if (r.url.isEmpty())
            r.url = value;
    } else if (name == "--http1.1" || name == "--http1.0")
        r.request.http1Only = true;
}

// The request a curl command line describes; args[0] is the program.
ImportResult readCurl(const QList<QByteArray>& args, const ImportOptions& options)
{
    CurlReading r;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (arg.startsWith("--") && arg.size() > 2) {
            const OptionName* option = findOption(arg, 0);
            if (!option) {
                r.skipped.append(QString::fromLatin1(arg));
                bool takesValue = false;
                for (const char* other : kOtherValueOptions)
                    takesValue = takesValue || arg == other;
                if (takesValue && i + 1 < args.size())
                    ++i;
                continue;
            }
            QByteArray value;
            if (option->arity == Arity::Value) {
                if (i + 1 >= args.size()) {
                    r.skipped.append(QString::fromLatin1(arg));
                    continue;
                }
                value = args[++i];
            }
            if (isQuietOption(arg))
                continue;
            applyOption(r, arg, value, options);
            continue;
        }
        if (arg.startsWith('-') && arg.size() > 1) {
            // A cluster of short flags, the last of which may take the rest, or the next
            // argument, as its value.
            for (qsizetype at = 1; at < arg.size(); ++at) {
                const char letter = arg[at];
                const OptionName* option = findOption({}, letter);
                if (!option) {
                    r.skipped.append(QStringLiteral("-") + QLatin1Char(letter));
                    if (std::strchr(kOtherShortValueOptions, letter)) {
                        if (at + 1 == arg.size() && i + 1 < args.size())
                            ++i;
                        break;
                    }
                    continue;
                }
                QByteArray value;
                if (option->arity == Arity::Value) {
                    if (at + 1 < arg.size())
                        value = arg.mid(at + 1);
                    else if (i + 1 < args.size())
                        value = args[++i];
                    else {
                        r.skipped.append(QStringLiteral("-") + QLatin1Char(letter));
                        break;
                    }
                    at = arg.size();
                }
                const QByteArray name(option->longName);
                if (!isQuietOption(name))
                    applyOption(r, name, value, options);
            }
            continue;
        }
        if (r.url.isEmpty())
            r.url = arg;
        else
            r.skipped.append(textOf(arg));
    }

    ImportResult result;
    result.form = ImportForm::Curl;
    result.skipped = r.skipped;
    if (r.url.isEmpty()) {
        result.error = QStringLiteral("命令里没有网址");
        return result;
    }
    ImportedRequest& request = r.request;
    QByteArray url = r.url;
    const QByteArray data = r.data.join('&');
    if (!r.formParts.isEmpty()) {
        QByteArray boundary = "------------------------";
        for (int i = 0; i < 16; ++i)
            boundary += kHexDigits[QRandomGenerator::global()->bounded(16)];
        QByteArray body;
        for (const QByteArray& part : r.formParts)
            body += "--" + boundary + "\r\n" + part;
        body += "--" + boundary + "--\r\n";
        request.body = body;
        if (!hasHeader(r, "Content-Type"))
            r.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary});
        request.method = QStringLiteral("POST");
    } else if (r.anyData && r.getData) {
        // -G: the data goes into the query.
        const qsizetype fragment = url.indexOf('#');
        const QByteArray tail = fragment >= 0 ? url.mid(fragment) : QByteArray();
        if (fragment >= 0)
            url.truncate(fragment);
        if (!data.isEmpty())
            url += (url.contains('?') ? "&" : "?") + data;
        url += tail;
        request.method = QStringLiteral("GET");
    } else if (r.anyData) {
        request.body = data;
        request.method = QStringLiteral("POST");
    }
    if (r.head)
        request.method = QStringLiteral("HEAD");
    if (!r.method.isEmpty())
        request.method = textOf(r.method);
    request.url = textOf(url);

    if (!r.userAgent.isEmpty() && !hasHeader(r, "User-Agent"))
        r.headers.append({"User-Agent", r.userAgent});
    if (!r.referer.isEmpty() && !hasHeader(r, "Referer"))
        r.headers.append({"Referer", r.referer});
    if (r.hasUser && !hasHeader(r, "Authorization")) {
        QByteArray user = r.user;
        if (!user.contains(':'))
            user += ':';
        r.headers.append({"Authorization", "Basic " + user.toBase64()});
    }
    if (r.compressed && !hasHeader(r, "Accept-Encoding"))
        r.headers.append({QByteArray("Accept-Encoding"), QByteArray("deflate, gzip, br")});
    if (!r.cookies.isEmpty()) {
        const QByteArray cookies = r.cookies.join("; ");
        bool merged = false;
        for (auto& header : r.headers) {
            if (!merged && header.first.compare("Cookie", Qt::CaseInsensitive) == 0) {
                header.second += "; " + cookies;
                merged = true;
            }
        }
        if (!merged)
            r.headers.append({"Cookie", cookies});
    }
    for (const auto& [name, value] : r.headers)
        request.headersText += headerText(name) + QStringLiteral(": ") + headerText(value) + QStringLiteral("\r\n");
    if (!r.proxyUser.isEmpty() && !request.proxy.isEmpty()) {
        const qsizetype scheme = request.proxy.indexOf(QLatin1String("://"));
        const qsizetype at = scheme < 0 ? 0 : scheme + 3;
        request.proxy.insert(at, textOf(r.proxyUser) + QLatin1Char('@'));
    }
    result.requests.append(request);
    return result;
}

QString stripped(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    return text.mid(at);
}

// The first word of a command line, lower case.
QString firstWord(const QString& text)
{
    const QString rest = stripped(text);
    qsizetype end = 0;
    while (end < rest.size() && !rest[end].isSpace())
        ++end;
    return rest.left(end).toLower();
}

// cmd's form: lines continued with "^", or arguments opened with ^" as browsers write them.
// Lines continued with "\" are bash's, whatever they hold.
bool isCmdForm(const QByteArray& text)
{
    bool caretLines = false;
    for (QByteArray line : text.split('\n')) {
        while (!line.isEmpty() && isBlank(line.back()))
            line.chop(1);
        if (line.endsWith('\\'))
            return false;
        caretLines = caretLines || line.endsWith('^');
    }
    return caretLines || text.contains(" ^\"");
}

QJsonDocument lenientJson(QByteArray text, QJsonParseError* error)
{
    QJsonDocument document = QJsonDocument::fromJson(text, error);
    if (!document.isNull())
        return document;
    // Trailing commas, as hand-edited copies have them.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != ',')
            continue;
        qsizetype next = i + 1;
        while (next < text.size() && isBlank(text[next]))
            ++next;
        if (next < text.size() && (text[next] == '}' || text[next] == ']'))
            text[i] = ' ';
    }
    return QJsonDocument::fromJson(text, error);
}

QString headerLinesOf(const QJsonObject& headers)
{
    QString text;
    // As the browser sends them: values in UTF-8.
    for (auto it = headers.begin(); it != headers.end(); ++it)
        text += headerText(it.key().toUtf8()) + QStringLiteral(": ") + headerText(it.value().toString().toUtf8())
                + QStringLiteral("\r\n");
    return text;
}

bool linesHaveHeader(const QString& lines, const QString& name)
{
    for (const HeaderLine& header : splitHeaderLines(lines)) {
        if (header.name.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ImportResult readFetch(const QString& text)
{
    ImportResult result;
    result.form = ImportForm::Fetch;
    const qsizetype open = text.indexOf(QLatin1String("fetch("));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) {
        result.error = QStringLiteral("fetch 调用不完整");
        return result;
    }
    // The arguments, a string and an object, read as one JSON array.
    const QByteArray arguments = '[' + text.mid(open + 6, close - open - 6).toUtf8() + ']';
    QJsonParseError error;
    const QJsonDocument document = lenientJson(arguments, &error);
    const QJsonArray array = document.array();
    if (document.isNull() || array.isEmpty() || !array[0].isString()) {
        result.error = QStringLiteral("fetch 的参数读不出来：") + error.errorString();
        return result;
    }
    ImportedRequest request;
    request.url = array[0].toString();
    if (request.url.isEmpty()) {
        result.error = QStringLiteral("fetch 没有网址");
        return result;
    }
    request.followRedirects = true; // fetch follows redirects unless told otherwise
    const QJsonObject init = array.size() > 1 ? array[1].toObject() : QJsonObject();
    request.method = init.value(QLatin1String("method")).toString().toUpper();
    request.headersText = headerLinesOf(init.value(QLatin1String("headers")).toObject());
    const QString referrer = init.value(QLatin1String("referrer")).toString();
    if (!referrer.isEmpty() && !linesHaveHeader(request.headersText, QStringLiteral("Referer")))
        request.headersText += QStringLiteral("Referer: ") + referrer + QStringLiteral("\r\n");
    if (init.value(QLatin1String("redirect")).toString() == QLatin1String("manual"))
        request.followRedirects = false;
    const QJsonValue body = init.value(QLatin1String("body"));
    if (body.isString())
        request.body = body.toString().toUtf8();
    for (auto it = init.begin(); it != init.end(); ++it) {
        static const QStringList known {QStringLiteral("method"),      QStringLiteral("headers"),
                                        QStringLiteral("referrer"),    QStringLiteral("referrerPolicy"),
                                        QStringLiteral("body"),        QStringLiteral("mode"),
                                        QStringLiteral("credentials"), QStringLiteral("redirect")};
        if (!known.contains(it.key()))
            result.skipped.append(it.key());
    }
    result.requests.append(request);
    return result;
}

ImportResult readHar(const QString& text)
{
    ImportResult result;
    result.form = ImportForm::Har;
    QJsonParseError error;
    const QJsonDocument document = lenientJson(text.toUtf8(), &error);
    if (document.isNull()) {
        result.error = QStringLiteral("HAR 文件读不出来：") + error.errorString();
        return result;
    }
    const QJsonArray entries
        = document.object().value(QLatin1String("log")).toObject().value(QLatin1String("entries")).toArray();
    for (const QJsonValue& entryValue : entries) {
        const QJsonObject entry = entryValue.toObject();
        const QJsonObject har = entry.value(QLatin1String("request")).toObject();
        ImportedRequest request;
        request.method = har.value(QLatin1String("method")).toString();
        request.url = har.value(QLatin1String("url")).toString();
        if (request.url.isEmpty())
            continue;
        request.status = entry.value(QLatin1String("response")).toObject().value(QLatin1String("status")).toInt();
        for (const QJsonValue& headerValue : har.value(QLatin1String("headers")).toArray()) {
            const QJsonObject header = headerValue.toObject();
            const QString name = header.value(QLatin1String("name")).toString();
            // HTTP/2's pseudo-headers and the length are the client's own business.
            if (name.isEmpty() || name.startsWith(QLatin1Char(':'))
                || name.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0)
                continue;
            request.headersText += headerText(name.toUtf8()) + QStringLiteral(": ")
                                   + headerText(header.value(QLatin1String("value")).toString().toUtf8())
                                   + QStringLiteral("\r\n");
        }
        const QJsonObject post = har.value(QLatin1String("postData")).toObject();
        if (post.contains(QLatin1String("text"))) {
            const QString body = post.value(QLatin1String("text")).toString();
            request.body = post.value(QLatin1String("encoding")).toString() == QLatin1String("base64")
                               ? QByteArray::fromBase64(body.toLatin1())
                               : body.toUtf8();
            const QString type = post.value(QLatin1String("mimeType")).toString();
            if (!type.isEmpty() && !linesHaveHeader(request.headersText, QStringLiteral("Content-Type")))
                request.headersText += QStringLiteral("Content-Type: ") + type + QStringLiteral("\r\n");
        }
        result.requests.append(request);
    }
    if (result.requests.isEmpty())
        result.error = QStringLiteral("HAR 文件里没有请求");
    return result;
}

} // namespace

ImportForm importFormOf(const QString& text)
{
    const QString word = firstWord(text);
    if (word == QLatin1String("curl") || word == QLatin1String("curl.exe") || word.endsWith(QLatin1String("/curl"))
        || word.endsWith(QLatin1String("\\curl.exe")))
        return ImportForm::Curl;
    const QString rest = stripped(text);
    if (rest.startsWith(QLatin1String("fetch(")) || rest.startsWith(QLatin1String("await fetch(")))
        return ImportForm::Fetch;
    if (rest.startsWith(QLatin1Char('{')) && rest.contains(QLatin1String("\"log\"")))
        return ImportForm::Har;
    return ImportForm::None;
}

ImportResult importRequests(const QString& text, const ImportOptions& options)
{
    ImportResult result;
    if (text.size() > kMaxImportBytes) {
        result.error = QStringLiteral("内容太大");
        return result;
    }
    result.form = importFormOf(text);
    switch (result.form) {
    case ImportForm::None:
        result.error = QStringLiteral("不是 cURL 命令、fetch 调用或 HAR 文件");
        return result;
    case ImportForm::Fetch:
        return readFetch(text);
    case ImportForm::Har:
        return readHar(text);
    case ImportForm::Curl:
        break;
    }
    QByteArray line = stripped(text).toUtf8();
    line.replace("\r\n", "\n");
    QList<QByteArray> args;
    if (isCmdForm(line))
        args = cmdArguments(line);
    else if (firstWord(text).endsWith(QLatin1String("curl.exe")))
        args = powerShellArguments(line);
    else
        args = bashArguments(line);
    if (args.isEmpty()) {
        result.error = QStringLiteral("命令是空的");
        return result;
    }
    return readCurl(args, options);
}

SendInputs importedInputs(const ImportedRequest& request, const SendInputs& base)
{
    SendInputs in = base;
    in.method = request.method;
    in.url = request.url;
    in.headersText = request.headersText;
    in.bodyBytes = request.body;
    in.body = request.body ? textOf(*request.body) : QString();
    in.ignoreErrors = request.insecure;
    in.forbidRedirects = !request.followRedirects;
    in.proxy = request.proxy;
    in.http1Only = request.http1Only;
    return in;
}

QString importedSummary(const ImportedRequest& request)
{
    return (request.method.isEmpty() ? QStringLiteral("GET") : request.method) + QLatin1Char(' ')
           + (request.status ? QString::number(request.status) : QStringLiteral("-")) + QLatin1Char(' ') + request.url;
}

QList<QByteArray> bashArguments(const QByteArray& in)
{
    QList<QByteArray> args;
    QByteArray current;
    bool inWord = false;
    auto finish = [&] {
        if (inWord)
            args.append(current);
        current.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < in.size();) {
        const char c = in[i];
        if (isBlank(c)) {
            finish();
            ++i;
        } else if (c == '\\') {
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                i += 2; // a line continuation
                continue;
            }
            if (i + 1 < in.size())
                current += in[i + 1];
            inWord = true;
            i += 2;
        } else if (c == '\'') {
            const qsizetype end = in.indexOf('\'', i + 1);
            const qsizetype stop = end < 0 ? in.size() : end;
            current += in.mid(i + 1, stop - i - 1);
            inWord = true;
            i = stop + 1;
        } else if (c == '$' && i + 1 < in.size() && in[i + 1] == '\'') {
            inWord = true;
            i += 2;
            while (i < in.size() && in[i] != '\'') {
                if (in[i] == '\\')
                    i = ansiCEscape(in, i + 1, current);
                else
                    current += in[i++];
            }
            ++i;
        } else if (c == '"') {
            inWord = true;
            ++i;
            while (i < in.size() && in[i] != '"') {
                if (in[i] == '\\' && i + 1 < in.size()) {
                    const char next = in[i + 1];
                    if (next == '\n') {
                        i += 2;
                        continue;
                    }
                    if (next == '$' || next == '`' || next == '"' || next == '\\') {
                        current += next;
                        i += 2;
                        continue;
                    }
                }
                current += in[i++];
            }
            ++i;
        } else {
            current += c;
            inWord = true;
            ++i;
        }
    }
    finish();
    return args;
}

QList<QByteArray> cmdArguments(const QByteArray& in)
{
    // cmd's own reading first: "^" takes the next character as it is, and before a line
    // break joins the lines, taking the first character of the next line as it is. Inside
    // cmd's quotes "^" is an ordinary character.
    QByteArray line;
    line.reserve(in.size());
    bool quoted = false;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '"') {
            quoted = !quoted;
            line += c;
        } else if (c == '^' && !quoted) {
            if (i + 1 >= in.size())
                break;
            if (in[i + 1] == '\n') {
                ++i;
                if (i + 1 < in.size())
                    line += in[++i];
            } else {
                line += in[++i];
            }
        } else if (c == '\n' && !quoted) {
            line += ' ';
        } else {
            line += c;
        }
    }
    return crtArguments(line);
}

QList<QByteArray> powerShellArguments(const QByteArray& in)
{
    QList<QByteArray> args;
    QByteArray current;
    bool inWord = false;
    auto finish = [&] {
        if (inWord)
            args.append(current);
        current.clear();
        inWord = false;
    };
    auto backtick = [](char c) -> char {
        switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case '0':
            return '\0';
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'v':
            return '\v';
        case 'e':
            return '\x1b';
        default:
            return c;
        }
    };
    for (qsizetype i = 0; i < in.size();) {
        const char c = in[i];
        if (isBlank(c)) {
            finish();
            ++i;
        } else if (c == '`') {
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                i += 2;
                continue;
            }
            if (i + 1 < in.size())
                current += in[i + 1];
            inWord = true;
            i += 2;
        } else if (c == '\'') {
            inWord = true;
            ++i;
            while (i < in.size()) {
                if (in[i] == '\'') {
                    if (i + 1 < in.size() && in[i + 1] == '\'') {
                        current += '\'';
                        i += 2;
                        continue;
                    }
                    break;
                }
                current += in[i++];
            }
            ++i;
        } else if (c == '"') {
            inWord = true;
            ++i;
            while (i < in.size()) {
                if (in[i] == '`' && i + 1 < in.size()) {
                    current += backtick(in[i + 1]);
                    i += 2;
                    continue;
                }
                if (in[i] == '"') {
                    if (i + 1 < in.size() && in[i + 1] == '"') {
                        current += '"';
                        i += 2;
                        continue;
                    }
                    break;
                }
                current += in[i++];
            }
            ++i;
        } else {
            current += c;
            inWord = true;
            ++i;
        }
    }
    finish();
    return args;
}

QByteArray curlUrlEncoded(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            static constexpr char kLowerHex[] = "0123456789abcdef";
            out += '%';
            out += kLowerHex[b >> 4];
            out += kLowerHex[b & 15];
        }
    }
    return out;
}
