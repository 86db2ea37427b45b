/*
 * Starts a Node.js HTTP/2 server over TLS with a throwaway EC key and certificate made by openssl.
 * It then sends one request through runSend that may use HTTP/2 and one with http1Only set, and
 * checks which version answered, the decoded body and the TLS timing. The server prints its port
 * on stdout once it listens and exits when its stdin ends, so the test reads the port before
 * sending and closes the write channel at the end. The whole test is skipped when no node
 * executable is on the PATH.
 */
#include "convert/text_codec.h"
#include "http/http_session.h"
#include "http/send_workflow.h"
#include "support/test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Node.js's HTTP/2 server over TLS, which also speaks HTTP/1.1 to a client that does not
// ask for HTTP/2 in its ALPN; it answers with the version the request came in.
constexpr char kServer[] = R"(
const fs = require('fs');
const http2 = require('http2');
const server = http2.createSecureServer(
    {key: fs.readFileSync(process.argv[1]), cert: fs.readFileSync(process.argv[2]), allowHTTP1: true},
    (req, res) => { res.setHeader('Content-Type', 'text/plain; charset=utf-8'); res.end('版本 ' + req.httpVersion); });
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
)";

TEST(Http2, UsedWhereTheServerOffersItUnlessHttp1IsForced)
{
    // findExecutable gives an empty string when node cannot be found, which turns the test into a
    // skip rather than a failure.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        GTEST_SKIP() << "node not installed";
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    // -nodes writes the key without a passphrase so node can read it directly; a nonzero exit from
    // openssl stops the test before any server starts.
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("openssl"),
                                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes", "-keyout", key, "-out", cert, "-subj", "/CN=127.0.0.1", "-days", "1"})
                  .exitCode,
              0);
    QProcess server;
    // With -e the script's process.argv[1] and argv[2] are the extra arguments, so the key path
    // must come before the certificate path.
    server.start(node, {QStringLiteral("-e"), QString::fromUtf8(kServer), key, cert});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray port;
    // Reads until the line console.log printed is complete, or until 10 s pass with no new output.
    while (!port.contains('\n') && server.waitForReadyRead(10000))
        port += server.readAllStandardOutput();
    // listen(0) lets the system pick the port; toInt gives 0 on anything unreadable, and the
    // server's stderr is printed to show why.
    ASSERT_GT(port.trimmed().toInt(), 0) << server.readAllStandardError().constData();

    // false comes first, so the request that may negotiate HTTP/2 runs before the forced HTTP/1.1
    // one.
    for (const bool http1Only : {false, true}) {
        SendInputs in;
        in.url = QStringLiteral("https://127.0.0.1:") + QString::fromLatin1(port.trimmed()) + QStringLiteral("/v");
        in.http1Only = http1Only;
        HttpSession session;
        const SendOutcome out = runSend(session, TextCodec(), in);
        ASSERT_TRUE(out.answered) << out.status.toStdString();
        EXPECT_EQ(out.httpVersion, http1Only ? QStringLiteral("HTTP/1.1") : QStringLiteral("HTTP/2"));
        EXPECT_TRUE(out.status.startsWith(http1Only ? QStringLiteral("HTTP/1.1 200") : QStringLiteral("HTTP/2 200")))
            << out.status.toStdString();
        // The header names come in lower case over HTTP/2; the charset is found all the same.
        EXPECT_EQ(out.bodyText, http1Only ? QStringLiteral("版本 1.1") : QStringLiteral("版本 2.0"));
        // A real handshake takes at least some whole milliseconds here, and the first byte cannot
        // arrive before TLS is done.
        EXPECT_GT(out.timing.tlsMs, 0);
        EXPECT_GE(out.timing.firstByteMs, out.timing.tlsMs);
    }
    // Closing stdin fires the script's 'end' handler, which exits node; waitForFinished allows up
    // to 5 s for that.
    server.closeWriteChannel();
    server.waitForFinished(5000);
}

} // namespace
