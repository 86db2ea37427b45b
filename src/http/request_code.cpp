#include "http/request_code_p.h"

#include "convert/ecode_literal.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

void RequestCode::start()
{
    m_text = QStringLiteral(".版本 2\r\n\r\n.子程序 Winhttp\r\n.局部变量 http, _WinHttp2\r\n"
                            ".局部变量 url, 文本型\r\n.局部变量 body, 文本型\r\n.局部变量 bin, 字节集\r\n"
                            ".局部变量 ResponseHeaders, 文本型\r\n.局部变量 ResponseBody, 字节集\r\n"
                            ".局部变量 Session, 文本型\r\n");
}

void RequestCode::append(const QString& line)
{
    m_text += line;
}

QString RequestCode::urlLine(const QString& url)
{
    return QStringLiteral("url = ") + ecodeTextLiteral(url) + kCrLf;
}

QString RequestCode::bodyLine(const QString& body)
{
    return QStringLiteral("body = ") + ecodeTextLiteral(body) + kCrLf;
}

QString RequestCode::openLine(bool isPost)
{
    return isPost ? QStringLiteral("http.open(url , 真)\r\n") : QStringLiteral("http.open(url)\r\n");
}

QString RequestCode::openLine(bool isPost, const QString& method)
{
    return QStringLiteral("http.open(url , ") + (isPost ? QStringLiteral("真") : QStringLiteral("假"))
           + QStringLiteral(", 真, ") + ecodeTextLiteral(method) + QStringLiteral(")\r\n");
}

QString RequestCode::proxyLine(const QString& proxy)
{
    return QStringLiteral("http.SetProxy (") + ecodeTextLiteral(proxy) + QStringLiteral(")\r\n");
}

QString RequestCode::ignoreErrorLine(bool ignore)
{
    return ignore ? QStringLiteral("http.IgnoreError (真)\r\n") : QStringLiteral("http.IgnoreError (假)\r\n");
}

QString RequestCode::locationLine(bool forbid)
{
    return forbid ? QStringLiteral("http.Location (真)\r\n") : QStringLiteral("http.Location (假)\r\n");
}

QString RequestCode::headerLine(const QString& name, const QString& value)
{
    return QStringLiteral("http.SetRequestHeader (") + ecodeTextLiteral(name) + QStringLiteral(", ")
           + ecodeTextLiteral(value) + QStringLiteral(")\r\n");
}

QString RequestCode::sendLines()
{
    return QStringLiteral("bin = 到字节集 (body)\r\n"
                          "http.Send (bin)\r\n"
                          "ResponseHeaders = http.GetAllResponseHeaders ()\r\n"
                          "ResponseBody = http.GetResponseBody ()\r\n"
                          "Session = http.GetCookie ()\r\n");
}

QString RequestCode::sendLines(const QByteArray& bodyBytes)
{
    QString bytes;
    bytes.reserve(bodyBytes.size() * 5);
    for (const char b : bodyBytes) {
        if (!bytes.isEmpty())
            bytes += QStringLiteral(", ");
        bytes += QString::number(quint8(b));
    }
    QString lines = sendLines();
    lines.replace(QStringLiteral("bin = 到字节集 (body)\r\n"),
                  QStringLiteral("bin = { ") + bytes + QStringLiteral(" }\r\n"));
    return lines;
}
