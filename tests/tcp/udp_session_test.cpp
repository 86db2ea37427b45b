/*
 * Tests a UDP session that can hold a server side and a client side, each opened on its own port.
 * Heard gathers log lines, with their leading stamps stripped, and received pieces from the
 * session's workers under one mutex; the test thread waits on its condition variable. Plain
 * UdpPeer sockets play the remote senders and receivers. The cases cover logging and answering
 * senders, sending from the client's port, the datagram size limit and bad targets, a port already
 * in use, an automatic answerer, and parsing of address:port text.
 */
#include "tcp/udp_session.h"

#include "support/socket_peer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using testsupport::UdpPeer;

// What a session tells, from its workers. Made before the session, so it outlives them.
class Heard {
public:
    void listen(UdpSession& session)
    {
        QObject::connect(&session, &UdpSession::logLines, [this](const QStringList& lines, bool) {
            // Strips a leading stamp of digits, dashes, colons, spaces and dots ending in an
            // arrow, e.g. "12:00:01.5 -> ", so lines can be compared with fixed text.
            static const QRegularExpression stamp(QStringLiteral("^[-\\d: .]+ -> "));
            std::lock_guard lock(m_mutex);
            // Taken by value because remove changes the line in place.
            for (QString line : lines)
                m_log.append(line.remove(stamp));
            m_changed.notify_all();
        });
        QObject::connect(&session, &UdpSession::received, [this](const QList<TcpReceivedPiece>& pieces) {
            std::lock_guard lock(m_mutex);
            m_pieces += pieces;
            m_changed.notify_all();
        });
    }
    // Waits for a log line that has the text; false when none comes.
    bool waitForLine(const QString& text)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::any_of(m_log.begin(), m_log.end(), [&](const QString& line) { return line.contains(text); });
        });
    }
    // Count is one-based: piece(1) is the first piece received; if fewer than count arrive within
    // the wait, an empty piece comes back.
    TcpReceivedPiece piece(qsizetype count)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_pieces.size() >= count; }))
            return TcpReceivedPiece();
        return m_pieces[count - 1];
    }
    QStringList log()
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_log;
    QList<TcpReceivedPiece> m_pieces;
};

TEST(UdpSession, ServerLogsEachDatagramWithItsSenderAndAnswersTheLastOne)
{
    Heard heard;
    UdpSession session(UdpSession::Delivery::Direct);
    heard.listen(session);
    session.setDataForm(DataForm::Text);
    // Port 0 lets the system pick one, which LocalPort then reports.
    ASSERT_TRUE(session.Open(TcpSide::Server, 0));
    const int port = session.LocalPort(TcpSide::Server);
    ASSERT_GT(port, 0);
    EXPECT_TRUE(heard.waitForLine(QStringLiteral("UDP服务端绑定端口 %1 成功!").arg(port)));

    UdpPeer first;
    UdpPeer second;
    first.sendTo(port, "PING");
    EXPECT_TRUE(heard.waitForLine(QStringLiteral("数据到达 4 字节 [127.0.0.1:%1]").arg(first.port())));
    EXPECT_EQ(heard.piece(1).text, QStringLiteral("PING"));
    second.sendTo(port, "HELLO");
    EXPECT_TRUE(heard.waitForLine(QStringLiteral("数据到达 5 字节 [127.0.0.1:%1]").arg(second.port())));
    // Senders come newest first: second sent last, so it leads.
    EXPECT_EQ(session.Senders(TcpSide::Server), QStringList({QStringLiteral("127.0.0.1:%1").arg(second.port()),
                                                             QStringLiteral("127.0.0.1:%1").arg(first.port())}));

    // The most recent sender gets the answer, from the bound port.
    QString to;
    ASSERT_EQ(session.SendToLastSender(TcpSide::Server, "PONG", &to), UdpSendResult::Sent);
    EXPECT_EQ(to, QStringLiteral("127.0.0.1:%1").arg(second.port()));
    int from = 0;
    // The reply's source port must be the server's bound port, not some other socket's.
    EXPECT_EQ(second.receive(&from), QByteArray("PONG"));
    EXPECT_EQ(from, port);
    EXPECT_TRUE(heard.waitForLine(QStringLiteral("发送成功 4 字节 [127.0.0.1:%1]").arg(second.port())));
    // A typed address gets it too.
    ASSERT_EQ(session.SendTo(TcpSide::Server, QStringLiteral("127.0.0.1"), first.port(), "X"), UdpSendResult::Sent);
    EXPECT_EQ(first.receive(), QByteArray("X"));

    session.Close(TcpSide::Server);
    EXPECT_TRUE(heard.waitForLine(QStringLiteral("UDP服务端已关闭!")));
    // After Close, sending is refused as not open even though senders were known.
    EXPECT_EQ(session.SendToLastSender(TcpSide::Server, "late"), UdpSendResult::NotOpen);
}

