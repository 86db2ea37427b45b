#pragma once

#include "tcp/data_form.h"
#include "tcp/tcp_session.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What a datagram send came to.
enum class UdpSendResult {
    Sent, // the engine has the datagram; a log line of its end follows
    NotOpen, // that side has no socket (or, to the last sender: nobody has sent yet)
    TooLarge, // longer than kDatagramLimit: nothing was sent
    BadTarget, // not a dotted IPv4 address, or a port outside 1..65535
    Full, // the side already has kSendLimit bytes waiting for the socket
    Refused, // the engine refused the datagram
};

// An answer a side gives by itself to a datagram (auto-reply): the bytes, sent back to the
// datagram's sender, and the log line's message about it.
struct UdpAutoReply {
    QByteArray bytes;
    QString message;
};
// Asked on the engine's worker for every datagram a side receives; nullopt: no answer. It
// must not wait for the controlling thread.
using UdpAnswerer = std::function<std::optional<UdpAutoReply>(const QByteArray& datagram)>;

// The UDP side of the "TCP调试" page and of lanzhou-cli udp: two endpoints over the socket
// engine, the server bound on a port the user names and the client on a port the system
// chooses. Each datagram that arrives is logged with its sender's "address:port" and shown in
// the chosen form, and its sender becomes the side's most recent one.
//
// Memory is bounded as in TcpSession: sends wait under kSendLimit bytes per side, the log and
// the receive box are emptied past their limits, and a side remembers kSenderLimit senders.
//
// Threads: Open and Close on one controlling thread (the thread the session lives in); the
// sends, the setters, AppendLog and the read-only queries from any. The engine's workers read
// only what the setters told the session and never wait for the controlling thread.
class UdpSession : public QObject {
    Q_OBJECT
public:
    // The largest payload of one IPv4 datagram: 65,535 less the IP and UDP headers.
    static constexpr qsizetype kDatagramLimit = 65507;
    static constexpr qint64 kSendLimit = TcpSession::kSendLimit;
    static constexpr int kSenderLimit = 64;

    using Delivery = TcpSession::Delivery;
    explicit UdpSession(Delivery delivery = Delivery::Batched, QObject* parent = nullptr);
    // Closes both sides, without log lines.
    ~UdpSession() override;

    // Binds the side's socket on 0.0.0.0 (server: port 1..65535, or 0 for one the system
    // chooses; the client always takes one the system chooses), closing the side's earlier
    // one first. Logs the outcome; with failure given, a failure's line goes there instead.
    bool Open(TcpSide side, int port, QString* failure = nullptr);
    void Close(TcpSide side, bool log = true);
    bool IsOpen(TcpSide side) const;
    // The port the side's socket is bound on; 0 while it is closed.
    int LocalPort(TcpSide side) const;

    void setDataForm(std::optional<DataForm> form);
    void setCharset(const QString& charset);
    void setMilliseconds(bool on);
    void AppendLog(const QString& message);
    // Answers the side's datagrams by themselves from now on (none: no longer).
    void setAnswerer(TcpSide side, UdpAnswerer answerer);

    // One datagram from the side to a dotted IPv4 address. Logs nothing on refusal: the
    // reason (sendRefusal) is the caller's to show.
    UdpSendResult SendTo(TcpSide side, const QString& address, int port, const QByteArray& bytes);
    // From the side to the peer that sent to it last; to, when given, tells "address:port".
    UdpSendResult SendToLastSender(TcpSide side, const QByteArray& bytes, QString* to = nullptr);
    // Bytes of the side's sends the engine still works on.
    qint64 WaitingBytes(TcpSide side) const;
    // The side's senders, the most recent first ("address:port").
    QStringList Senders(TcpSide side) const;

    // The log line of a refused send.
    static QString sendRefusal(UdpSendResult result, qsizetype length);
    // "address:port" split; false for text that is not an address and a port 1..65535.
    static bool splitTarget(const QString& text, QString* address, int* port);

signals:
    // As TcpSession's.
    void logLines(const QStringList& lines, bool clearFirst);
    void received(const QList<TcpReceivedPiece>& pieces);
    // The side's senders changed, the most recent first.
    void sendersChanged(TcpSide side, const QStringList& senders);

private:
    struct Endpoint {
        uintptr_t engine = 0;
        int port = 0;
        QStringList senders; // under m_mutex
        std::shared_ptr<const UdpAnswerer> answerer; // under m_mutex
        qint64 waiting = 0; // under m_sendMutex
    };
    struct SendCopy {
        TcpSide side;
        QByteArray bytes;
        QString target;
    };
    struct Pending {
        TcpOutputBatch output;
        bool senders[2] = {false, false};
        bool posted = false;
    };

    static int onEngineEvent(uintptr_t record, int event, uintptr_t operation, uint32_t bytes, uintptr_t userValue);
    void handleEvent(TcpSide side, int event, uintptr_t operation, uint32_t bytes);
    Endpoint& endpoint(TcpSide side) { return m_endpoints[side == TcpSide::Client ? 0 : 1]; }
    const Endpoint& endpoint(TcpSide side) const { return m_endpoints[side == TcpSide::Client ? 0 : 1]; }
    QString stamped(const QString& message) const;
    void deliverLog(const QString& line);
    void deliverPiece(const TcpReceivedPiece& piece);
    void deliverSenders(TcpSide side);
    void postFlush();
    void flush();

    const Delivery m_delivery;
    mutable std::mutex m_mutex;
    std::optional<DataForm> m_form = DataForm::Hex;
    QString m_charset = QStringLiteral("GB2312");
    bool m_milliseconds = false;
    Pending m_pending;
    // The bytes of each send the engine still works on, by its operation: the engine sends
    // from them. Held across the engine's write, so that the end of a send is never seen
    // before its copy is kept.
    mutable std::mutex m_sendMutex;
    QHash<uintptr_t, SendCopy> m_copies;
    // Last: their workers use everything above until they are gone.
    Endpoint m_endpoints[2];
    // The user values the engine hands back, one per side.
    struct Tag {
        UdpSession* session;
        TcpSide side;
    };
    Tag m_tags[2] = {{this, TcpSide::Client}, {this, TcpSide::Server}};
};

// An answerer that answers by the auto-reply rules, made ready for the charset: the first rule
// that matches a datagram gives the reply and its log line; the rules' notes go to the session's
// log. Null rules: no answerer.
UdpAnswerer ruleAnswerer(std::shared_ptr<const ReplyRules> rules, const QString& charset, UdpSession* session);
