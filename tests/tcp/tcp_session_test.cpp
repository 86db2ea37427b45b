#include "tcp/tcp_session.h"
#include "tcp/tcp_texts.h"

#include "support/socket_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using testsupport::RefusingPort;
using testsupport::SocketListener;
using testsupport::SocketPeer;

// What a session tells, kept as it comes from the workers. Made before the session, so that
// it outlives the session's workers.
class Heard {
public:
    explicit Heard(bool keepLog = true)
        : m_keepLog(keepLog)
    {
    }

    void listen(TcpSession& session)
    {
        const bool keepLog = m_keepLog;
        QObject::connect(&session, &TcpSession::logLines, [this, keepLog](const QStringList& lines, bool) {
            static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d -> "));
            if (!keepLog)
                return;
            std::lock_guard lock(m_mutex);
            for (QString line : lines)
                m_log.append(line.remove(stamp));
            m_changed.notify_all();
        });
        QObject::connect(&session, &TcpSession::peerAdded, [this](const TcpPeer& peer, const QString& text) {
            std::lock_guard lock(m_mutex);
            m_added.append({peer, text});
            m_changed.notify_all();
        });
        QObject::connect(&session, &TcpSession::peerRemoved, [this](const TcpPeer& peer) {
            std::lock_guard lock(m_mutex);
            m_removed.append(peer);
            m_changed.notify_all();
        });
    }

    QStringList log() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    bool waitForLog(qsizetype count) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_log.size() >= count; });
    }
    // The peer that came as the count-th (from 1), once it has; a null peer if it does not.
    TcpPeer added(qsizetype count) const
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_added.size() >= count; }))
            return TcpPeer();
        return m_added[count - 1].first;
    }
    // The serial of the last peer that came from "address:port"; 0 for none.
    quint64 serialOf(const QString& text) const
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = m_added.size() - 1; i >= 0; --i) {
            if (m_added[i].second == text)
                return m_added[i].first.serial;
        }
        return 0;
    }
    bool waitForRemoved(qsizetype count) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_removed.size() >= count; });
    }

private:
    bool m_keepLog;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QStringList m_log;
    QList<std::pair<TcpPeer, QString>> m_added;
    QList<TcpPeer> m_removed;
};

// The server's single slot serves one peer after the other: each takes the handle of the one
// before, and the session still tells them apart.
TEST(TcpSession, APeerThatLeftIsNotTheOneThatTookItsSlot)
{
    Heard heard;
    TcpSession session(TcpSession::Delivery::Direct);
    heard.listen(session);
    ASSERT_TRUE(session.Open(0, 1));
    const int port = testsupport::startOnFreePort([&](int p) { return session.StartServer(p, QString::number(p)); });
    ASSERT_NE(port, 0);

    SocketPeer first;
    ASSERT_TRUE(first.connectTo(port));
    const TcpPeer left = heard.added(1);
    first.close();
    ASSERT_TRUE(heard.waitForRemoved(1));
    EXPECT_FALSE(session.IsLive(left));
    SocketPeer second;
    ASSERT_TRUE(second.connectTo(port));
    const TcpPeer newcomer = heard.added(2);
    ASSERT_EQ(newcomer.handle, left.handle);
    EXPECT_NE(newcomer.serial, left.serial);

    EXPECT_EQ(session.Send(left, "x"), TcpSendResult::NoPeer);
    session.Disconnect(left);
    EXPECT_EQ(session.Send(newcomer, "y"), TcpSendResult::Sent);
    EXPECT_EQ(second.receive(1), "y"); // the first thing it gets: "x" never came
    EXPECT_TRUE(session.IsLive(newcomer));
}