TEST(UdpSession, ClientSendsFromItsOwnPortAndShowsAnswers)
{
    Heard heard;
    UdpSession session(UdpSession::Delivery::Direct);
    heard.listen(session);
    session.setDataForm(DataForm::Hex);
    ASSERT_TRUE(session.Open(TcpSide::Client, 0));
    UdpPeer peer;
    ASSERT_EQ(session.SendTo(TcpSide::Client, QStringLiteral("127.0.0.1"), peer.port(), QByteArray("\x01\x02", 2)),
              UdpSendResult::Sent);
    int from = 0;
    EXPECT_EQ(peer.receive(&from), QByteArray("\x01\x02", 2));
    // The peer sees the datagram from the client side's own bound port, which is then used to
    // answer back.
    EXPECT_EQ(from, session.LocalPort(TcpSide::Client));
    peer.sendTo(from, "AB");
    EXPECT_TRUE(heard.waitForLine(QStringLiteral("数据到达 2 字节 [127.0.0.1:%1]").arg(peer.port())));
    const TcpReceivedPiece piece = heard.piece(1);
    EXPECT_EQ(piece.bytes, QByteArray("AB"));
    // In hex form each byte becomes two digits and a space, so "AB" shows as 41 42 with a trailing
    // space.
    EXPECT_EQ(piece.text, QStringLiteral("41 42 "));
    EXPECT_FALSE(piece.replace) << "the client adds each answer to what it shows";
}

TEST(UdpSession, DatagramsUpToTheLimitTravelWholeAndLargerOnesAreRefused)
{
    Heard heard;
    UdpSession session(UdpSession::Delivery::Direct);
    heard.listen(session);
    ASSERT_TRUE(session.Open(TcpSide::Server, 0));
    ASSERT_TRUE(session.Open(TcpSide::Client, 0));
    const int port = session.LocalPort(TcpSide::Server);
    // Exactly the limit, with a and z at the ends, so a datagram cut short at either end would not
    // compare equal.
    QByteArray largest(UdpSession::kDatagramLimit, 'x');
    largest[0] = 'a';
    largest[largest.size() - 1] = 'z';
    ASSERT_EQ(session.SendTo(TcpSide::Client, QStringLiteral("127.0.0.1"), port, largest), UdpSendResult::Sent);
    EXPECT_EQ(heard.piece(1).bytes, largest);

    // Each row is sent from the client; only the expected refusal is checked, and a failing row
    // prints its size.
    const struct {
        QString address;
        int port;
        qsizetype size;
        UdpSendResult result;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), port, UdpSession::kDatagramLimit + 1, UdpSendResult::TooLarge},
        {QStringLiteral("127.0.0.1"), port, 1000000, UdpSendResult::TooLarge},
        {QStringLiteral("localhost"), port, 1, UdpSendResult::BadTarget},
        {QStringLiteral("127.0.0.1"), 0, 1, UdpSendResult::BadTarget},
    };
    for (const auto& c : cases)
        EXPECT_EQ(session.SendTo(TcpSide::Client, c.address, c.port, QByteArray(c.size, 'y')), c.result) << c.size;
    // 65507 is the largest IPv4 UDP payload: 65535 less 20 bytes of IP header and 8 of UDP header;
    // one byte over gives this refusal text.
    EXPECT_EQ(UdpSession::sendRefusal(UdpSendResult::TooLarge, 65508),
              QStringLiteral("数据长度 65508 字节，超过 UDP 数据报的上限 65507 字节，未发送"));
    // Nothing of the refused ones arrived: the next datagram is the next piece.
    ASSERT_EQ(session.SendTo(TcpSide::Client, QStringLiteral("127.0.0.1"), port, "end"), UdpSendResult::Sent);
    // Piece 2 being "end" shows none of the refused sends reached the server.
    EXPECT_EQ(heard.piece(2).bytes, QByteArray("end"));
}

