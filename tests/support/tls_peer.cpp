/*
 * Uses the openssl program twice: once to write a self-signed key and certificate into the
 * Certificate's temporary folder, and once as s_server with them. TlsServer takes its port from
 * the server's own ACCEPT line. waitFor adds everything the server prints to m_output, so each
 * pattern is matched against all the output so far.
 */
#include "support/tls_peer.h"

#include <QDeadlineTimer>

namespace testsupport {

Certificate::Certificate(const QString& names)
{
    QProcess make;
    make.start(QStringLiteral("openssl"),
               {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key(), "-out", cert(), "-days", "1",
                "-subj", "/CN=localhost", "-addext", QStringLiteral("subjectAltName=") + names});
    // Ok only on a normal exit with code 0 within a minute.
    m_ok = make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
}

TlsServer::TlsServer(const Certificate& certificate)
{
    // Merged, so the ACCEPT line and the client's data both reach m_output; port 0 lets the system
    // choose.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("openssl"), {"s_server", "-4", "-accept", "127.0.0.1:0", "-cert", certificate.cert(),
                                                "-key", certificate.key(), "-naccept", "1"});
    static const QRegularExpression accept(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    if (waitFor(accept))
        m_port = accept.match(m_output).captured(1).toInt();
}

TlsServer::~TlsServer()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool TlsServer::waitFor(const QRegularExpression& pattern, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_output += QString::fromUtf8(m_process.readAll());
        if (pattern.match(m_output).hasMatch())
            return true;
        if (m_process.state() == QProcess::NotRunning) {
            // Once the server has ended, nothing more can arrive, so one last read decides.
            m_output += QString::fromUtf8(m_process.readAll());
            return pattern.match(m_output).hasMatch();
        }
        if (deadline.hasExpired())
            return false;
        // Waits for the time left, but at least 1 ms.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void TlsServer::write(const QByteArray& bytes)
{
    m_process.write(bytes);
    m_process.waitForBytesWritten();
}

} // namespace testsupport