// A line for "the most recent peer" goes to the peer chosen for it, whatever comes and goes
// meanwhile: here peers leave all the time and each newcomer takes the slot (and handle) of
// the one that left, and every line a peer gets was written for that very peer.
TEST(TcpSession, TheMostRecentPeerIsChosenAndWrittenToInOneStep)
{
    Heard heard(false);
    TcpSession session(TcpSession::Delivery::Direct);
    heard.listen(session);
    ASSERT_TRUE(session.Open(0, 1));
    const int port = testsupport::startOnFreePort([&](int p) { return session.StartServer(p, QString::number(p)); });
    ASSERT_NE(port, 0);

    constexpr int kPeers = 200;
    constexpr int kRecord = 8; // a line: its number, in decimal digits
    std::atomic<bool> churning {true};
    QList<std::pair<QString, QByteArray>> got; // "address:port" of a peer, and what it read
    std::thread churn([&] {
        const auto keep = [&](SocketPeer& peer) {
            // A peer leaves only once lines have come to it.
            pollfd ready {peer.fd(), POLLIN, 0};
            ::poll(&ready, 1, 10000);
            QByteArray bytes;
            char buffer[65536];
            for (ssize_t n; (n = ::recv(peer.fd(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                bytes.append(buffer, n);
            got.append({QStringLiteral("127.0.0.1:%1").arg(peer.localPort()), bytes});
        };
        SocketPeer current;
        current.connectTo(port);
        heard.added(1);
        for (int i = 2; i <= kPeers; ++i) {
            // The next peer waits in the backlog until the current one leaves its slot.
            SocketPeer next;
            next.connectTo(port);
            keep(current);
            current.close();
            if (heard.added(i).isNull())
                break;
            current = std::move(next);
        }
        keep(current);
        churning = false;
    });
    QList<quint64> writtenFor; // the serial of the peer each line was written to
    while (churning) {
        TcpPeer to;
        const QByteArray line = QByteArray::number(writtenFor.size()).rightJustified(kRecord, '0');
        if (session.SendToMostRecentPeer(line, &to) == TcpSendResult::Sent)
            writtenFor.append(to.serial);
    }
    churn.join();

    qsizetype checked = 0;
    for (const auto& [peer, bytes] : std::as_const(got)) {
        const quint64 serial = heard.serialOf(peer);
        ASSERT_NE(serial, 0u) << peer.toStdString();
        for (qsizetype at = 0; at + kRecord <= bytes.size(); at += kRecord, ++checked) {
            const qsizetype line = bytes.mid(at, kRecord).toLongLong();
            ASSERT_LT(line, writtenFor.size());
            ASSERT_EQ(writtenFor[line], serial) << "line " << line << " reached " << peer.toStdString();
        }
    }
    EXPECT_GE(checked, kPeers);
}

// A peer that reads nothing: sends wait for it up to the limit and no further, and when it
// goes away each send that waited fails once.
TEST(TcpSession, SendsWaitingForAPeerThatReadsNothingAreBounded)
{
    Heard heard;
    TcpSession session(TcpSession::Delivery::Direct);
    heard.listen(session);
    ASSERT_TRUE(session.Open(1, 0));
    SocketListener listener;
    ASSERT_TRUE(session.Connect(QStringLiteral("127.0.0.1"), listener.port()));
    SocketPeer peer = listener.accept();
    const TcpPeer connection = heard.added(1);
    ASSERT_FALSE(connection.isNull());

    const QByteArray piece(64 * 1024, 'x');
    int taken = 0;
    TcpSendResult result = TcpSendResult::Sent;
    for (qint64 total = 0; total < 256 * 1024 * 1024; total += piece.size()) {
        result = session.Send(connection, piece);
        if (result != TcpSendResult::Sent)
            break;
        ++taken;
    }
    ASSERT_EQ(result, TcpSendResult::Full);
    EXPECT_GE(session.WaitingBytes(connection), TcpSession::kSendLimit);
    EXPECT_LT(session.WaitingBytes(connection), TcpSession::kSendLimit + piece.size());

    peer.reset();
    ASSERT_TRUE(heard.waitForRemoved(1));
    const QStringList log = heard.log();
    const qsizetype failed = log.filter(QStringLiteral("-> 发送失败")).size();
    EXPECT_GT(failed, 0);
    EXPECT_EQ(log.filter(QStringLiteral("-> 发送成功")).size() + failed, taken);
    // Every line about the connection names it by the same handle and tag.
    const QString prefix = QStringLiteral("1 -> Tag:%1 -> ").arg(connection.handle);
    for (const QString& line : log)
        EXPECT_TRUE(line.startsWith(prefix)) << line.toStdString();
}

TEST(TcpSession, EveryConnectAttemptHasATagOfItsOwn)
{
    Heard heard;
    TcpSession session(TcpSession::Delivery::Direct);
    heard.listen(session);
    ASSERT_TRUE(session.Open(4, 0));
    const RefusingPort refusing;
    ASSERT_TRUE(session.Connect(QStringLiteral("127.0.0.1"), refusing.port()));
    ASSERT_TRUE(heard.waitForLog(1));
    session.RefuseConnect(QStringLiteral("无法解析地址 x"));
    SocketListener listener;
    ASSERT_TRUE(session.Connect(QStringLiteral("127.0.0.1"), listener.port()));
    const TcpPeer connected = heard.added(1);
    const QStringList log = heard.log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("1 -> Tag:"))) << log[0].toStdString();
    // Lines about a connection name its peer's address, also that of a connect that failed.
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("-> 连接失败 [127.0.0.1:%1]").arg(refusing.port())))
        << log[0].toStdString();
    EXPECT_EQ(log[1], tcptext::connectRefused(2, QStringLiteral("无法解析地址 x")));
    EXPECT_EQ(log[2],
              QStringLiteral("3 -> Tag:%1 -> 链接成功 [127.0.0.1:%2]").arg(connected.handle).arg(listener.port()));
}

} // namespace
