/*
 * Builds the text shown by the TCP and UDP pages: timestamped log lines, event names for the
 * client and the server, refusal and failure messages, and small socket probes that turn a port or
 * a connected socket into words. Only now() shares state, a lock. listenFailureReason and peerText
 * call the socket API directly, and the other functions only format strings.
 */
#include "tcp/tcp_texts.h"

#include "tcp/tcp_event_handler.h"

#include <QSaveFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tcptext {

QDateTime now()
{
    // The function-local mutex is built once, on the first call, and every caller of now() then
    // waits on it in turn.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return QDateTime::currentDateTime();
}

QString logLine(const QString& message, const QDateTime& time, bool milliseconds)
{
    return time.toString(milliseconds ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                      : QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           + QStringLiteral(" -> ") + message;
}

QString aboutPeer(const QString& message, const QString& address)
{
    return address.isEmpty() ? message : message + QStringLiteral(" [") + address + QLatin1Char(']');
}

QString clientEvent(TcpEvent event, quintptr handle, qintptr tag)
{
    // Event codes other than the six named ones are shown as their number, so an unexpected engine
    // code still reaches the log.
    QString name;
    switch (event) {
    case kTcpConnectFailed:
        name = QStringLiteral("连接失败");
        break;
    case kTcpClosed:
        name = QStringLiteral("断开连接");
        break;
    case kTcpConnected:
        name = QStringLiteral("链接成功");
        break;
    case kTcpReceived:
        name = QStringLiteral("数据到达");
        break;
    case kTcpSent:
        name = QStringLiteral("发送成功");
        break;
    case kTcpSendFailed:
        name = QStringLiteral("发送失败");
        break;
    default:
        name = QString::number(int(event));
        break;
    }
    // The tag comes first and the handle follows the label; for example, tag 3 and handle 140 give
    // "3 -> Tag:140 -> " and then the name.
    return QStringLiteral("%1 -> Tag:%2 -> %3").arg(QString::number(tag), QString::number(handle), name);
}

QString serverEvent(TcpEvent event)
{
    // There is no case for a failed connect, so that event falls through to its number on the
    // server side.
    switch (event) {
    case kTcpClosed:
        return QStringLiteral("客户离开");
    case kTcpConnected:
        return QStringLiteral("客户进入");
    case kTcpReceived:
        return QStringLiteral("数据到达");
    case kTcpSent:
        return QStringLiteral("发送成功");
    case kTcpSendFailed:
        return QStringLiteral("发送失败");
    default:
        return QString::number(int(event));
    }
}

QString serverStartFailed(const QString& portText, const QString& reason)
{
    return QStringLiteral("启动服务端失败! 端口 %1: %2").arg(portText, reason);
}

QString connectRefused(qintptr tag, const QString& reason)
{
    // The handle is 0 because no connection exists yet.
    return clientEvent(kTcpConnectFailed, 0, tag) + QStringLiteral(": ") + reason;
}

QString invalidSendData(DataForm form)
{
    if (form == DataForm::List)
        return QStringLiteral("发送数据不是有效的字节集(应为 {数值,数值,...}，数值 0-255)，未发送");
    if (form == DataForm::Escaped)
        return QStringLiteral("发送数据不是有效的转义文本(\\ 后只能是 xNN、r、n、t、0 或 \\)，未发送");
    // Every form other than List and Escaped shares this message, with the form named by
    // dataform::name.
    return QStringLiteral("发送数据不是有效的%1(只能有 0-9 A-F 和空格、换行)，未发送").arg(dataform::name(form));
}

QString sendRefused()
{
    return QStringLiteral("发送失败: 连接已断开，数据未发送");
}

QString sendLimitReached()
{
    return QStringLiteral("发送失败: 对方尚未接收先前发送的数据，待发送的数据已达上限，未发送");
}

QString sentWithQuestionMarks(const QString& charset)
{
    return QStringLiteral("发送的文本中有 %1 无法表示的字符，已按“?”发送").arg(charset);
}

bool saveLog(const QString& path, const QString& text, QString* reason)
{
    QSaveFile file(path);
    // A failed open skips the write and the commit. QSaveFile replaces the target only on commit,
    // so errorString carries the reason for whichever step failed. reason is written without a
    // null check.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

int parsePort(const QString& text)
{
    bool ok = false;
    // The text is trimmed and read in base 10: " 8080 " gives 8080, while "0x50" or "70000" give
    // 0.
    const int port = text.trimmed().toInt(&ok, 10);
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

QString listenFailureReason(int port)
{
    if (port < 1 || port > 65535)
        return QStringLiteral("端口应为 1-65535 的数字");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(quint16(port));
    int error = 0;
    // errno is saved before close(), which could change it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0)
        error = errno;
    ::close(fd);
    // An error of 0 means the probe listened without trouble, so the real failure cannot be
    // reproduced and a generic text is returned.
    switch (error) {
    case 0:
        return QStringLiteral("无法监听");
    case EADDRINUSE:
        return QStringLiteral("端口已被占用");
    case EACCES:
        return QStringLiteral("没有监听该端口的权限");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString peerText(int socket)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    // Only IPv4 peers give text. A negative socket, an unconnected one or an IPv6 peer give an
    // empty string.
    if (socket < 0 || ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || address.sin_family != AF_INET)
        return QString();
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(text)).arg(ntohs(address.sin_port));
}

} // namespace tcptext
