/*
 * Runs the client side of a TLS session through OpenSSL with two memory BIOs in place of a socket.
 * feed writes the peer's bytes into the input BIO, and advance drives the handshake and then reads
 * every complete decrypted record. drain collects what OpenSSL queued in the output BIO, for the
 * caller to send. start must come first. write and close do nothing until the handshake has set
 * open, and once failed is set, every call returns nothing new. All instances share one SSL_CTX.
 */
#include "tcp/tls_client.h"

#include <QDateTime>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <ctime>

namespace {

// One context for every connection: the system's trusted certificates are read once.
SSL_CTX* sharedContext()
{
    // The lambda runs once, on first use. If SSL_CTX_new fails, the context stays null for the
    // whole process, and each later TlsClient is built without an ssl object.
    static SSL_CTX* const context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        if (made) {
            SSL_CTX_set_default_verify_paths(made);
            // A peer that offers only versions below TLS 1.2 fails the handshake.
            SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
        }
        return made;
    }();
    return context;
}

QString errorText()
{
    // Takes the newest error in this thread's queue and clears the rest. An empty queue means the
    // connection ended without OpenSSL recording an error.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("连接被关闭");
    const char* reason = ERR_reason_error_string(code);
    return reason ? QString::fromUtf8(reason) : QStringLiteral("错误 %1").arg(code);
}

