/*
 * Runs a local HTTP or HTTPS server on a background thread, with routes that give the tests known
 * answers: echoes, cookies, redirects, charset pages, compressed, slow, held, trickling and
 * endless bodies. A post-routing hook records each routed request under a mutex for later checks.
 * Impl holds the server, the thread, the request log and the stopping and heldReleased flags, with
 * one condition variable that wakes waiting handlers early when the destructor stops the server.
 * Static helpers rebuild the bodies the routes send, so tests can compare against them exactly,
 * and seenRequest normalises a recorded request for comparison.
 */
#include "http/test_http_server.h"

#include "support/test_support.h"

// cpp-httplib comes with its build flags (TLS support among them) from pkg-config.
#include <httplib.h>

#include <brotli/encode.h>
#include <zlib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStringEncoder>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

namespace {

// Copies by size, so embedded NUL bytes survive; fromStd does the same in the other direction.
std::string toStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QByteArray fromStd(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Encodes the text with the QStringEncoder named by charset; charsetPageBody uses it to build each
// page in its body charset.
QByteArray encodeAs(const char* charset, const QString& text)
{
    QStringEncoder encoder(charset);
    return encoder.encode(text);
}

// A 7×5 image filled with one colour and one differently coloured corner pixel, saved in the given
// format. The server builds it once per instance, and uncompressedBody rebuilds it the same way.
QByteArray imageBytes(const char* format)
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    image.setPixelColor(0, 0, QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A fresh self-signed certificate for 127.0.0.1 and localhost with its EC key, written as
// PEM files. Made at start so that no key material lives in the tree.
bool makeCertificate(const QString& certPath, const QString& keyPath, const QString& bothPath)
{
    // ok follows every step, so the frees below run on all paths, and nothing is written unless
    // the whole certificate was built.
    EVP_PKEY* key = EVP_EC_gen("prime256v1");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        X509_set_version(cert, 2);
        // The serial comes from the clock, masked to a positive 31-bit value, so certificates made
        // at different moments differ.
        ASN1_INTEGER_set(X509_get_serialNumber(cert),
                         long(std::chrono::system_clock::now().time_since_epoch().count() & 0x7fffffff));
        // Valid from an hour ago until two days ahead, so a small clock difference cannot make it
        // not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer equals subject, which makes the certificate self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // Both the subject and the issuer of the extension context are the certificate itself, as
        // a self-signed certificate needs.
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* altNames
            = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        ok = altNames && X509_add_ext(cert, altNames, -1) == 1;
        X509_EXTENSION_free(altNames);
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    QByteArray certPem;
    QByteArray keyPem;
    if (ok) {
        // The PEM text is written to memory BIOs and copied into QByteArrays before each BIO is
        // freed, since the data pointer belongs to the BIO.
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char* data = nullptr;
        long size = BIO_get_mem_data(bio, &data);
        certPem = QByteArray(data, size);
        BIO_free(bio);
        bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        size = BIO_get_mem_data(bio, &data);
        keyPem = QByteArray(data, size);
        BIO_free(bio);
    }
    // The OpenSSL free functions accept null, so this cleanup runs whether or not generation
    // succeeded.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok)
        return false;
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // bothPath holds the certificate followed by the key in one PEM file.
    return write(certPath, certPem) && write(keyPath, keyPem) && write(bothPath, certPem + keyPem);
}

// windowBits: 15 + 16 gzip, 15 zlib, -15 raw deflate.
QByteArray deflateWith(const QByteArray& data, int windowBits)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The buffer is deflateBound plus slack, so a single Z_FINISH call can finish; any result
    // other than Z_STREAM_END yields an empty array.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray brotli(const QByteArray& data)
{
    // One-shot compression into a buffer of the largest possible size; size is then updated to the
    // real length.
    size_t size = BrotliEncoderMaxCompressedSize(size_t(data.size())) + 16;
    QByteArray out(qsizetype(size), '\0');
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, size_t(data.size()),
                               reinterpret_cast<const uint8_t*>(data.constData()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return {};
    out.truncate(qsizetype(size));
    return out;
}

// Minimal page with an optional meta tag in the head and the text in a paragraph.
QString pageHtml(const QString& meta, const QString& text)
{
    return QStringLiteral("<html><head>%1<title>charset</title></head>\r\n<body><p>%2</p></body></html>\r\n")
        .arg(meta, text);
}

} // namespace

// State shared between the test thread and the server's handler threads. mutex guards stopping,
// heldReleased, requests and abandoned; changed wakes handlers waiting on stopping or
// heldReleased.
struct TestHttpServer::Impl {
    Tls tls = Tls::Off;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = -1;
    QString certPath;
    QString keyPath;
    QString bothPath;

    // Set by the listen thread once listen_after_bind returns, so the constructor stops waiting
    // when the server gave up.
    std::atomic<bool> listenEnded {false};
    mutable std::mutex mutex;
    std::condition_variable changed; // stopping or heldReleased
    bool stopping = false;
    bool heldReleased = false;
    QList<RecordedRequest> requests;
    // Counts streamed answers whose provider ended without success, that is, whose client left
    // before the end.
    int abandoned = 0;

    QByteArray png = imageBytes("PNG");
    QByteArray jpg = imageBytes("JPG");

    // Waits up to ms, or less when the server is being stopped; false when stopped.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex);
        // Returns true after the full wait, and false as soon as stopping is set.
        return !changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void addRoutes();
    void record(const httplib::Request& req);
};

// Skips the address and port entries that cpp-httplib adds to the header list, so only headers
// from the wire are kept. The record is built outside the lock and appended under it.
void TestHttpServer::Impl::record(const httplib::Request& req)
{
    RecordedRequest r;
    r.method = fromStd(req.method);
    r.target = fromStd(req.target);
    for (const auto& [name, value] : req.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        r.headers.append({fromStd(name), fromStd(value)});
    }
    r.body = fromStd(req.body);
    r.remotePort = req.remote_port;
    std::lock_guard lock(mutex);
    requests.append(r);
}

void TestHttpServer::Impl::addRoutes()
{
    httplib::Server& s = *server;
    // any registers one handler for GET, POST, PUT, DELETE, PATCH and OPTIONS.
    auto any = [&s](const std::string& pattern, httplib::Server::Handler handler) {
        s.Get(pattern, handler);
        s.Post(pattern, handler);
        s.Put(pattern, handler);
        s.Delete(pattern, handler);
        s.Patch(pattern, handler);
        s.Options(pattern, handler);
    };
    // Each "c" query value becomes its own Set-Cookie header, in query order.
    auto setCookies = [](const httplib::Request& req, httplib::Response& res) {
        for (size_t i = 0, n = req.get_param_value_count("c"); i < n; ++i)
            res.set_header("Set-Cookie", req.get_param_value("c", i));
    };

    // Answers with the request line, the headers and the body as plain text. The pattern is a
    // regex, so /echo, /echo/put and /echo/x all match.
    any("/echo.*", [](const httplib::Request& req, httplib::Response& res) {
        std::string text = req.method + " " + req.target + "\r\n";
        for (const auto& [name, value] : req.headers) {
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;
            text += name + ": " + value + "\r\n";
        }
        text += "\r\n" + req.body;
        res.set_content(text, "text/plain");
    });
    any("/cookies/set", [setCookies](const httplib::Request& req, httplib::Response& res) {
        setCookies(req, res);
        res.set_content("ok", "text/plain");
    });
    any("/cookies/show", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    any("/redirect", [setCookies](const httplib::Request& req, httplib::Response& res) {
        setCookies(req, res);
        // The status code comes from "code" (302 by default), and the Location from "to" (/echo by
        // default).
        res.status = req.has_param("code") ? std::stoi(req.get_param_value("code")) : 302;
        res.set_header("Location", req.has_param("to") ? req.get_param_value("to") : "/echo");
        res.set_content("redirecting", "text/plain");
    });
    any("/redirect-loop", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/redirect-loop");
        res.set_content("again", "text/plain");
    });
    any(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("status " + std::string(req.matches[1]), "text/plain");
    });
    any("/headers", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Test", "1");
        res.set_header("x-lower", "two");
        res.set_header("X-Dup", "a");
        // Setting X-Dup twice sends two separate header lines.
        res.set_header("X-Dup", "b");
        res.set_content("headers", "text/plain");
    });
    any(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        std::string bytes(std::stoul(req.matches[1]), '\0');
        // Byte i holds i mod 256, so the body is a repeating 0–255 pattern of the asked length.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i & 0xff);
        res.set_content(bytes, "application/octet-stream");
    });
    any("/small.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("a small file for the tests\n", "text/plain");
    });
    any(R"(/large/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(toStd(largeBody(qsizetype(std::stoll(req.matches[1])))), "text/plain");
    });
    any("/image.png",
        [this](const httplib::Request&, httplib::Response& res) { res.set_content(toStd(png), "image/png"); });
    any("/image.jpg",
        [this](const httplib::Request&, httplib::Response& res) { res.set_content(toStd(jpg), "image/jpeg"); });
    any("/charset/([a-z0-9-]+)", [](const httplib::Request& req, httplib::Response& res) {
        for (const CharsetPage& page : charsetPages()) {
            if (req.matches[1] == page.name) {
                res.set_content(toStd(charsetPageBody(page)), page.contentType);
                return;
            }
        }
        // An unknown page name gets a 404 with no body.
        res.status = 404;
    });
    any(R"(/slow/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        // Ends early when the server is stopping, so destruction does not wait out the full delay.
        pause(std::stoi(req.matches[1]));
        res.set_content("slow", "text/plain");
    });
    any("/held", [this](const httplib::Request&, httplib::Response& res) {
        // Blocks until releaseHeldAnswers or the destructor; wait releases the mutex meanwhile, so
        // recording and other handlers go on.
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return heldReleased || stopping; });
        res.set_content("held", "text/plain");
    });
    any(R"(/slow-body/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        const int ms = std::stoi(req.matches[1]);
        res.set_chunked_content_provider("text/plain", [this, ms](size_t offset, httplib::DataSink& sink) {
            // Only the first call, at offset 0, writes: "start", then "end" after the pause. When
            // the server stops during the pause, returning false ends the answer with just
            // "start".
            if (offset != 0)
                return false;
            sink.write("start", 5);
            if (!pause(ms))
                return false;
            sink.write("end", 3);
            sink.done();
            return true;
        });
    });
    // Sends total bytes of 'x', one per call, as a chunked answer.
    any(R"(/trickle/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        const size_t total = std::stoul(req.matches[1]);
        res.set_chunked_content_provider(
            "text/plain",
            [this, total](size_t offset, httplib::DataSink& sink) {
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                // The first byte goes at once, each further one a second later.
                if ((offset > 0 && !pause(1000)) || !sink.is_writable())
                    return false;
                return sink.write("x", 1);
            },
            [this](bool success) {
                // The second lambda runs when the provider is released; a failure there means the
                // client left before the last byte.
                if (!success) {
                    std::lock_guard lock(mutex);
                    ++abandoned;
                }
            });
    });
    any("/endless/(plain|chunked)", [this](const httplib::Request& req, httplib::Response& res) {
        // A hostile answer: bytes as fast as the client takes them, until it hangs up.
        auto provider = [this](size_t, httplib::DataSink& sink) {
            // One shared 64 KiB block is written per call.
            static const std::string piece(64 * 1024, 'x');
            {
                std::lock_guard lock(mutex);
                // Checking stopping under the lock lets the destructor end the stream.
                if (stopping)
                    return false;
            }
            return sink.is_writable() && sink.write(piece.data(), piece.size());
        };
        auto released = [this](bool success) {
            if (!success) {
                std::lock_guard lock(mutex);
                ++abandoned;
            }
        };
        // The plain form uses a provider with no length, so that answer ends only when the
        // connection closes.
        if (req.matches[1] == "chunked")
            res.set_chunked_content_provider("text/plain", provider, released);
        else
            res.set_content_provider("text/plain", provider, released);
    });
    // Compresses uncompressedBody(what) with the named coding, and sends the Content-Encoding as
    // the client is meant to see it.
    any(R"(/compressed/([a-z-]+)/([a-z0-9.-]+))", [](const httplib::Request& req, httplib::Response& res) {
        const QString what = QString::fromStdString(req.matches[2]);
        const QByteArray plain = uncompressedBody(what);
        const std::string coding = req.matches[1];
        QByteArray body;
        std::string named = coding;
        if (coding == "gzip" || coding == "x-gzip") {
            body = gzip(plain);
        } else if (coding == "deflate") {
            body = deflateWith(plain, 15);
        } else if (coding == "deflate-raw") {
            body = deflateWith(plain, -15);
            // Raw deflate is sent under the name "deflate".
            named = "deflate";
        } else if (coding == "br") {
            body = brotli(plain);
        } else if (coding == "gzip-br") {
            // gzip is applied first and brotli on top, listed in that order.
            body = brotli(gzip(plain));
            named = "gzip, br";
        } else if (coding == "compress") {
            // "compress" sends the plain bytes under a coding name that the client does not
            // decode.
            body = plain;
        } else if (coding == "damaged") {
            // Half of a gzip stream under the gzip name, so decompression fails partway.
            const QByteArray whole = gzip(plain);
            body = whole.left(whole.size() / 2);
            named = "gzip";
        } else {
            res.status = 404;
            return;
        }
        std::string contentType = "text/plain";
        if (what == QLatin1String("image.png"))
            contentType = "image/png";
        // The charset pages keep their own Content-Type, so a charset declared only in the body is
        // still read after decompression.
        for (const CharsetPage& page : charsetPages()) {
            if (what == QLatin1String(page.name))
                contentType = page.contentType;
        }
        res.set_header("Content-Encoding", named);
        res.set_content(toStd(body), contentType.c_str());
    });
    // Recorded before the answer goes out, so a client that has its answer finds its request.
    s.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) { record(req); });
}

