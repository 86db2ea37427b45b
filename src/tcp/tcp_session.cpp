/*
 * Runs a TCP client pool and a server and turns their engine events, which arrive on worker
 * threads, into log lines, received pieces and peer changes that leave as Qt signals, either at
 * once or batched onto the session's thread. Each event passes through handleEvent, which records
 * the peer's address, asks the side's TcpEventView what to show, updates the handle-to-serial live
 * maps before announcing a change, and may answer with the reply rules. Client connections with
 * TLS options go first through handleTlsEvent, which drives a TlsClient and replays the finished
 * handshake and the decrypted data as ordinary events. Sends from the controlling thread take the
 * connection's lock, then m_mutex, and check the serial again, so a write never reaches a slot's
 * later connection. A watcher thread, started by the first TLS Connect, fails handshakes that pass
 * their deadline.
 */
#include "tcp/tcp_session.h"

#include "tcp/engine_entries_p.h"
#include "tcp/tcp_texts.h"
#include "tcp/tls_client.h"

#include <QDateTime>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// Holds a connection's lock: while it is held, no event of the connection runs, so the
// connection cannot end, nor its slot take a new one.
class ConnectionLock {
public:
    // When the engine gives no getCriticalSection entry, or it returns null for the handle, no
    // mutex is held and the guard does nothing.
    explicit ConnectionLock(quintptr handle)
        : m_lock(engineEntries().getCriticalSection ? engineEntries().getCriticalSection(handle) : nullptr)
    {
        if (m_lock)
            pthread_mutex_lock(m_lock);
    }
    ~ConnectionLock()
    {
        if (m_lock)
            pthread_mutex_unlock(m_lock);
    }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    pthread_mutex_t* m_lock;
};

// A client line about a TLS connection, as its events' lines: "{tag} -> Tag:{handle} -> text".
QString tlsLine(qintptr tag, quintptr handle, const QString& text)
{
    return QStringLiteral("%1 -> Tag:%2 -> %3").arg(QString::number(tag), QString::number(handle), text);
}

} // namespace

// A TLS connection of the client. The TLS end is used only under the connection's lock.
struct TcpSession::TlsState {
    // A connection starts in Handshaking and becomes Open only when feed reports the handshake
    // done. Failed is set by failTls and is final: later receives are ignored and its close is
    // swallowed. The value is atomic because the watcher reads it while holding only m_mutex.
    enum Phase { Handshaking, Open, Failed };
    std::unique_ptr<TlsClient> tls;
    qintptr tag = 0;
    QString address; // "address:port"
    std::atomic<int> phase {Handshaking};
    // Set when the TCP connect arrives: the connect time plus m_tlsHandshakeMs. The watcher
    // compares it with steady_clock.
    std::chrono::steady_clock::time_point deadline;
};

TcpSession::TcpSession(Delivery delivery, QObject* parent)
    : QObject(parent)
    , m_delivery(delivery)
{
    // Registered so that TcpPeer can be carried by the signals over queued connections.
    qRegisterMetaType<TcpPeer>();
}

TcpSession::~TcpSession()
{
    // Goes through Close, so the watcher is joined and both sides are ended before the members are
    // destroyed.
    Close();
}

bool TcpSession::Open(int clientSlots, int serverSlots)
{
    // Close comes first, so a second Open starts from nothing. A side with 0 slots short-circuits
    // and counts as success. For example, Open(4, 0) creates only the client pool and returns the
    // result of its Create.
    Close();
    const bool client = clientSlots == 0 || m_client.Create(clientSlots, 1, [this](const TcpEventInfo& info) {
        ClientEventHandler(info);
    });
    const bool server = serverSlots == 0
                        || m_server.Create(
                            serverSlots, 1, [this](const TcpEventInfo& info) { ServerEventHandler(info); }, 0);
    std::lock_guard lock(m_mutex);
    // Tags restart at 1 on every Open. Connect targets from before are dropped.
    m_nextConnectionTag = 1;
    m_targets.clear();
    return client && server;
}

