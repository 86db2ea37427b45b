#include "tcp/tcp_session.h"

#include "support/socket_peer.h"
#include "support/test_support.h"
#include "support/tls_peer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using testsupport::Certificate;
using testsupport::TlsServer;

// What a session tells, from its workers. Made before the session, so it outlives them.
class Heard {
public:
    void listen(TcpSession& session)
    {
        QObject::connect(&session, &TcpSession::logLines, [this](const QStringList& lines, bool) {
            std::lock_guard lock(m_mutex);
            m_log += lines;
            m_changed.notify_all();
        });
        QObject::connect(&session, &TcpSession::received, [this](const QList<TcpReceivedPiece>& pieces) {
            std::lock_guard lock(m_mutex);
            for (const TcpReceivedPiece& piece : pieces)
                m_received += piece.bytes;
            m_changed.notify_all();
        });
        QObject::connect(&session, &TcpSession::peerAdded, [this](const TcpPeer& peer, const QString&) {
            std::lock_guard lock(m_mutex);
            m_peer = peer;
            m_changed.notify_all();
        });
        QObject::connect(&session, &TcpSession::connectFailed, [this] {
            std::lock_guard lock(m_mutex);
            m_failed = true;
            m_changed.notify_all();
        });
    }
    // Waits until the connect's outcome is known: the peer, or a null one when it failed.
    TcpPeer outcome()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_failed || !m_peer.isNull(); });
        return m_peer;
    }
    bool waitForReceived(const QByteArray& bytes)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_received.contains(bytes); });
    }
    bool logHas(const QString& text)
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_log.begin(), m_log.end(), [&](const QString& line) { return line.contains(text); });
    }
    QString log()
    {
        std::lock_guard lock(m_mutex);
        return m_log.join(QLatin1Char('\n'));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_log;
    QByteArray m_received;
    TcpPeer m_peer;
    bool m_failed = false;
};

TEST(TlsClient, ASelfSignedCertificateFailsTheConnectUnlessErrorsAreIgnored)
{
    Certificate certificate;
    ASSERT_TRUE(certificate.ok());
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignored" : "checked");
        TlsServer server(certificate);
        ASSERT_NE(server.port(), 0);
        Heard heard;
        TcpSession session(TcpSession::Delivery::Direct);
        heard.listen(session);
        session.setDataForm(DataForm::Text);
        ASSERT_TRUE(session.Open(1, 0));
        TcpTlsOptions tls;
        tls.enabled = true;
        tls.ignoreErrors = ignore;
        tls.serverName = QStringLiteral("localhost");
        ASSERT_TRUE(session.Connect(QStringLiteral("127.0.0.1"), server.port(), tls));
        const TcpPeer peer = heard.outcome();
        const QString address = QStringLiteral(" [127.0.0.1:%1]").arg(server.port());
        if (!ignore) {
            EXPECT_TRUE(peer.isNull());
            EXPECT_TRUE(heard.logHas(QStringLiteral("连接失败: 证书验证失败: self-signed certificate") + address))
                << heard.log().toStdString();
            EXPECT_FALSE(heard.logHas(QStringLiteral("链接成功") + address));
            continue;
        }
        ASSERT_FALSE(peer.isNull()) << heard.log().toStdString();
        // The certificate and the protocol are told before the connection is live.
        for (const QString& line :
             {QStringLiteral("TLS 协议: TLSv1.3"), QStringLiteral("证书主题: CN = localhost"),
              QStringLiteral("证书颁发者: CN = localhost"), QStringLiteral("证书有效期: "),
              QStringLiteral("证书验证失败(已忽略): self-signed certificate"), QStringLiteral("链接成功") + address})
            EXPECT_TRUE(heard.logHas(line)) << line.toStdString() << "\n" << heard.log().toStdString();

        // Data both ways, in the clear at either end.
        ASSERT_EQ(session.Send(peer, "hello over tls\n"), TcpSendResult::Sent);
        server.write("answer from the server\n");
        EXPECT_TRUE(heard.waitForReceived("answer from the server"));
        session.Disconnect(peer);
        // The server writes what it read at the latest when its one client has gone.
        EXPECT_TRUE(server.waitFor(QRegularExpression(QStringLiteral("hello over tls"))));
    }
}

TEST(TlsClient, APeerThatIsNotTlsFailsTheHandshakeWithItsReason)
{
    // A peer that answers the greeting with plain text.
    testsupport::SocketListener listener;
    Heard heard;
    TcpSession session(TcpSession::Delivery::Direct);
    heard.listen(session);
    ASSERT_TRUE(session.Open(1, 0));
    TcpTlsOptions tls;
    tls.enabled = true;
    ASSERT_TRUE(session.Connect(QStringLiteral("127.0.0.1"), listener.port(), tls));
    testsupport::SocketPeer plain = listener.accept();
    ASSERT_TRUE(plain.isOpen());
    plain.send("HTTP/1.1 400 Bad Request\r\n\r\n");
    EXPECT_TRUE(heard.outcome().isNull());
    EXPECT_TRUE(heard.logHas(QStringLiteral("连接失败: TLS 握手失败: "))) << heard.log().toStdString();
    EXPECT_TRUE(plain.waitForClose());
}

TEST(TlsClient, AHandshakeThatNeverEndsFailsAtTheLimit)
{
    testsupport::SocketListener listener; // takes the connection and never answers
    Heard heard;
    TcpSession session(TcpSession::Delivery::Direct);
    heard.listen(session);
    session.setTlsHandshakeLimit(300);
    ASSERT_TRUE(session.Open(1, 0));
    TcpTlsOptions tls;
    tls.enabled = true;
    ASSERT_TRUE(session.Connect(QStringLiteral("127.0.0.1"), listener.port(), tls));
    testsupport::SocketPeer silent = listener.accept();
    EXPECT_TRUE(heard.outcome().isNull());
    EXPECT_TRUE(heard.logHas(QStringLiteral("连接失败: TLS 握手超时"))) << heard.log().toStdString();
    EXPECT_TRUE(silent.waitForClose());
}

} // namespace
