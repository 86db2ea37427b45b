#include "convert/text_codec.h"
#include "http/curl_command.h"
#include "http/http_session.h"
#include "http/send_workflow.h"
#include "support/socket_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <thread>

using testsupport::SocketListener;
using testsupport::SocketPeer;

namespace {

// The byte at i as a number; 0 past the end (a peer that said too little).
int byteAt(const QByteArray& bytes, qsizetype i)
{
    return i < bytes.size() ? quint8(bytes[i]) : 0;
}

QByteArray readHead(SocketPeer& peer)
{
    QByteArray head;
    while (!head.endsWith("\r\n\r\n")) {
        const QByteArray byte = peer.receive(1);
        if (byte.isEmpty())
            break;
        head += byte;
    }
    return head;
}

QByteArray headerIn(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Reads one HTTP request from the peer and answers it; returns its head and body.
QByteArray answerRequest(SocketPeer& peer, const QByteArray& answer, QByteArray* body = nullptr)
{
    const QByteArray head = readHead(peer);
    const qsizetype length = headerIn(head, "Content-Length").toLongLong();
    const QByteArray received = length > 0 ? peer.receive(length) : QByteArray();
    if (body)
        *body = received;
    peer.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(answer.size())
              + "\r\nConnection: close\r\n\r\n" + answer);
    return head;
}

struct HttpProxyCase {
    const char* proxy; // PORT stands for the proxy's port
    QByteArray authorization; // the Proxy-Authorization it must see
};

// A proxy that answers for the origin itself: what reached it is what a forwarding proxy
// would have had to pass on.
TEST(Proxy, HttpProxyGetsTheAbsoluteTargetAndItsCredentials)
{
    const HttpProxyCase cases[] = {
        {"http://127.0.0.1:PORT", {}},
        {"127.0.0.1:PORT", {}},
        {"http://me:p%40ss@127.0.0.1:PORT", "Basic " + QByteArray("me:p@ss").toBase64()},
    };
    for (const HttpProxyCase& c : cases) {
        for (const bool viaCurl : {false, true}) {
            SocketListener listener;
            QByteArray head;
            QByteArray body;
            std::thread proxy([&] {
                SocketPeer peer = listener.accept();
                head = answerRequest(peer, "via proxy", &body);
            });
            SendInputs in;
            in.method = QStringLiteral("PUT");
            // A name nobody resolves: only the proxy may look at it.
            in.url = QStringLiteral("http://lanzhou.test:8080/path?q=1");
            in.body = QStringLiteral("a=1");
            in.proxy = QString::fromLatin1(c.proxy).replace(QLatin1String("PORT"), QString::number(listener.port()));
            if (viaCurl) {
                // The exported command takes curl through the same proxy.
                const auto result = testsupport::runProgram(
                    QStringLiteral("bash"), {QStringLiteral("-c"), curlCommand(in) + QStringLiteral(" -s")});
                EXPECT_EQ(result.out, QByteArray("via proxy")) << c.proxy;
            } else {
                HttpSession session;
                const SendOutcome out = runSend(session, TextCodec(), in);
                EXPECT_TRUE(out.answered) << out.status.toStdString();
                EXPECT_EQ(out.bodyText, QStringLiteral("via proxy"));
            }
            proxy.join();
            EXPECT_TRUE(head.startsWith("PUT http://lanzhou.test:8080/path?q=1 HTTP/1.1\r\n")) << head.toStdString();
            EXPECT_EQ(headerIn(head, "Proxy-Authorization"), c.authorization) << c.proxy;
            EXPECT_EQ(body, QByteArray("a=1"));
        }
    }
}

struct SocksCase {
    const char* scheme; // socks5 or socks5h
    const char* credentials; // "user:password@" or ""
    const char* url;
    char addressType; // 1: IPv4, 3: a name
    QByteArray address; // the four bytes, or the name
    int port;
};

// A SOCKS5 server that, once the tunnel is asked for, answers the HTTP request itself.
TEST(Proxy, Socks5ResolvesHereAndSocks5hLetsTheProxyResolve)
{
    const SocksCase cases[] = {
        {"socks5", "", "http://127.0.0.1:9/s", 1, QByteArray("\x7f\x00\x00\x01", 4), 9},
        {"socks5h", "", "http://lanzhou.test:8080/s", 3, "lanzhou.test", 8080},
        {"socks5h", "user:pw@", "http://lanzhou.test/s", 3, "lanzhou.test", 80},
    };
    for (const SocksCase& c : cases) {
        SocketListener listener;
        QByteArray methods, login, request, head;
        std::thread server([&] {
            SocketPeer peer = listener.accept();
            const QByteArray greeting = peer.receive(2);
            methods = peer.receive(byteAt(greeting, 1));
            const bool wantsLogin = methods.contains('\x02');
            peer.send(wantsLogin ? QByteArray("\x05\x02", 2) : QByteArray("\x05\x00", 2));
            if (wantsLogin) {
                QByteArray part = peer.receive(2);
                const QByteArray user = peer.receive(byteAt(part, 1));
                const QByteArray passwordLength = peer.receive(1);
                login = user + ':' + peer.receive(byteAt(passwordLength, 0));
                peer.send(QByteArray("\x01\x00", 2));
            }
            request = peer.receive(4);
            const char type = char(byteAt(request, 3));
            const QByteArray nameLength = type == 3 ? peer.receive(1) : QByteArray();
            request += nameLength;
            request += peer.receive(type == 1 ? 4 : type == 4 ? 16 : byteAt(nameLength, 0));
            request += peer.receive(2);
            peer.send(QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
            head = answerRequest(peer, "via socks");
        });
        SendInputs in;
        in.url = QString::fromLatin1(c.url);
        in.proxy = QString::fromLatin1(c.scheme) + QStringLiteral("://") + QString::fromLatin1(c.credentials)
                   + QStringLiteral("127.0.0.1:") + QString::number(listener.port());
        HttpSession session;
        const SendOutcome out = runSend(session, TextCodec(), in);
        server.join();
        EXPECT_TRUE(out.answered) << c.url << ' ' << out.status.toStdString();
        EXPECT_EQ(out.bodyText, QStringLiteral("via socks"));
        EXPECT_EQ(login, QByteArray(c.credentials).chopped(qMin<qsizetype>(1, qstrlen(c.credentials))));
        QByteArray expected("\x05\x01\x00", 3);
        expected += c.addressType;
        if (c.addressType == 3)
            expected += char(c.address.size());
        expected += c.address;
        expected += char(c.port >> 8);
        expected += char(c.port & 0xff);
        EXPECT_EQ(request.toHex(), expected.toHex()) << c.url;
        EXPECT_TRUE(head.startsWith("GET /s HTTP/1.1\r\n")) << head.toStdString();
    }
}

} // namespace