void TcpSession::Close()
{
    // The watcher calls failTls and m_client.Disconnect, so it is joined before the pool it uses
    // is destroyed.
    stopWatch();
    m_client.Destroy();
    StopServer(false);
    std::lock_guard lock(m_mutex);
    m_tls.clear();
    m_tlsTargets.clear();
    m_liveClients.clear();
    m_clientAddresses.clear();
    // Only client peer changes are dropped here. StopServer(false) above has already dropped the
    // server's. Queued log lines and pieces still reach the next flush.
    m_pending.peers.removeIf([](const PeerChange& change) { return change.peer.side == TcpSide::Client; });
}

void TcpSession::setDataForm(std::optional<DataForm> form)
{
    std::lock_guard lock(m_mutex);
    m_form = form;
}

void TcpSession::setCharset(const QString& charset)
{
    std::lock_guard lock(m_mutex);
    m_charset = charset;
}

void TcpSession::setMilliseconds(bool on)
{
    std::lock_guard lock(m_mutex);
    m_milliseconds = on;
}

void TcpSession::setTlsHandshakeLimit(int ms)
{
    std::lock_guard lock(m_mutex);
    m_tlsHandshakeMs = ms;
}

void TcpSession::setReplyRules(TcpSide side, std::shared_ptr<const ReplyRules> rules)
{
    std::lock_guard lock(m_mutex);
    m_replyRules[side == TcpSide::Client ? 0 : 1] = std::move(rules);
}

QString TcpSession::stamped(const QString& message) const
{
    bool milliseconds = false;
    {
        std::lock_guard lock(m_mutex);
        milliseconds = m_milliseconds;
    }
    return tcptext::logLine(message, tcptext::now(), milliseconds);
}

QHash<quintptr, quint64>& TcpSession::liveOf(TcpSide side)
{
    return side == TcpSide::Client ? m_liveClients : m_liveServerPeers;
}

const QHash<quintptr, quint64>& TcpSession::liveOf(TcpSide side) const
{
    return side == TcpSide::Client ? m_liveClients : m_liveServerPeers;
}

// ---- delivery ----

void TcpOutputBatch::addLog(const QString& line, qsizetype limit)
{
    // The length is checked before the line is added. For example, with limit 50000 and logLength
    // 50010, the list is emptied and logClearFirst is set, so the new line starts a fresh log.
    // Each line counts its characters plus 2.
    if (logLength > limit) {
        log.clear();
        logLength = 0;
        logClearFirst = true;
    }
    log.append(line);
    logLength += line.size() + 2;
}

void TcpOutputBatch::addPiece(const TcpReceivedPiece& piece, qsizetype limit)
{
    TcpReceivedPiece kept = piece;
    // A replacing piece makes everything queued before it pointless, since the box is set to it
    // anyway. A batch past the limit is dropped the same way, and the kept piece is marked replace
    // so the page empties its box. For example, with piecesLength 1000001 and limit 1000000, the
    // next piece replaces the box.
    if (kept.replace || piecesLength > limit) {
        pieces.clear();
        piecesLength = 0;
        kept.replace = true;
    }
    piecesLength += kept.text.size();
    pieces.append(kept);
}