TestHttpServer::TestHttpServer(Tls tls)
    : m_impl(std::make_unique<Impl>())
{
    // Gives each TLS server in the process its own temporary file names.
    static std::atomic<int> serial {0};
    Impl& d = *m_impl;
    d.tls = tls;
    if (tls == Tls::Off) {
        d.server = std::make_unique<httplib::Server>();
    } else {
        const QString stem = QStringLiteral("test-server-%1").arg(serial++);
        d.certPath = tempFilePath(stem + QStringLiteral("-cert.pem"));
        d.keyPath = tempFilePath(stem + QStringLiteral("-key.pem"));
        d.bothPath = tempFilePath(stem + QStringLiteral("-cert-and-key.pem"));
        // On certificate or server failure the constructor returns with no thread, so isRunning()
        // reports false.
        if (!makeCertificate(d.certPath, d.keyPath, d.bothPath))
            return;
        const QByteArray cert = QFile::encodeName(d.certPath);
        const QByteArray key = QFile::encodeName(d.keyPath);
        auto server = std::make_unique<httplib::SSLServer>(
            cert.constData(), key.constData(), tls == Tls::RequireClientCertificate ? cert.constData() : nullptr);
        if (!server->is_valid())
            return;
        d.server = std::move(server);
    }
    // A very high keep-alive count, so a client's connection is not closed between the requests of
    // one test.
    d.server->set_keep_alive_max_count(1000000);
    d.addRoutes();
    // Binds to loopback on a free port; a result of zero or less means binding failed, and no
    // thread is started.
    d.port = d.server->bind_to_any_port("127.0.0.1");
    if (d.port <= 0)
        return;
    // The socket already listens: connections made before the thread runs wait in its queue.
    d.thread = std::thread([&d] {
        d.server->listen_after_bind();
        d.listenEnded = true;
    });
    // stop() only works on a running server: wait until the thread has it running (or has
    // given up), however long a busy machine takes to start it.
    while (!d.server->is_running() && !d.listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping is set under the lock and waiters are woken first, so handlers in pause, /held or the
// endless provider return and the join can finish.
TestHttpServer::~TestHttpServer()
{
    Impl& d = *m_impl;
    {
        std::lock_guard lock(d.mutex);
        d.stopping = true;
    }
    d.changed.notify_all();
    if (d.thread.joinable()) {
        d.server->stop();
        d.thread.join();
    }
}

bool TestHttpServer::isRunning() const
{
    // The thread exists only when the server was built and bound.
    return m_impl->thread.joinable();
}

void TestHttpServer::releaseHeldAnswers()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->heldReleased = true;
    }
    m_impl->changed.notify_all();
}

