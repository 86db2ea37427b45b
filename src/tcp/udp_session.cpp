/*
 * Runs a UDP client side and a UDP server side over a socket engine reached through engineEntries.
 * Each side's Endpoint holds the engine handle, the bound port, recent senders, a count of waiting
 * bytes and an optional answerer. Open registers onEngineEvent with a per-side Tag, so engine
 * worker threads call handleEvent, which settles finished sends, records senders, runs the
 * answerer and decodes datagrams. SendTo keeps each datagram in m_copies until the engine reports
 * on it. Output is emitted at once on the calling thread in Direct mode; otherwise it is batched
 * in m_pending and emitted by one queued flush. m_mutex guards settings, handles, senders and the
 * batch, and m_sendMutex guards copies and waiting counts.
 */
#include "tcp/udp_session.h"

#include "convert/text_codec.h"
#include "tcp/engine_entries_p.h"
#include "tcp/tcp_texts.h"

#include <QDateTime>
#include <QMetaObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The engine names the socket it makes only to its hook, on the thread that asked for it:
// the port a socket bound on port 0 took is read from it once UDP_Create has returned.
thread_local int t_madeSocket = -1;

// Records the socket only when the created flag is set, and always returns 1.
int noteSocket(int created, int socket)
{
    if (created)
        t_madeSocket = socket;
    return 1;
}

