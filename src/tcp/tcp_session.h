#pragma once

#include "tcp/data_form.h"
#include "tcp/reply_rules.h"
#include "tcp/tcp_client_object.h"
#include "tcp/tcp_event_handler.h"
#include "tcp/tcp_event_view.h"
#include "tcp/tcp_server_object.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TlsClient;

enum class TcpSide { Client, Server };

// One connection as the session knows it. A handle is reused by every later connection on its
// slot, so the serial tells them apart: it is given once per connection and never again.
struct TcpPeer {
    TcpSide side = TcpSide::Client;
    quintptr handle = 0;
    quint64 serial = 0;

    bool isNull() const { return serial == 0; }
    bool operator==(const TcpPeer&) const = default;
};

// Bytes that arrived, written in the form chosen when they came.
struct TcpReceivedPiece {
    TcpSide side = TcpSide::Client;
    QString text;
    QByteArray bytes;
    DataForm form = DataForm::Hex;
    // The box is set to the piece rather than given it at its end: the server shows each
    // arrival alone, and a box past its limit is emptied first.
    bool replace = false;
};

// Log lines and received pieces gathered for the page between two deliveries, bounded as the
// page's boxes are. Its owner's lock guards it.
struct TcpOutputBatch {
    QStringList log;
    qsizetype logLength = 0;
    bool logClearFirst = false; // the page's log is emptied before these lines
    QList<TcpReceivedPiece> pieces;
    qsizetype piecesLength = 0;

    // Once the log is longer than the limit it is emptied before the line is added: lines
    // that alone pass it would be gone before the next one is shown.
    void addLog(const QString& line, qsizetype limit);
    // What the box would be emptied of before this piece is not handed on.
    void addPiece(const TcpReceivedPiece& piece, qsizetype limit);
};

// A client connection over TLS ("TLS" on the page, --tls in lanzhou-cli tcp connect).
struct TcpTlsOptions {
    bool enabled = false;
    bool ignoreErrors = false; // "忽略证书错误": an unverified certificate is reported, not refused
    QString serverName; // the host as typed: its certificate must name it
};

// What a send came to.
enum class TcpSendResult {
    Sent, // the engine has the bytes; event 3 or 4 follows
    NoPeer, // the peer is no longer connected (or there is none): nothing was sent
    Refused, // the engine refused the bytes: the connection is closing
    Full, // the connection already has kSendLimit bytes waiting for the peer
};

// The TCP side of the program as the "TCP调试" page and lanzhou-cli tcp share it: the client
// pool and the server, the texts their events show, and the connections that are live.
//
// The engine's workers call the event handlers while they hold the connection's lock. The
// handlers read only what the session was told through its setters (no widget) and never wait
// for the controlling thread; what an event shows leaves the session as signals. A connection
// is live from its connect event to its close event; operations on a peer that is no longer
// live do nothing, so a handle is never used after its connection ended, nor on the slot's
// next connection.
//
// Threads: Open, Close, StartServer, StopServer, Connect, Disconnect and the sends on one
// controlling thread (the thread the session lives in); the setters and AppendTcpLog from any.
class TcpSession : public QObject {
    Q_OBJECT
public:
    // Sends waiting for one connection's peer before further sends are refused.
    static constexpr qint64 kSendLimit = 4 * 1024 * 1024;
    // A receive box longer than this many characters is emptied before more is added, as the
    // log is beyond kLogLimit: a peer that never stops sending must not fill the memory.
    static constexpr qsizetype kLogLimit = 50000;
    static constexpr qsizetype kReceiveLimit = 1000000;
    static constexpr int kTlsHandshakeMs = 15000;

    // Batched: signals are emitted on the session's thread, a batch at a time, so that a peer
    // that floods cannot flood that thread with work; what a box would lose to its limit
    // anyway is dropped before it gets there. Direct: each signal is emitted at once on the
    // worker, with nothing dropped; a listener must then not wait for the controlling thread.
    enum class Delivery { Batched, Direct };

    explicit TcpSession(Delivery delivery = Delivery::Batched, QObject* parent = nullptr);
    // Closes everything, without events.
    ~TcpSession() override;

    // Makes the client pool and prepares the server with that many connection slots each
    // (none: that side is not made).
    bool Open(int clientSlots, int serverSlots);
    // Destroys the pool and stops the server: no events follow, no peer is live.
    void Close();

    // What the handlers use when data arrives: the form (none: received data is not shown)
    // and the charset of the client's text and of both sides' escaped text.
    void setDataForm(std::optional<DataForm> form);
    void setCharset(const QString& charset);
    // Whether log lines are stamped to the millisecond.
    void setMilliseconds(bool on);
    // How long a TLS handshake may take before its connect fails (kTlsHandshakeMs unless set).
    void setTlsHandshakeLimit(int ms);
    // The rules that answer what the side's peers send (null: none answer). A reply is written
    // by the worker that received the block, under the connection's lock, so it goes out
    // whole between two sends of the controlling thread, never inside one; it is logged.
    void setReplyRules(TcpSide side, std::shared_ptr<const ReplyRules> rules);

    // Appends a time-stamped line to the log; from any thread. Every line about one peer ends
    // with the peer's address in brackets.
    void AppendTcpLog(const QString& message);