TEST(UdpSession, APortInUseIsReportedWithItsReason)
{
    UdpPeer holder;
    UdpSession session(UdpSession::Delivery::Direct);
    QString failure;
    // The holder is bound on 127.0.0.1; the session binds every address, which that port's
    // holder keeps it from.
    EXPECT_FALSE(session.Open(TcpSide::Server, holder.port(), &failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("端口已被占用"))) << failure.toStdString();
    EXPECT_FALSE(session.IsOpen(TcpSide::Server));
}

TEST(UdpSession, AnAnswererRepliesToEachSenderByItself)
{
    Heard heard;
    UdpSession session(UdpSession::Delivery::Direct);
    heard.listen(session);
    int asked = 0;
    // Returning no value means no reply; a reply carries the bytes to send and the label logged
    // with the sender.
    session.setAnswerer(TcpSide::Server, [&asked](const QByteArray& datagram) -> std::optional<UdpAutoReply> {
        ++asked; // one worker: the calls come one at a time
        if (!datagram.startsWith("PING"))
            return std::nullopt;
        // "PING 1" becomes "PONG 1": the text after the first four bytes is kept.
        return UdpAutoReply {"PONG" + datagram.mid(4), QStringLiteral("自动回复")};
    });
    ASSERT_TRUE(session.Open(TcpSide::Server, 0));
    const int port = session.LocalPort(TcpSide::Server);
    UdpPeer a;
    UdpPeer b;
    a.sendTo(port, "PING 1");
    b.sendTo(port, "HELLO");
    b.sendTo(port, "PING 2");
    EXPECT_EQ(a.receive(), QByteArray("PONG 1"));
    EXPECT_EQ(b.receive(), QByteArray("PONG 2"));
    EXPECT_TRUE(heard.waitForLine(QStringLiteral("自动回复 [127.0.0.1:%1]").arg(b.port())));
    // A short receive wait that comes back empty shows HELLO was not answered.
    EXPECT_TRUE(b.receive(nullptr, 100).isEmpty()) << "HELLO got no answer";
    session.setAnswerer(TcpSide::Server, nullptr);
    // With the answerer removed the datagram is still logged, but nobody replies and asked does
    // not grow.
    a.sendTo(port, "PING 3");
    EXPECT_TRUE(heard.waitForLine(QStringLiteral("数据到达 6 字节 [127.0.0.1:%1]").arg(a.port())));
    EXPECT_TRUE(a.receive(nullptr, 100).isEmpty());
    session.Close(TcpSide::Server, false);
    // Three calls: PING 1, HELLO and PING 2; PING 3 came after the answerer was removed.
    EXPECT_EQ(asked, 3);
}

TEST(UdpSession, SplitTargetReadsAddressAndPort)
{
    QString address;
    int port = 0;
    // Spaces around the text are trimmed before it is split.
    EXPECT_TRUE(UdpSession::splitTarget(QStringLiteral(" 127.0.0.1:8080 "), &address, &port));
    EXPECT_EQ(address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, 8080);
    // Refused in turn: no port, no address, port 0, a port above 65535, and a port that is not a
    // number.
    for (const char* bad : {"127.0.0.1", ":80", "host:0", "host:70000", "host:x"})
        EXPECT_FALSE(UdpSession::splitTarget(QString::fromLatin1(bad), &address, &port)) << bad;
}

} // namespace