int TestHttpServer::port() const
{
    return m_impl->port;
}

QString TestHttpServer::url(const QString& pathAndQuery) const
{
    const char* scheme = m_impl->tls == Tls::Off ? "http" : "https";
    // The scheme follows the TLS mode, and the host is always the loopback address the server is
    // bound to.
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme)).arg(m_impl->port).arg(pathAndQuery);
}

QString TestHttpServer::certificatePath() const
{
    return m_impl->certPath;
}

QString TestHttpServer::certificateAndKeyPath() const
{
    return m_impl->bothPath;
}

int TestHttpServer::abandonedAnswers() const
{
    // Read under the mutex, since the release callbacks run on handler threads.
    std::lock_guard lock(m_impl->mutex);
    return m_impl->abandoned;
}

// Used by the compressed route and by tests alike. Names other than image.png or a charset page
// give 40 copies of the /small.txt line, not the single copy that route sends.
QByteArray TestHttpServer::uncompressedBody(const QString& what)
{
    if (what == QLatin1String("image.png"))
        return imageBytes("PNG");
    for (const CharsetPage& page : charsetPages()) {
        if (what == QLatin1String(page.name))
            return charsetPageBody(page);
    }
    // Long enough to compress well.
    return QByteArray("a small file for the tests\n").repeated(40);
}