// Returns 0 for an unknown socket or a failed lookup, so the log shows port 0 if the hook never
// fired.
int boundPortOf(int socket)
{
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// Why binding a UDP socket on the port fails, asked of the system by trying.
QString bindFailureReason(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(quint16(port));
    // errno is read before close(), which could change it.
    const int error = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ? errno : 0;
    ::close(fd);
    // 0 means the probe bound the port, so the engine's failure is not reproduced and a generic
    // text is returned.
    switch (error) {
    case 0:
        return QStringLiteral("无法绑定");
    case EADDRINUSE:
        return QStringLiteral("端口已被占用");
    case EACCES:
        return QStringLiteral("没有绑定该端口的权限");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString sideName(TcpSide side)
{
    return side == TcpSide::Client ? QStringLiteral("UDP客户端") : QStringLiteral("UDP服务端");
}

} // namespace

UdpSession::UdpSession(Delivery delivery, QObject* parent)
    : QObject(parent)
    , m_delivery(delivery)
{
    BindSocketEngine();
    // Registers TcpSide so that sendersChanged can carry it across queued connections.
    qRegisterMetaType<TcpSide>();
}

UdpSession::~UdpSession()
{
    // Both sides close without log lines. Each Close returns only after the side's workers are
    // gone, so no event reaches the object after this.
    Close(TcpSide::Client, false);
    Close(TcpSide::Server, false);
}

bool UdpSession::Open(TcpSide side, int port, QString* failure)
{
    // Opening a side that is already open first closes it, without a log line.
    Close(side, false);
    const EngineEntries& engine = engineEntries();
    // The client always binds port 0 and lets the system choose. Only the server uses the port it
    // is given.
    const int wanted = side == TcpSide::Client ? 0 : port;
    uintptr_t made = 0;
    int bound = 0;
    if (engine.udpCreate && wanted >= 0 && wanted <= 65535) {
        // Reset so that a socket noted by an earlier call on this thread is not read. The hook
        // sets it on this thread while udpCreate runs.
        t_madeSocket = -1;
        made = engine.udpCreate("0.0.0.0", quint16(wanted), &noteSocket, &UdpSession::onEngineEvent, 1,
                                reinterpret_cast<uintptr_t>(&m_tags[side == TcpSide::Client ? 0 : 1]));
        if (made)
            bound = boundPortOf(t_madeSocket);
    }
    if (!made) {
        const QString line = QStringLiteral("%1绑定端口 %2 失败! %3")
                                 .arg(sideName(side), QString::number(wanted),
                                      wanted < 0 || wanted > 65535 ? QStringLiteral("端口应为 1-65535 的数字")
                                                                   : bindFailureReason(wanted));
        // With a failure pointer, the caller gets the line in place of a log entry.
        if (failure)
            *failure = line;
        else
            AppendLog(line);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        Endpoint& e = endpoint(side);
        e.engine = made;
        e.port = bound;
        e.senders.clear();
    }
    AppendLog(QStringLiteral("%1绑定端口 %2 成功!").arg(sideName(side)).arg(bound));
    return true;
}

void UdpSession::Close(TcpSide side, bool log)
{
    uintptr_t engine = 0;
    {
        std::lock_guard lock(m_mutex);
        engine = endpoint(side).engine;
    }
    if (!engine)
        return;
    // The workers are gone once this returns: no event of the side follows.
    engineEntries().udpDestroy(engine);
    {
        std::lock_guard lock(m_sendMutex);
        // No sent or failed event follows for this side, so its kept copies and its waiting count
        // are dropped here.
        m_copies.removeIf([side](const auto& it) { return it.value().side == side; });
        endpoint(side).waiting = 0;
    }
    {
        std::lock_guard lock(m_mutex);
        Endpoint& e = endpoint(side);
        e.engine = 0;
        e.port = 0;
        e.senders.clear();
        m_pending.senders[side == TcpSide::Client ? 0 : 1] = false;
    }
    // Direct mode announces the empty list at once. Otherwise the side is flagged, and the next
    // flush sends its now-empty list.
    if (m_delivery == Delivery::Direct)
        emit sendersChanged(side, {});
    else
        deliverSenders(side);
    if (log)
        AppendLog(QStringLiteral("%1已关闭!").arg(sideName(side)));
}

bool UdpSession::IsOpen(TcpSide side) const
{
    std::lock_guard lock(m_mutex);
    return endpoint(side).engine != 0;
}

int UdpSession::LocalPort(TcpSide side) const
{
    std::lock_guard lock(m_mutex);
    return endpoint(side).port;
}

void UdpSession::setDataForm(std::optional<DataForm> form)
{
    std::lock_guard lock(m_mutex);
    m_form = form;
}

void UdpSession::setCharset(const QString& charset)
{
    std::lock_guard lock(m_mutex);
    m_charset = charset;
}

void UdpSession::setAnswerer(TcpSide side, UdpAnswerer answerer)
{
    // An empty function is stored as null, so handleEvent needs only a pointer test. A worker
    // keeps its own shared_ptr copy, so replacing the answerer does not free it during a call.
    auto kept = answerer ? std::make_shared<const UdpAnswerer>(std::move(answerer)) : nullptr;
    std::lock_guard lock(m_mutex);
    endpoint(side).answerer = std::move(kept);
}

void UdpSession::setMilliseconds(bool on)
{
    std::lock_guard lock(m_mutex);
    m_milliseconds = on;
}

QString UdpSession::stamped(const QString& message) const
{
    bool milliseconds = false;
    {
        std::lock_guard lock(m_mutex);
        // Only the flag is read under the lock; the formatting happens outside it.
        milliseconds = m_milliseconds;
    }
    return tcptext::logLine(message, tcptext::now(), milliseconds);
}

void UdpSession::AppendLog(const QString& message)
{
    deliverLog(stamped(message));
}

// ---- sends ----

bool UdpSession::splitTarget(const QString& text, QString* address, int* port)
{
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const int number = tcptext::parsePort(trimmed.mid(colon + 1));
    if (number == 0)
        return false;
    *address = trimmed.left(colon).trimmed();
    *port = number;
    return !address->isEmpty();
}

QString UdpSession::sendRefusal(UdpSendResult result, qsizetype length)
{
    switch (result) {
    case UdpSendResult::Sent:
        return QString();
    case UdpSendResult::NotOpen:
        return QStringLiteral("没有可发送的对象，未发送");
    case UdpSendResult::TooLarge:
        return QStringLiteral("数据长度 %1 字节，超过 UDP 数据报的上限 %2 字节，未发送")
            .arg(length)
            .arg(kDatagramLimit);
    case UdpSendResult::BadTarget:
        return QStringLiteral("目标地址无效(应为 IPv4 地址:端口)，未发送");
    case UdpSendResult::Full:
        return tcptext::sendLimitReached();
    case UdpSendResult::Refused:
        return QStringLiteral("发送失败: 系统拒绝了数据报");
    }
    // Reached only for a value outside the listed cases.
    return QString();
}

UdpSendResult UdpSession::SendTo(TcpSide side, const QString& address, int port, const QByteArray& bytes)
{
    uintptr_t engine = 0;
    {
        std::lock_guard lock(m_mutex);
        engine = endpoint(side).engine;
    }
    if (!engine)
        return UdpSendResult::NotOpen;
    // The checks run in this order: NotOpen, TooLarge, BadTarget, Full, then Refused.
    if (bytes.size() > kDatagramLimit)
        return UdpSendResult::TooLarge;
    const QByteArray text = address.toLatin1();
    in_addr parsed {};
    // inet_pton accepts only a dotted IPv4 address, so a host name is a BadTarget.
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, text.constData(), &parsed) != 1)
        return UdpSendResult::BadTarget;
    std::lock_guard lock(m_sendMutex);
    Endpoint& e = endpoint(side);
    // The limit is checked before this datagram is counted, so waiting can end above kSendLimit by
    // at most one datagram.
    if (e.waiting >= kSendLimit)
        return UdpSendResult::Full;
    // The copy keeps the bytes the engine sends from; an empty datagram is sent from a byte
    // that is not part of it.
    SendCopy copy {side, bytes.isEmpty() ? QByteArray(1, '\0') : bytes, QStringLiteral("%1:%2").arg(address).arg(port)};
    // m_sendMutex is held across udpWrite and the insert, so a completion event for op, which
    // takes the same mutex, cannot look in m_copies before the copy is there. For an empty
    // datagram, the length passed is 0.
    const uintptr_t op = engineEntries().udpWrite(engine, copy.bytes.constData(), uint32_t(bytes.size()),
                                                  text.constData(), quint16(port));
    if (!op)
        return UdpSendResult::Refused;
    // Counts the datagram's real size, so an empty datagram adds 0.
    e.waiting += bytes.size();
    m_copies.insert(op, std::move(copy));
    return UdpSendResult::Sent;
}

