#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A self-signed certificate made by the openssl program for this run, for the names given
// (subjectAltName entries such as "DNS:localhost"); its subject is CN=localhost.
class Certificate {
public:
    explicit Certificate(const QString& names = QStringLiteral("DNS:localhost"));
    bool ok() const { return m_ok; }
    QString cert() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString key() const { return m_dir.filePath(QStringLiteral("key.pem")); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// openssl s_server on 127.0.0.1 with the certificate, for one client: what it reads from the
// client is on its output, what it is given on its input goes to the client.
class TlsServer {
public:
    explicit TlsServer(const Certificate& certificate);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // The port it accepts on; 0 when it did not start.
    int port() const { return m_port; }
    // Waits until its output so far matches; false when it does not in time.
    bool waitFor(const QRegularExpression& pattern, int timeoutMs = 10000);
    void write(const QByteArray& bytes);

private:
    QProcess m_process;
    QString m_output;
    int m_port = 0;
};

} // namespace testsupport