QByteArray TestHttpServer::gzip(const QByteArray& data)
{
    // Window bits 15 + 16 make zlib write a gzip header and trailer.
    return deflateWith(data, 15 + 16);
}

QList<TestHttpServer::RecordedRequest> TestHttpServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

TestHttpServer::RecordedRequest TestHttpServer::lastRequest() const
{
    std::lock_guard lock(m_impl->mutex);
    // Returns an empty RecordedRequest when none was recorded yet.
    return m_impl->requests.isEmpty() ? RecordedRequest() : m_impl->requests.last();
}

QString TestHttpServer::sampleText()
{
    return QStringLiteral("岚舟调试：中文测试，你好世界");
}

QString TestHttpServer::traditionalSampleText()
{
    return QStringLiteral("嵐舟調試：中文測試，你好世界");
}

QList<TestHttpServer::CharsetPage> TestHttpServer::charsetPages()
{
    // Each entry gives the route name, the Content-Type sent, the charset of the body bytes, and
    // whether a meta tag declares it. gb2312-header sends GBK bytes under the GB2312 name.
    return {
        {"utf8-header", "text/html; charset=UTF-8", "UTF-8", false},
        {"gbk-header", "text/html; charset=gbk", "GBK", false},
        {"gb2312-header", "text/html; charset=GB2312", "GBK", false},
        {"big5-header", "text/html; charset=big5", "Big5", false},
        {"utf8-meta", "text/html", "UTF-8", true},
        {"gbk-meta", "text/html", "GBK", true},
        {"utf8-undeclared", "text/html", "UTF-8", false},
        {"gbk-undeclared", "text/html", "GBK", false},
    };
}

