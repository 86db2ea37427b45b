/*
 * Tests a TCP session's TLS client side against two servers: the openssl program behind TlsServer,
 * and an OpenSSL server run on a thread of this process. A shared Heard object gathers the
 * session's log lines, received bytes and connect outcome from its worker threads under one mutex,
 * and the test thread waits on its condition variable. Each test opens the session, connects with
 * TLS options, waits for the outcome, then checks log lines, data in both directions and how the
 * peer is closed. Failure cases use a plain socket listener that either answers with non-TLS text
 * or stays silent.
 */
#include "tcp/tcp_session.h"

#include "support/socket_peer.h"
#include "support/test_support.h"
#include "support/tls_peer.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using testsupport::Certificate;
using testsupport::TlsServer;

// What a session tells, from its workers. Made before the session, so it outlives them.
class Heard {
public:
    void listen(TcpSession& session)
    {
        // Every handler takes the mutex and notifies, so each waiter below sees the change and its
        // predicate is checked again.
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
        // Only the last added peer is kept; each test here makes at most one connection per
        // session.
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
        // If the wait times out, the peer is still null, so a hung connect reads the same as a
        // failed one and the test's null check decides.
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_failed || !m_peer.isNull(); });
        return m_peer;
    }
    bool waitForReceived(const QByteArray& bytes)
    {
        std::unique_lock lock(m_mutex);
        // Matches anywhere in everything received so far, since the bytes may arrive split over
        // several pieces.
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

// Against the openssl program. It is started by QProcess, whose child ThreadSanitizer cannot
// follow: the in-process server below covers the same path under it.
TEST(TlsClientOpensslPeer, ASelfSignedCertificateFailsTheConnectUnlessErrorsAreIgnored)
{
    Certificate certificate;
    ASSERT_TRUE(certificate.ok());
    // A fresh server, Heard and session for each pass, so the checked pass's failed connect leaves
    // nothing behind for the ignored pass.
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
        // With errors checked, the self-signed certificate must end the connect: a failure line
        // with the verification reason and address, and no success line.
        if (!ignore) {
            EXPECT_TRUE(peer.isNull());
            EXPECT_TRUE(heard.logHas(QStringLiteral("连接失败: 证书验证失败: self-signed certificate") + address))
                << heard.log().toStdString();
            EXPECT_FALSE(heard.logHas(QStringLiteral("链接成功") + address));
            continue;
        }
        // From here errors are ignored, so the connect has to succeed and log the verification
        // failure as ignored rather than fatal.
        ASSERT_FALSE(peer.isNull()) << heard.log().toStdString();
        // The certificate and the protocol are told before the connection is live.
        for (const QString& line :
             {QStringLiteral("TLS 协议: TLSv1.3"), QStringLiteral("证书主题: CN = localhost"),
              QStringLiteral("证书颁发者: CN = localhost"), QStringLiteral("证书有效期: "),
              QStringLiteral("证书验证失败(已忽略): self-signed certificate"), QStringLiteral("链接成功") + address})
            EXPECT_TRUE(heard.logHas(line)) << line.toStdString() << "\n" << heard.log().toStdString();

        // Data both ways, in the clear at either end.
        ASSERT_EQ(session.Send(peer, "hello over tls\n"), TcpSendResult::Sent);
        // The server's bytes must come back decrypted; they are matched without the newline.
        server.write("answer from the server\n");
        EXPECT_TRUE(heard.waitForReceived("answer from the server"));
        // Disconnecting lets the server's one client go, which is what lets the next wait see what
        // the server read.
        session.Disconnect(peer);
        // The server writes what it read at the latest when its one client has gone.
        EXPECT_TRUE(server.waitFor(QRegularExpression(QStringLiteral("hello over tls"))));
    }
}