    // Client. Connects to a dotted IPv4 address; every attempt has a tag of its own. False,
    // with the attempt's log line, when it cannot start.
    //
    // Over TLS the connection is live only once the handshake is done: its certificate and
    // protocol are logged then; a handshake that fails (a certificate that cannot be verified,
    // unless errors are ignored), or does not end in time (setTlsHandshakeLimit), fails the connect
    // with its reason. The handshake and every decryption run on the engine's workers; a
    // thread of the session's own ends handshakes that take too long.
    bool Connect(const QString& address, int port, const TcpTlsOptions& tls = {});
    // An attempt that did not get as far as Connect, with its log line and a tag of its own.
    void RefuseConnect(const QString& reason);
    void Disconnect(const TcpPeer& peer);

    // Server. Listens on the port, with the log line of the outcome; the port as typed, for
    // that line. With failure given, a failure's line goes there instead of the log.
    bool StartServer(int port, const QString& portText, QString* failure = nullptr);
    // Stops listening and closes every connection of the server: its peers leave without
    // events, and no signal about them that is still on its way is delivered.
    void StopServer(bool log = true);
    bool IsServerRunning() const;

    // Sends the bytes to the peer while it is live. Logs nothing: what a refusal says is the
    // caller's.
    TcpSendResult Send(const TcpPeer& peer, const QByteArray& bytes);
    // The same to the server's most recent peer, chosen and written to in one step: a peer
    // that leaves meanwhile, and one that takes its slot, never get the bytes. to, when given,
    // tells the peer chosen.
    TcpSendResult SendToMostRecentPeer(const QByteArray& bytes, TcpPeer* to = nullptr);

    // Whether any connection is live, and how many bytes its sends still have waiting.
    bool IsLive(const TcpPeer& peer) const;
    qint64 WaitingBytes(const TcpPeer& peer) const;

    // The event handlers (engine workers).
    void ClientEventHandler(const TcpEventInfo& info);
    void ServerEventHandler(const TcpEventInfo& info);

signals:
    // Whole log lines, time stamp included, without line breaks; clearFirst: the log is
    // emptied before they are added (lines it would have lost to its limit are not given).
    void logLines(const QStringList& lines, bool clearFirst);
    void received(const QList<TcpReceivedPiece>& pieces);
    // A connection became live; text: "address:port".
    void peerAdded(const TcpPeer& peer, const QString& text);
    void peerRemoved(const TcpPeer& peer);
    // A client's connect failed (after Connect had started it).
    void connectFailed();

private:
    struct PeerChange {
        enum Kind { Added, Removed, ConnectFailed } kind = Added;
        TcpPeer peer;
        QString text;
    };
    // Pending for the next batch, under m_mutex.
    struct Pending {
        TcpOutputBatch output;
        QList<PeerChange> peers;
        bool posted = false;
    };

    // The event as shown; data and peer, when given, stand for the bytes received and the
    // peer's address (what a TLS connection decrypted, the address it connected to).
    void handleEvent(TcpSide side, const TcpEventInfo& info, const QByteArray* data = nullptr,
                     const QString* peer = nullptr);
    // A client event of a TLS connection: true when it was taken here.
    bool handleTlsEvent(const TcpEventInfo& info);
    struct TlsState;
    void failTls(const std::shared_ptr<TlsState>& state, const TcpEventInfo& info, const QString& reason);
    void writeTls(quintptr handle, const QByteArray& bytes);
    void watchHandshakes();
    void stopWatch();
    TcpSendResult sendLocked(const TcpPeer& peer, const QByteArray& bytes, bool mostRecent);
    // Writes the bytes on the connection (sealed, on a TLS one); its lock held. False when refused.
    bool writeLocked(TcpSide side, quintptr handle, const QByteArray& bytes);
    // On the worker of event 2, its connection's lock held.
    void autoReply(TcpSide side, const TcpEventInfo& info, const QByteArray& data, const QString& address);
    void deliverLog(const QString& line);
    QString stamped(const QString& message) const;
    void deliverPiece(const TcpReceivedPiece& piece);
    void deliverPeer(const PeerChange& change);
    // Under m_mutex: a flush is posted unless one is.
    void postFlush();
    void flush();
    QHash<quintptr, quint64>& liveOf(TcpSide side);
    const QHash<quintptr, quint64>& liveOf(TcpSide side) const;

    const Delivery m_delivery;
    TcpEventView m_clientView {TcpEventView::Side::Client};
    TcpEventView m_serverView {TcpEventView::Side::Server};

    mutable std::mutex m_mutex;
    std::optional<DataForm> m_form = DataForm::Hex;
    QString m_charset = QStringLiteral("GB2312");
    qintptr m_nextConnectionTag = 1;
    bool m_milliseconds = false;
    int m_tlsHandshakeMs = kTlsHandshakeMs;
    std::shared_ptr<const ReplyRules> m_replyRules[2]; // client, server
    QHash<qintptr, QString> m_targets; // "address:port" of each connect under way, by its tag
    QHash<quintptr, QString> m_clientAddresses; // "address:port" of each live connection
    QHash<quintptr, QString> m_serverAddresses;
    quint64 m_nextSerial = 1;
    QHash<quintptr, quint64> m_liveClients; // handle -> serial of its connection
    QHash<quintptr, quint64> m_liveServerPeers;
    QList<TcpPeer> m_serverPeers; // the most recent first
    Pending m_pending;
    QHash<qintptr, TcpTlsOptions> m_tlsTargets; // TLS connects under way, by tag
    QHash<quintptr, std::shared_ptr<TlsState>> m_tls; // TLS connections, by handle

    // Ends handshakes that take too long: a thread of its own, started with the first one.
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_watchStop = false;
    std::thread m_watch;

    // Last: their workers use everything above until they are gone.
    TcpServerObject m_server;
    TcpClientObject m_client;
};

Q_DECLARE_METATYPE(TcpPeer)