UdpSendResult UdpSession::SendToLastSender(TcpSide side, const QByteArray& bytes, QString* to)
{
    QString target;
    {
        std::lock_guard lock(m_mutex);
        // The first sender is the most recent one.
        if (!endpoint(side).senders.isEmpty())
            target = endpoint(side).senders.first();
    }
    QString address;
    int port = 0;
    // With no sender yet, the empty target fails to split and is reported as NotOpen.
    if (!splitTarget(target, &address, &port))
        return UdpSendResult::NotOpen;
    if (to)
        *to = target;
    return SendTo(side, address, port, bytes);
}

qint64 UdpSession::WaitingBytes(TcpSide side) const
{
    std::lock_guard lock(m_sendMutex);
    return endpoint(side).waiting;
}

QStringList UdpSession::Senders(TcpSide side) const
{
    std::lock_guard lock(m_mutex);
    return endpoint(side).senders;
}

// ---- events (engine workers) ----

int UdpSession::onEngineEvent(uintptr_t, int event, uintptr_t operation, uint32_t bytes, uintptr_t userValue)
{
    // userValue is the Tag address given to udpCreate in Open.
    const Tag* tag = reinterpret_cast<const Tag*>(userValue);
    tag->session->handleEvent(tag->side, event, operation, bytes);
    return 0;
}

void UdpSession::handleEvent(TcpSide side, int event, uintptr_t operation, uint32_t bytes)
{
    if (event == kEngineSent || event == kEngineSendFailed) {
        QString target;
        {
            std::lock_guard lock(m_sendMutex);
            // take removes the entry. An unknown operation, such as one whose copy Close dropped,
            // yields a default copy with an empty target, and the event is ignored.
            const SendCopy copy = m_copies.take(operation);
            if (copy.target.isEmpty())
                return;
            // A success subtracts the bytes the engine reports, and a failure the kept copy's
            // size. The count is held at zero if more is subtracted than was added.
            endpoint(side).waiting -= event == kEngineSent ? qint64(bytes) : qint64(copy.bytes.size());
            if (endpoint(side).waiting < 0)
                endpoint(side).waiting = 0;
            target = copy.target;
        }
        deliverLog(stamped(tcptext::aboutPeer(event == kEngineSent ? QStringLiteral("发送成功 %1 字节").arg(bytes)
                                                                   : QStringLiteral("发送失败"),
                                              target)));
        return;
    }
    if (event != kEngineReceived)
        return;
    const char* address = nullptr;
    quint16 port = 0;
    // The engine gives the datagram's data together with the sender's address and port for this
    // receive operation.
    const char* data = engineEntries().udpRead(operation, &address, &port);
    if (!data || !address)
        return;
    const QByteArray datagram(data, qsizetype(bytes));
    const QString sender = QStringLiteral("%1:%2").arg(QLatin1String(address)).arg(port);
    std::optional<DataForm> form;
    QString charset;
    bool sendersChanged = false;
    std::shared_ptr<const UdpAnswerer> answerer;
    {
        std::lock_guard lock(m_mutex);
        form = m_form;
        charset = m_charset;
        answerer = endpoint(side).answerer;
        QStringList& senders = endpoint(side).senders;
        // A most-recent-first list: a sender already at the front changes nothing; otherwise it
        // moves to the front, and the oldest is dropped past kSenderLimit. For example, [B, A]
        // becomes [A, B] when A sends.
        if (senders.isEmpty() || senders.first() != sender) {
            senders.removeOne(sender);
            senders.prepend(sender);
            if (senders.size() > kSenderLimit)
                senders.removeLast();
            sendersChanged = true;
        }
    }
    deliverLog(stamped(tcptext::aboutPeer(QStringLiteral("数据到达 %1 字节").arg(bytes), sender)));
    if (sendersChanged)
        deliverSenders(side);
    if (answerer) {
        // The answer goes back to the sender at once, from this worker: the engine takes a send
        // from inside its callback.
        if (const std::optional<UdpAutoReply> reply = (*answerer)(datagram)) {
            deliverLog(stamped(tcptext::aboutPeer(reply->message, sender)));
            // SendTo takes m_mutex and then m_sendMutex, neither of which is held here.
            const UdpSendResult result = SendTo(side, QLatin1String(address), port, reply->bytes);
            if (result != UdpSendResult::Sent)
                deliverLog(stamped(tcptext::aboutPeer(sendRefusal(result, reply->bytes.size()), sender)));
        }
    }
    // Without a data form nothing is shown, but the log line and any answer have already been
    // handled.
    if (!form)
        return;
    TcpReceivedPiece piece;
    piece.side = side;
    piece.bytes = datagram;
    piece.form = *form;
    // A datagram is whole: text is decoded from it alone, in the chosen charset.
    piece.text = *form == DataForm::Text ? CharsetStreamDecoder(charset).decode(datagram)
                                         : dataform::write(datagram, *form, charset);
    // The server shows each datagram alone, as the TCP server each arrival; the client adds.
    piece.replace = side == TcpSide::Server;
    deliverPiece(piece);
}