// A TLS server in this process on the OpenSSL API, with a self-signed certificate made here:
// it reads one line, answers it, and waits for the client to close.
class InProcessTlsServer {
public:
    // Builds a self-signed certificate: a 2048-bit RSA key, serial 1, valid from now for 3600
    // seconds, with subject CN in-process reused as issuer, signed with SHA-256.
    InProcessTlsServer()
    {
        EVP_PKEY* key = EVP_RSA_gen(2048);
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("in-process"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        // The context takes its own references to the certificate and key, so the local ones are
        // freed right after.
        m_context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_context, cert);
        SSL_CTX_use_PrivateKey(m_context, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        // Binds the loopback address with port 0 so the system picks a free port, then reads it
        // back with getsockname.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts last, once the listener and context it uses are ready.
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting down the listener wakes an accept that is still waiting, so the join cannot block
    // when no client ever came.
    ~InProcessTlsServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        SSL_CTX_free(m_context);
    }
    int port() const { return m_port; }
    // What the server read, once it has answered (empty if it did not get as far).
    QByteArray read()
    {
        // Joining is what makes m_read, written on the server thread, visible here; it also means
        // this blocks until the client has closed.
        m_thread.join();
        // A do-nothing thread takes the joined one's place so the destructor's join stays valid.
        m_thread = std::thread([] {});
        return m_read;
    }

private:
    void serve()
    {
        const int fd = ::accept(m_listener, nullptr, nullptr);
        // Fails after the listener is shut down with no client, and the thread just ends.
        if (fd < 0)
            return;
        SSL* ssl = SSL_new(m_context);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            char buffer[256];
            QByteArray got;
            int n = 0;
            // Reads until a newline has arrived or the read fails; a line split across records is
            // joined in got.
            while (!got.contains('\n') && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                got.append(buffer, n);
            SSL_write(ssl, "answer\n", 7);
            // Set only after the answer is written, so read() returns empty unless the server got
            // that far.
            m_read = got;
            // Drains until the client closes or the connection fails, keeping the server alive
            // until Disconnect.
            while (SSL_read(ssl, buffer, sizeof buffer) > 0) { }
        }
        SSL_free(ssl);
        ::close(fd);
    }

    SSL_CTX* m_context = nullptr;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    QByteArray m_read;
};

TEST(TlsClient, DataTravelsBothWaysOverAnIgnoredSelfSignedCertificate)
{
    InProcessTlsServer server;
    Heard heard;
    TcpSession session(TcpSession::Delivery::Direct);
    heard.listen(session);
    ASSERT_TRUE(session.Open(1, 0));
    TcpTlsOptions tls;
    tls.enabled = true;
    tls.ignoreErrors = true;
    // The server name is the literal address here, unlike the openssl case, and the check passes
    // only because errors are ignored.
    tls.serverName = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(session.Connect(QStringLiteral("127.0.0.1"), server.port(), tls));
    const TcpPeer peer = heard.outcome();
    ASSERT_FALSE(peer.isNull()) << heard.log().toStdString();
    EXPECT_TRUE(heard.logHas(QStringLiteral("证书主题: CN = in-process")));
    ASSERT_EQ(session.Send(peer, "question\n"), TcpSendResult::Sent);
    EXPECT_TRUE(heard.waitForReceived("answer\n"));
    session.Disconnect(peer);
    // Disconnect must come first: read() joins the server thread, which ends only once the client
    // has gone.
    EXPECT_EQ(server.read(), QByteArray("question\n"));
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
    // Accepting only after Connect returns shows the connect runs in the background without
    // blocking the caller.
    testsupport::SocketPeer plain = listener.accept();
    ASSERT_TRUE(plain.isOpen());
    // Sent as the reply to the client's greeting, so the handshake gets bytes that are not a TLS
    // record.
    plain.send("HTTP/1.1 400 Bad Request\r\n\r\n");
    EXPECT_TRUE(heard.outcome().isNull());
    EXPECT_TRUE(heard.logHas(QStringLiteral("连接失败: TLS 握手失败: "))) << heard.log().toStdString();
    // After a failed handshake the session has to close its socket, not leave the peer open.
    EXPECT_TRUE(plain.waitForClose());
}

TEST(TlsClient, AHandshakeThatNeverEndsFailsAtTheLimit)
{
    testsupport::SocketListener listener; // takes the connection and never answers
    Heard heard;
    TcpSession session(TcpSession::Delivery::Direct);
    heard.listen(session);
    // Set ahead of Open and Connect so the connect started below runs with the short limit.
    session.setTlsHandshakeLimit(300);
    ASSERT_TRUE(session.Open(1, 0));
    TcpTlsOptions tls;
    tls.enabled = true;
    ASSERT_TRUE(session.Connect(QStringLiteral("127.0.0.1"), listener.port(), tls));
    testsupport::SocketPeer silent = listener.accept();
    EXPECT_TRUE(heard.outcome().isNull());
    EXPECT_TRUE(heard.logHas(QStringLiteral("连接失败: TLS 握手超时"))) << heard.log().toStdString();
    // The session must drop the silent connection when the limit passes, not only report the
    // failure.
    EXPECT_TRUE(silent.waitForClose());
}

} // namespace