void TcpSession::postFlush()
{
    // posted stays true until flush swaps in a fresh Pending, so a burst of deliveries posts a
    // single queued call.
    if (m_pending.posted)
        return;
    m_pending.posted = true;
    // The queued call runs flush on the thread the session lives in, whichever worker delivered.
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

void TcpSession::deliverLog(const QString& line)
{
    // Direct emits on the calling thread without m_mutex held. Nothing is counted against the
    // limits.
    if (m_delivery == Delivery::Direct) {
        emit logLines({line}, false);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_pending.output.addLog(line, kLogLimit);
    postFlush();
}

void TcpSession::deliverPiece(const TcpReceivedPiece& piece)
{
    if (m_delivery == Delivery::Direct) {
        emit received({piece});
        return;
    }
    std::lock_guard lock(m_mutex);
    m_pending.output.addPiece(piece, kReceiveLimit);
    postFlush();
}

void TcpSession::deliverPeer(const PeerChange& change)
{
    if (m_delivery == Delivery::Direct) {
        if (change.kind == PeerChange::Added)
            emit peerAdded(change.peer, change.text);
        else if (change.kind == PeerChange::Removed)
            emit peerRemoved(change.peer);
        else
            emit connectFailed();
        return;
    }
    std::lock_guard lock(m_mutex);
    m_pending.peers.append(change);
    postFlush();
}

void TcpSession::flush()
{
    // The swap takes the whole batch and resets posted under the lock. The signals are then
    // emitted without m_mutex held, so their slots may call the setters, which take it.
    Pending batch;
    {
        std::lock_guard lock(m_mutex);
        std::swap(batch, m_pending);
    }
    // Peer changes go out before the log and the pieces of the same batch.
    for (const PeerChange& change : std::as_const(batch.peers)) {
        if (change.kind == PeerChange::Added)
            emit peerAdded(change.peer, change.text);
        else if (change.kind == PeerChange::Removed)
            emit peerRemoved(change.peer);
        else
            emit connectFailed();
    }
    if (!batch.output.log.isEmpty())
        emit logLines(batch.output.log, batch.output.logClearFirst);
    if (!batch.output.pieces.isEmpty())
        emit received(batch.output.pieces);
}

void TcpSession::AppendTcpLog(const QString& message)
{
    deliverLog(stamped(message));
}

// ---- client ----

bool TcpSession::Connect(const QString& address, int port, const TcpTlsOptions& tls)
{
    // The tag and target are recorded before m_client.Connect. This way they are in place whenever
    // the tag's connect or failure event runs, and handleEvent and handleTlsEvent look them up by
    // tag.
    qintptr tag = 0;
    {
        std::lock_guard lock(m_mutex);
        tag = m_nextConnectionTag++;
        m_targets.insert(tag, QStringLiteral("%1:%2").arg(address).arg(port));
        if (tls.enabled)
            m_tlsTargets.insert(tag, tls);
    }
    if (tls.enabled) {
        std::lock_guard lock(m_watchMutex);
        // One watcher serves every TLS connection. It keeps running until stopWatch.
        if (!m_watch.joinable())
            m_watch = std::thread([this] { watchHandshakes(); });
    }
    // On failure, the target and the TLS options are taken back, so nothing stays under a tag that
    // no event will carry.
    if (m_client.Connect(address, port, tag))
        return true;
    QString target;
    {
        std::lock_guard lock(m_mutex);
        target = m_targets.take(tag);
        m_tlsTargets.remove(tag);
    }
    AppendTcpLog(tcptext::aboutPeer(tcptext::connectRefused(tag, QStringLiteral("没有空闲的连接")), target));
    return false;
}

void TcpSession::RefuseConnect(const QString& reason)
{
    qintptr tag = 0;
    {
        std::lock_guard lock(m_mutex);
        // Uses up a tag, so refused attempts are numbered in the same sequence as real ones.
        tag = m_nextConnectionTag++;
    }
    AppendTcpLog(tcptext::connectRefused(tag, reason));
}

void TcpSession::Disconnect(const TcpPeer& peer)
{
    if (peer.isNull())
        return;
    // The lock keeps the connection from ending, and its slot from being taken, between the
    // check and the close.
    if (!IsLive(peer))
        return;
    ConnectionLock connection(peer.handle);
    // Checked again under the lock: between the first check and the lock, the connection may have
    // closed, or its slot may have been reused under a new serial.
    if (!IsLive(peer))
        return;
    if (peer.side == TcpSide::Client) {
        std::shared_ptr<TlsState> state;
        {
            std::lock_guard lock(m_mutex);
            state = m_tls.value(peer.handle);
        }
        // A TLS connection says it is closing, so the peer can tell the end from a cut.
        if (state && state->phase == TlsState::Open)
            writeTls(peer.handle, state->tls->close());
        m_client.Disconnect(peer.handle);
    } else
        m_server.Disconnect(peer.handle);
}

// ---- server ----

bool TcpSession::StartServer(int port, const QString& portText, QString* failure)
{
    StopServer(false);
    // Port 0 is never tried. It takes the failure path with listenFailureReason(0).
    if (port != 0 && m_server.Start(port, QString())) {
        AppendTcpLog(tcptext::kServerStarted);
        return true;
    }
    const QString line = tcptext::serverStartFailed(portText, tcptext::listenFailureReason(port));
    // When a failure string is given, the line goes there instead of the log, and the caller
    // decides what to do with it.
    if (failure)
        *failure = line;
    else
        AppendTcpLog(line);
    return false;
}

void TcpSession::StopServer(bool log)
{
    // The server is stopped before the maps are cleared.
    m_server.Stop();
    {
        // The handles of the stopped server name nothing any more: its peers go, and so do
        // the changes about them still on their way.
        std::lock_guard lock(m_mutex);
        m_liveServerPeers.clear();
        m_serverPeers.clear();
        m_serverAddresses.clear();
        m_pending.peers.removeIf([](const PeerChange& change) { return change.peer.side == TcpSide::Server; });
    }
    if (log)
        AppendTcpLog(tcptext::kServerStopped);
}

bool TcpSession::IsServerRunning() const
{
    return m_server.IsRunning();
}

// ---- sends ----

bool TcpSession::IsLive(const TcpPeer& peer) const
{
    std::lock_guard lock(m_mutex);
    // The serial must match the one the handle holds now. For example, peer {h, 7} is no longer
    // live once handle h closes and reconnects as serial 9. A handle that is missing yields 0, and
    // null peers are rejected first, so serial 0 never matches.
    return !peer.isNull() && liveOf(peer.side).value(peer.handle) == peer.serial;
}

qint64 TcpSession::WaitingBytes(const TcpPeer& peer) const
{
    // A peer that is not live reports 0 bytes, and its handle is not touched.
    if (!IsLive(peer))
        return 0;
    return peer.side == TcpSide::Client ? m_client.WaitingBytes(peer.handle) : m_server.WaitingBytes(peer.handle);
}

TcpSendResult TcpSession::Send(const TcpPeer& peer, const QByteArray& bytes)
{
    return sendLocked(peer, bytes, false);
}

TcpSendResult TcpSession::SendToMostRecentPeer(const QByteArray& bytes, TcpPeer* to)
{
    // Each NoPeer means the head of m_serverPeers changed or left between choosing it and writing,
    // so the loop picks the new head. The loop ends once the list is empty or a send is Sent, Full
    // or Refused.
    for (;;) {
        TcpPeer top;
        {
            std::lock_guard lock(m_mutex);
            if (m_serverPeers.isEmpty())
                return TcpSendResult::NoPeer;
            top = m_serverPeers.first();
        }
        // With mostRecent set, sendLocked confirms under both locks that this peer is still the
        // head.
        const TcpSendResult result = sendLocked(top, bytes, true);
        // Another peer came first meanwhile, or this one left: ask again.
        if (result != TcpSendResult::NoPeer) {
            if (to)
                *to = top;
            return result;
        }
    }
}

TcpSendResult TcpSession::sendLocked(const TcpPeer& peer, const QByteArray& bytes, bool mostRecent)
{
    // The handle is looked at only while its connection is live: the slot it points to
    // exists as long as the pool or server that made it, which only this thread ends.
    if (!IsLive(peer))
        return TcpSendResult::NoPeer;
    // The connection's lock first, then the session's, as the workers take them: held from
    // the check to the write, no event can end the connection or give its slot to another.
    ConnectionLock connection(peer.handle);
    {
        std::lock_guard lock(m_mutex);
        // A close or a reconnect on the slot between IsLive and the lock shows here as a different
        // serial, or as 0.
        if (liveOf(peer.side).value(peer.handle) != peer.serial)
            return TcpSendResult::NoPeer;
        if (mostRecent && (m_serverPeers.isEmpty() || !(m_serverPeers.first() == peer)))
            return TcpSendResult::NoPeer;
    }
    const bool client = peer.side == TcpSide::Client;
    const qint64 waiting = client ? m_client.WaitingBytes(peer.handle) : m_server.WaitingBytes(peer.handle);
    // For example, with 4194304 bytes already waiting, the send is Full and nothing is written.
    if (waiting >= kSendLimit)
        return TcpSendResult::Full;
    return writeLocked(peer.side, peer.handle, bytes) ? TcpSendResult::Sent : TcpSendResult::Refused;
}

bool TcpSession::writeLocked(TcpSide side, quintptr handle, const QByteArray& bytes)
{
    const bool client = side == TcpSide::Client;
    // Only client connections can be TLS, so a server write never looks in m_tls.
    std::shared_ptr<TlsState> state;
    if (client) {
        std::lock_guard lock(m_mutex);
        state = m_tls.value(handle);
    }
    if (state) {
        // The connection's lock is held: the TLS end is this thread's until the write is made.
        const QByteArray sealed = state->phase == TlsState::Open ? state->tls->write(bytes) : QByteArray();
        if (sealed.isEmpty())
            return bytes.isEmpty();
        return m_client.Write(handle, sealed);
    }
    return client ? m_client.Write(handle, bytes) : m_server.Write(handle, bytes);
}

// ---- event handlers ----

void TcpSession::ClientEventHandler(const TcpEventInfo& info)
{
    // False from the TLS path means a plain connection, or an event of an open TLS connection that
    // it passes on (its close, sent and send-failed events).
    if (!handleTlsEvent(info))
        handleEvent(TcpSide::Client, info);
}

void TcpSession::ServerEventHandler(const TcpEventInfo& info)
{
    handleEvent(TcpSide::Server, info);
}

void TcpSession::handleEvent(TcpSide side, const TcpEventInfo& info, const QByteArray* data, const QString* peer)
{
    const bool client = side == TcpSide::Client;
    TcpEventView::Event e;
    e.event = info.event;
    e.handle = info.handle;
    e.tag = info.tag;
    bool shown = true;
    // A TLS connection passes the decrypted bytes in. Otherwise info.bytes bytes are read from the
    // engine.
    if (info.event == kTcpReceived) {
        if (data)
            e.data = *data;
        else
            e.data = client ? m_client.Read(info.handle, int(info.bytes)) : m_server.Read(info.handle, int(info.bytes));
        std::lock_guard lock(m_mutex);
        // With no form set, the data is still read and still reaches autoReply, but no piece is
        // shown. In that case e.form falls back to Hex.
        shown = m_form.has_value();
        e.form = m_form.value_or(DataForm::Hex);
        e.charset = m_charset;
    } else if (info.event == kTcpConnected) {
        if (peer) {
            e.peer = *peer;
        } else if (client) {
            e.peer = tcptext::peerText(info.socket);
        } else {
            QString address;
            int port = 0;
            m_server.GetClientInfo(info.handle, &address, &port);
            e.peer = QStringLiteral("%1:%2").arg(address).arg(port);
        }
    }
    // The peer's address names it in every line about it: kept from the connect to the close.
    QString address;
    {
        std::lock_guard lock(m_mutex);
        QHash<quintptr, QString>& addresses = client ? m_clientAddresses : m_serverAddresses;
        // Only a client connect or connect-failed event takes the tag's target, so the entry is
        // removed once the attempt's outcome is known.
        const QString target = client && (info.event == kTcpConnected || info.event == kTcpConnectFailed)
                                   ? m_targets.take(info.tag)
                                   : QString();
        if (info.event == kTcpConnected) {
            if (e.peer.isEmpty())
                e.peer = target; // the socket could not tell: the address it was sent to
            addresses.insert(info.handle, e.peer);
            address = e.peer;
        } else if (info.event == kTcpConnectFailed) {
            address = target;
        } else if (info.event == kTcpClosed) {
            // Taken on close, so the map holds only handles that are connected.
            address = addresses.take(info.handle);
        } else {
            address = addresses.value(info.handle);
        }
    }
    // The view decides the log message, whether the peer is added or removed, and what received
    // text to show.
    const TcpEventShown what = (client ? m_clientView : m_serverView).show(e);

    // The live set changes before anyone hears of the change.
    PeerChange change;
    change.peer.side = side;
    change.peer.handle = info.handle;
    bool changed = false;
    if (what.entry == TcpEventShown::Entry::Add) {
        std::lock_guard lock(m_mutex);
        change.kind = PeerChange::Added;
        // Serials start at 1 and only ever grow, so no connection shares one and 0 stays free for
        // the null peer.
        change.peer.serial = m_nextSerial++;
        change.text = what.entryText;
        liveOf(side).insert(info.handle, change.peer.serial);
        // Prepending keeps the newest peer at the front for SendToMostRecentPeer.
        if (!client)
            m_serverPeers.prepend(change.peer);
        changed = true;
    } else if (what.entry == TcpEventShown::Entry::Remove) {
        std::lock_guard lock(m_mutex);
        change.kind = PeerChange::Removed;
        // take gives 0 for a handle that is no longer live, for example after StopServer cleared
        // the maps. Then no Removed is announced.
        change.peer.serial = liveOf(side).take(info.handle);
        if (!client)
            m_serverPeers.removeOne(change.peer);
        changed = change.peer.serial != 0;
    } else if (info.event == kTcpConnectFailed && client) {
        change.kind = PeerChange::ConnectFailed;
        changed = true;
    }

    // The log line goes out before the peer change and the piece of the same event.
    deliverLog(stamped(tcptext::aboutPeer(what.logMessage, address)));
    if (changed)
        deliverPeer(change);
    if (shown && what.received != TcpEventShown::Received::None) {
        TcpReceivedPiece piece;
        piece.side = side;
        piece.text = what.receivedText;
        piece.bytes = e.data;
        piece.form = e.form;
        piece.replace = what.received == TcpEventShown::Received::Replace;
        deliverPiece(piece);
    }
    // Runs for every receive, whether or not it was shown.
    if (info.event == kTcpReceived)
        autoReply(side, info, e.data, address);
}

void TcpSession::autoReply(TcpSide side, const TcpEventInfo& info, const QByteArray& data, const QString& address)
{
    const bool client = side == TcpSide::Client;
    std::shared_ptr<const ReplyRules> rules;
    QString charset;
    {
        std::lock_guard lock(m_mutex);
        // The rules and the charset are copied under the lock. A concurrent setReplyRules
        // therefore cannot free the rules while they answer.
        rules = m_replyRules[client ? 0 : 1];
        charset = m_charset;
    }
    if (!rules)
        return;
    const ReplyAnswer answer = rules->answer(data);
    // The client's lines name the connection as its other lines do.
    const auto log = [&](const QString& message) {
        const QString line = client ? QStringLiteral("%1 -> Tag:%2 -> %3")
                                          .arg(QString::number(info.tag), QString::number(info.handle), message)
                                    : message;
        deliverLog(stamped(tcptext::aboutPeer(line, address)));
    };
    for (const QString& note : answer.notes)
        log(note);
    // Rule numbers start at 1, and 0 means no rule matched. The notes above are logged even then.
    if (answer.rule == 0 || answer.bytes.isEmpty())
        return;
    // The worker holds the connection's lock (re-entrant): the write cannot fall between the
    // check and the write of a send of the controlling thread.
    const qint64 waiting = client ? m_client.WaitingBytes(info.handle) : m_server.WaitingBytes(info.handle);
    // The same limit as the user's sends. Here the reply is logged as not sent instead of being
    // returned as Full.
    if (waiting >= kSendLimit) {
        log(replyrules::notSent(answer.rule));
        return;
    }
    // For example, answer.rule 2 selects rules()[1].
    const ReplyRule& rule = rules->rules()[answer.rule - 1];
    log(replyrules::answered(answer.rule, answer.bytes, rule.replyForm, charset));
    // On a TLS connection the reply is sealed as the user's sends are.
    if (!writeLocked(side, info.handle, answer.bytes))
        log(tcptext::sendRefused());
}

// ---- TLS (client) ----

void TcpSession::writeTls(quintptr handle, const QByteArray& bytes)
{
    // Steps that produce no bytes for the peer write nothing.
    if (!bytes.isEmpty())
        m_client.Write(handle, bytes);
}

void TcpSession::failTls(const std::shared_ptr<TlsState>& state, const TcpEventInfo& info, const QString& reason)
{
    // Marked first, so any later receive is ignored, the close returns true and is not shown, and
    // the watcher skips the connection.
    state->phase = TlsState::Failed;
    // The line is built from the client's connect-failed text, so it reads like a plain failed
    // connect with the reason added.
    deliverLog(stamped(tcptext::aboutPeer(tcptext::clientEvent(kTcpConnectFailed, info.handle, state->tag)
                                              + QStringLiteral(": ") + reason,
                                          state->address)));
    PeerChange change;
    change.kind = PeerChange::ConnectFailed;
    change.peer.side = TcpSide::Client;
    change.peer.handle = info.handle;
    // The change carries serial 0: the connection never became live, so there is nothing to
    // remove.
    deliverPeer(change);
    // Its close is not shown: for the user the connection never was.
    if (info.event != kTcpClosed)
        m_client.Disconnect(info.handle);
}

bool TcpSession::handleTlsEvent(const TcpEventInfo& info)
{
    if (info.event == kTcpConnected) {
        TcpTlsOptions options;
        QString target;
        int limitMs = 0;
        {
            std::lock_guard lock(m_mutex);
            // No TLS options under the tag means a plain connection, which handleEvent takes.
            const auto it = m_tlsTargets.constFind(info.tag);
            if (it == m_tlsTargets.constEnd())
                return false;
            options = it.value();
            m_tlsTargets.erase(it);
            // The target is taken here, so handleEvent never sees it. The address is passed
            // through state->address instead.
            target = m_targets.take(info.tag);
            limitMs = m_tlsHandshakeMs;
        }
        auto state = std::make_shared<TlsState>();
        state->tls = std::make_unique<TlsClient>(TlsClient::Options {options.serverName, options.ignoreErrors});
        state->tag = info.tag;
        state->address = tcptext::peerText(info.socket);
        if (state->address.isEmpty())
            state->address = target;
        // For example, with the default 15000 ms limit, the handshake must finish within 15 s of
        // the TCP connect.
        state->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        {
            std::lock_guard lock(m_mutex);
            // Stored before the handshake starts, because later events on this handle find the
            // state in m_tls.
            m_tls.insert(info.handle, state);
        }
        deliverLog(stamped(tcptext::aboutPeer(tlsLine(info.tag, info.handle, QStringLiteral("TCP 已连接，TLS 握手中")),
                                              state->address)));
        const TlsClient::Step step = state->tls->start();
        writeTls(info.handle, step.toPeer);
        if (!step.failure.isEmpty())
            failTls(state, info, step.failure);
        // True hides the TCP connect. The peer becomes live only when the handshake is done,
        // through the connected event replayed below.
        return true;
    }
    std::shared_ptr<TlsState> state;
    {
        std::lock_guard lock(m_mutex);
        if (info.event == kTcpConnectFailed)
            m_tlsTargets.remove(info.tag);
        state = m_tls.value(info.handle);
        if (state && info.event == kTcpClosed)
            m_tls.remove(info.handle);
    }
    if (!state)
        return false;
    switch (info.event) {
    case kTcpReceived: {
        // Nothing is read after a failure. The connection is being closed.
        if (state->phase == TlsState::Failed)
            return true;
        const TlsClient::Step step = state->tls->feed(m_client.Read(info.handle, int(info.bytes)));
        writeTls(info.handle, step.toPeer);
        if (state->phase == TlsState::Handshaking) {
            if (!step.failure.isEmpty()) {
                failTls(state, info, step.failure);
                return true;
            }
            if (!step.handshakeDone)
                return true;
            // Open before the connected event is replayed, so writes made from it, such as
            // replies, are sealed.
            state->phase = TlsState::Open;
            for (const QString& line : state->tls->description())
                deliverLog(stamped(tcptext::aboutPeer(tlsLine(state->tag, info.handle, line), state->address)));
            TcpEventInfo connected = info;
            connected.event = kTcpConnected;
            connected.bytes = 0;
            // Goes to handleEvent directly, so the view adds the peer and it gets its serial. The
            // log names the address kept in the state.
            handleEvent(TcpSide::Client, connected, nullptr, &state->address);
        }
        // Each decrypted block becomes its own receive event of its size, with its own auto reply.
        for (const QByteArray& plain : step.plain) {
            TcpEventInfo received = info;
            received.bytes = quint32(plain.size());
            handleEvent(TcpSide::Client, received, &plain);
        }
        if (!step.failure.isEmpty()) {
            // The connection is live: it ends as any other, with its close.
            deliverLog(stamped(tcptext::aboutPeer(tlsLine(state->tag, info.handle, step.failure), state->address)));
            // The later close finds the phase Open, returns false and is shown as the peer's
            // removal.
            m_client.Disconnect(info.handle);
        }
        return true;
    }
    case kTcpClosed:
        // The connection has already ended, so failTls does not disconnect it. The phase is now
        // Failed and the close stays hidden.
        if (state->phase == TlsState::Handshaking)
            failTls(state, info, QStringLiteral("TLS 握手时连接被关闭"));
        return state->phase != TlsState::Open;
    case kTcpSent:
    case kTcpSendFailed:
        // The handshake's own sends are not the user's.
        return state->phase != TlsState::Open;
    default:
        return false;
    }
}

void TcpSession::watchHandshakes()
{
    std::unique_lock watch(m_watchMutex);
    while (!m_watchStop) {
        // Wakes every 250 ms or when stopWatch notifies. A handshake can therefore fail up to
        // about 250 ms after its deadline.
        m_watchWake.wait_for(watch, std::chrono::milliseconds(250));
        if (m_watchStop)
            break;
        // m_watchMutex is released during the scan so stopWatch can set the flag while this thread
        // works.
        watch.unlock();
        QList<QPair<quintptr, std::shared_ptr<TlsState>>> late;
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(m_mutex);
            // Only candidates are collected under m_mutex. failTls delivers a log line, which
            // takes m_mutex again.
            for (auto it = m_tls.cbegin(); it != m_tls.cend(); ++it) {
                if (it.value()->phase == TlsState::Handshaking && it.value()->deadline <= now)
                    late.append({it.key(), it.value()});
            }
        }
        for (const auto& [handle, state] : std::as_const(late)) {
            // Under the connection's lock, as its events: the handshake may have ended meanwhile.
            ConnectionLock connection(handle);
            {
                std::lock_guard lock(m_mutex);
                // A different state, or none, means the connection closed or its slot now holds
                // another TLS connection.
                if (m_tls.value(handle) != state)
                    continue;
            }
            if (state->phase != TlsState::Handshaking)
                continue;
            TcpEventInfo info;
            // Reported as a receive rather than a close, so failTls disconnects the connection.
            info.event = kTcpReceived;
            info.handle = handle;
            info.tag = state->tag;
            failTls(state, info, QStringLiteral("TLS 握手超时"));
        }
        watch.lock();
    }
}

void TcpSession::stopWatch()
{
    {
        std::lock_guard lock(m_watchMutex);
        // Without a watcher there is nothing to stop.
        if (!m_watch.joinable())
            return;
        // Set under m_watchMutex, so the watcher sees it when it wakes or when it takes the lock
        // back after a scan.
        m_watchStop = true;
    }
    m_watchWake.notify_all();
    m_watch.join();
    std::lock_guard lock(m_watchMutex);
    // Reset, together with m_watchStop, so a later TLS Connect can start a fresh watcher.
    m_watch = std::thread();
    m_watchStop = false;
}
