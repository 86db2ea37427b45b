#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The client's end of one TLS connection, on OpenSSL, kept apart from the socket: the bytes
// that arrive are fed in, and what is to go out is handed back. The TCP session runs it on the
// engine's workers as the connection's events come, so no thread ever waits for the network
// on its behalf, and it ends with the connection.
//
// The peer's certificate is checked against the system's trusted certificates and the host
// name (or address) the user typed; a certificate that cannot be verified fails the handshake
// with the reason, unless errors are ignored, when the reason is only told.
//
// Memory: what is fed in is decrypted at once; at most one unfinished record is kept.
//
// Threads: one thread at a time (the TCP session holds the connection's lock around every call).
class TlsClient {
public:
    struct Options {
        QString serverName; // as typed: a host name, or a dotted address
        bool ignoreErrors = false; // "忽略证书错误"
    };

    // What a call brought.
    struct Step {
        QByteArray toPeer; // to be sent to the peer, in order
        QList<QByteArray> plain; // the peer's data, decrypted
        bool handshakeDone = false; // the handshake ended during this call
        QString failure; // not empty: the connection failed, and why
    };

    explicit TlsClient(const Options& options);
    ~TlsClient();
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // Begins the handshake.
    Step start();
    // Bytes that came from the peer.
    Step feed(const QByteArray& bytes);
    // The user's bytes, once the handshake is done: what goes to the peer for them.
    QByteArray write(const QByteArray& plain);
    // The closing alert, to send before the connection closes.
    QByteArray close();
    bool isOpen() const;

    // Log lines about the connection once it is open: protocol and cipher, the certificate's
    // subject, issuer and validity, and what its check came to.
    QStringList description() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