QString nameText(X509_NAME* name)
{
    BIO* out = BIO_new(BIO_s_mem());
    if (!out)
        return QString();
    // The flags print the name on one line, and clearing ESC_MSB leaves UTF-8 bytes unescaped, so
    // fromUtf8 turns them back into characters.
    X509_NAME_print_ex(out, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    // The pointer refers into the BIO's own buffer, so the text is copied before BIO_free.
    const long size = BIO_get_mem_data(out, &data);
    const QString text = QString::fromUtf8(data, size);
    BIO_free(out);
    return text;
}

QString timeText(const ASN1_TIME* time)
{
    tm parts {};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return QStringLiteral("?");
    // tm counts years from 1900 and months from 0, so both are shifted before the QDate is built.
    // The fields are read as UTC and then shown in local time.
    const QDateTime utc(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                        QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

struct TlsClient::Impl {
    SSL* ssl = nullptr;
    BIO* in = nullptr; // the peer's bytes, for OpenSSL to read (owned by ssl)
    BIO* out = nullptr; // what OpenSSL writes for the peer (owned by ssl)
    // Set from Options: when true, verification is off, and a handshake failure is reported with
    // the generic TLS reason.
    bool ignoreErrors = false;
    // Set once SSL_do_handshake returns 1, and never cleared.
    bool open = false;
    // Sticky: once set, advance, feed, write and close produce nothing further.
    bool failed = false;

    // Empties the output BIO in 16 KiB chunks until a read returns nothing. The result is empty
    // when OpenSSL queued no bytes.
    QByteArray drain()
    {
        QByteArray bytes;
        char buffer[16384];
        for (;;) {
            const int n = BIO_read(out, buffer, int(sizeof buffer));
            if (n <= 0)
                return bytes;
            bytes.append(buffer, n);
        }
    }

    QString handshakeFailure() const
    {
        // The verify result is checked first, so a rejected certificate is reported with its
        // verification reason rather than the generic error string.
        const long verified = SSL_get_verify_result(ssl);
        if (!ignoreErrors && verified != X509_V_OK)
            return QStringLiteral("证书验证失败: %1").arg(QString::fromUtf8(X509_verify_cert_error_string(verified)));
        return QStringLiteral("TLS 握手失败: %1").arg(errorText());
    }

    // Moves the connection on as far as the bytes fed so far allow.
    void advance(Step* step)
    {
        if (failed)
            return;
        // Clears the thread's queue, so SSL_get_error and errorText see only the errors of this
        // call.
        ERR_clear_error();
        if (!open) {
            const int result = SSL_do_handshake(ssl);
            if (result == 1) {
                open = true;
                step->handshakeDone = true;
            } else {
                const int error = SSL_get_error(ssl, result);
                // WANT_READ or WANT_WRITE only means more peer bytes are needed: open stays false,
                // and the next feed resumes the handshake.
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                    failed = true;
                    step->failure = handshakeFailure();
                }
            }
        }
        // Also runs in the same call that finished the handshake, so application data that came
        // with the last handshake bytes is delivered at once.
        if (open) {
            char buffer[16384];
            for (;;) {
                // Loops until OpenSSL has no complete record left, so each feed empties the input
                // as far as whole records allow.
                const int n = SSL_read(ssl, buffer, int(sizeof buffer));
                if (n > 0) {
                    step->plain.append(QByteArray(buffer, n));
                    continue;
                }
                const int error = SSL_get_error(ssl, n);
                if (error == SSL_ERROR_ZERO_RETURN)
                    break; // the peer's closing alert: the close of the connection follows
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                    failed = true;
                    step->failure = QStringLiteral("TLS 错误: %1").arg(errorText());
                }
                break;
            }
        }
        // Drains even after a failure, so every byte OpenSSL queued in this call, whether
        // handshake messages or an alert, is handed back to the caller.
        step->toPeer += drain();
    }
};

TlsClient::TlsClient(const Options& options)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.ignoreErrors = options.ignoreErrors;
    SSL_CTX* context = sharedContext();
    // A null context or a failed SSL_new leaves ssl null. start then reports the failure, and feed
    // ignores input.
    d.ssl = context ? SSL_new(context) : nullptr;
    if (!d.ssl)
        return;
    d.in = BIO_new(BIO_s_mem());
    d.out = BIO_new(BIO_s_mem());
    // Both BIOs are freed here because they are not yet attached to ssl. BIO_free accepts null.
    if (!d.in || !d.out) {
        BIO_free(d.in);
        BIO_free(d.out);
        SSL_free(d.ssl);
        d.ssl = nullptr;
        return;
    }
    // Reading an empty input means "wait for more", not the end of the stream.
    BIO_set_mem_eof_return(d.in, -1);
    // From here on, ssl owns both BIOs, and SSL_free releases them.
    SSL_set_bio(d.ssl, d.in, d.out);
    SSL_set_connect_state(d.ssl);
    // With SSL_VERIFY_NONE the handshake goes on past a bad certificate, but SSL_get_verify_result
    // still records the outcome for description.
    SSL_set_verify(d.ssl, options.ignoreErrors ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
    const QByteArray name = options.serverName.trimmed().toUtf8();
    in_addr v4 {};
    if (inet_pton(AF_INET, name.constData(), &v4) == 1) {
        // An address is checked against the certificate's IP entries and sent no name.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(d.ssl), name.constData());
    } else if (!name.isEmpty()) {
        SSL_set_tlsext_host_name(d.ssl, name.constData());
        SSL_set1_host(d.ssl, name.constData());
    }
}

TlsClient::~TlsClient()
{
    // ssl is null when construction failed.
    if (m_impl->ssl)
        SSL_free(m_impl->ssl);
}

TlsClient::Step TlsClient::start()
{
    Step step;
    if (!m_impl->ssl) {
        m_impl->failed = true;
        step.failure = QStringLiteral("TLS 初始化失败: %1").arg(errorText());
        return step;
    }
    m_impl->advance(&step);
    return step;
}

TlsClient::Step TlsClient::feed(const QByteArray& bytes)
{
    Step step;
    // After any failure, or without an ssl object, the input is dropped and the Step stays empty.
    if (!m_impl->ssl || m_impl->failed)
        return step;
    BIO_write(m_impl->in, bytes.constData(), int(bytes.size()));
    m_impl->advance(&step);
    return step;
}

QByteArray TlsClient::write(const QByteArray& plain)
{
    Impl& d = *m_impl;
    // Data written before the handshake ends, or after a failure, is not encrypted, and an empty
    // array is returned.
    if (!d.open || d.failed || plain.isEmpty())
        return QByteArray();
    ERR_clear_error();
    // Into a memory output a write is taken whole.
    if (SSL_write(d.ssl, plain.constData(), int(plain.size())) <= 0) {
        ERR_clear_error();
        return QByteArray();
    }
    return d.drain();
}

QByteArray TlsClient::close()
{
    Impl& d = *m_impl;
    if (!d.open || d.failed)
        return QByteArray();
    ERR_clear_error();
    // A single SSL_shutdown only queues close_notify. Its result is not checked, and its errors
    // are cleared so later calls start clean.
    SSL_shutdown(d.ssl);
    ERR_clear_error();
    return d.drain();
}

bool TlsClient::isOpen() const
{
    return m_impl->open && !m_impl->failed;
}

QStringList TlsClient::description() const
{
    const Impl& d = *m_impl;
    QStringList lines;
    // Returns no lines before the handshake has finished, including when it failed.
    if (!d.open)
        return lines;
    lines << QStringLiteral("TLS 协议: %1 加密套件: %2")
                 .arg(QString::fromLatin1(SSL_get_version(d.ssl)),
                      QString::fromLatin1(SSL_CIPHER_get_name(SSL_get_current_cipher(d.ssl))));
    // get1 adds a reference, which X509_free below releases.
    X509* certificate = SSL_get1_peer_certificate(d.ssl);
    if (certificate) {
        lines << QStringLiteral("证书主题: %1").arg(nameText(X509_get_subject_name(certificate)));
        lines << QStringLiteral("证书颁发者: %1").arg(nameText(X509_get_issuer_name(certificate)));
        lines << QStringLiteral("证书有效期: %1 至 %2")
                     .arg(timeText(X509_get0_notBefore(certificate)), timeText(X509_get0_notAfter(certificate)));
        X509_free(certificate);
    } else {
        lines << QStringLiteral("对方没有提供证书");
    }
    const long verified = SSL_get_verify_result(d.ssl);
    // Under SSL_VERIFY_PEER a failed check would have ended the handshake, so the ignored-failure
    // line appears only when errors are ignored.
    if (verified == X509_V_OK)
        lines << QStringLiteral("证书验证通过");
    else
        lines << QStringLiteral("证书验证失败(已忽略): %1")
                     .arg(QString::fromUtf8(X509_verify_cert_error_string(verified)));
    return lines;
}