QByteArray TestHttpServer::charsetPageBody(const CharsetPage& page)
{
    const QString charset = QString::fromLatin1(page.bodyCharset);
    const QString text = charset == QLatin1String("Big5") ? traditionalSampleText() : sampleText();
    // The meta tag is added only for pages that declare the charset in the body, with the name in
    // lower case.
    const QString meta = page.declaredInBody
                             ? QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">")
                                   .arg(charset.toLower())
                             : QString();
    return encodeAs(page.bodyCharset, pageHtml(meta, text));
}

QByteArray TestHttpServer::largeBody(qsizetype size)
{
    QByteArray body;
    body.reserve(size + 64);
    // Appends numbered lines mixing non-ASCII and ASCII bytes until at least size bytes exist.
    for (qsizetype line = 0; body.size() < size; ++line)
        body += "\xE7\xAC\xAC" + QByteArray::number(line) + "\xE8\xA1\x8C line " + QByteArray::number(line)
                + " of a large answer\r\n";
    // The last line ends in blanks rather than in half a character.
    for (qsizetype i = size; i > 0 && quint8(body.at(i - 1)) >= 0x80; --i)
        body[i - 1] = ' ';
    body.truncate(size);
    return body;
}

// GoogleTest prints a SeenRequest this way in failure messages, with the body in hex so binary
// bytes stay readable.
void PrintTo(const SeenRequest& r, std::ostream* os)
{
    *os << r.method.toStdString() << ' ' << r.target.toStdString() << '\n';
    for (const QByteArray& h : r.headers)
        *os << "  " << h.toStdString() << '\n';
    *os << "  body: " << r.body.toHex(' ').toStdString();
}

SeenRequest seenRequest(const TestHttpServer::RecordedRequest& request, const QList<QByteArray>& sentNames)
{
    // Headers the client adds itself are dropped unless the test sent that header explicitly;
    // sentNames must be in lower case to match.
    static const QList<QByteArray> own {"user-agent", "accept", "host", "content-length", "expect", "accept-encoding"};
    SeenRequest out {request.method, request.target, {}, request.body};
    QByteArray boundary;
    for (const auto& [name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        if (own.contains(lower) && !sentNames.contains(lower))
            continue;
        // The multipart boundary is taken from the Content-Type and replaced by BOUNDARY in the
        // headers and body, so random boundaries compare equal.
        if (lower == "content-type" && value.contains("boundary="))
            boundary = value.mid(value.indexOf("boundary=") + 9);
        out.headers.append(lower + ": " + value);
    }
    if (!boundary.isEmpty()) {
        for (QByteArray& header : out.headers)
            header.replace(boundary, "BOUNDARY");
        out.body.replace(boundary, "BOUNDARY");
    }
    // Sorting makes the comparison ignore header order.
    std::sort(out.headers.begin(), out.headers.end());
    return out;
}

bool runCurlCommand(const QString& bashCommand)
{
    // Appends silent mode and discards the response body, so only curl's exit code decides
    // success.
    const auto result
        = runProgram(QStringLiteral("bash"), {QStringLiteral("-c"), bashCommand + QStringLiteral(" -s -o /dev/null")});
    return result.exitCode == 0;
}

} // namespace testsupport