// ---- delivery ----

void UdpSession::postFlush()
{
    // Callers hold m_mutex. The flag allows only one queued flush at a time, and flush clears it
    // by swapping in a fresh Pending.
    if (m_pending.posted)
        return;
    m_pending.posted = true;
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

void UdpSession::deliverLog(const QString& line)
{
    if (m_delivery == Delivery::Direct) {
        // Direct mode emits on the calling thread, which may be an engine worker.
        emit logLines({line}, false);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_pending.output.addLog(line, TcpSession::kLogLimit);
    postFlush();
}

void UdpSession::deliverPiece(const TcpReceivedPiece& piece)
{
    if (m_delivery == Delivery::Direct) {
        emit received({piece});
        return;
    }
    std::lock_guard lock(m_mutex);
    m_pending.output.addPiece(piece, TcpSession::kReceiveLimit);
    postFlush();
}

void UdpSession::deliverSenders(TcpSide side)
{
    if (m_delivery == Delivery::Direct) {
        // Senders takes m_mutex itself, so it is not locked here.
        emit sendersChanged(side, Senders(side));
        return;
    }
    // Only that they changed is kept: a flood of new senders costs one list per batch.
    std::lock_guard lock(m_mutex);
    m_pending.senders[side == TcpSide::Client ? 0 : 1] = true;
    postFlush();
}

void UdpSession::flush()
{
    Pending batch;
    QStringList senders[2];
    {
        std::lock_guard lock(m_mutex);
        // The swap leaves m_pending empty with posted cleared, so the next delivery queues a new
        // flush.
        std::swap(batch, m_pending);
        // The lists are read at flush time, so the latest list goes out even when many changes
        // were merged into one batch.
        senders[0] = m_endpoints[0].senders;
        senders[1] = m_endpoints[1].senders;
    }
    if (batch.senders[0])
        emit sendersChanged(TcpSide::Client, senders[0]);
    if (batch.senders[1])
        emit sendersChanged(TcpSide::Server, senders[1]);
    if (!batch.output.log.isEmpty())
        emit logLines(batch.output.log, batch.output.logClearFirst);
    if (!batch.output.pieces.isEmpty())
        emit received(batch.output.pieces);
}

UdpAnswerer ruleAnswerer(std::shared_ptr<const ReplyRules> rules, const QString& charset, UdpSession* session)
{
    // Null rules give an empty answerer, which setAnswerer stores as null.
    if (!rules)
        return UdpAnswerer();
    return [rules, charset, session](const QByteArray& datagram) -> std::optional<UdpAutoReply> {
        const ReplyAnswer answer = rules->answer(datagram);
        for (const QString& note : answer.notes)
            session->AppendLog(note);
        // Rule 0 or an empty answer means no reply. Rules are numbered from 1, so rule 2 reads its
        // form from rules()[1].
        if (answer.rule == 0 || answer.bytes.isEmpty())
            return std::nullopt;
        const DataForm form = rules->rules()[answer.rule - 1].replyForm;
        return UdpAutoReply {answer.bytes, replyrules::answered(answer.rule, answer.bytes, form, charset)};
    };
}
