/*
 * Tests that TcpEventView turns engine event records into log lines, list-entry changes and
 * received-data text for the client and server sides, along with tcptext's log-line format and
 * port parsing. Each test builds views, passes records to show() and compares the fields of the
 * TcpEventShown it returns. The text cases check that the bytes of a partly arrived character are
 * held per connection handle until the rest comes in. They also check that closing a connection
 * drops what was held for it.
 */
#include "convert/ansi.h"
#include "tcp/tcp_event_handler.h"
#include "tcp/tcp_event_view.h"
#include "tcp/tcp_texts.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

using Side = TcpEventView::Side;
using Entry = TcpEventShown::Entry;
using Received = TcpEventShown::Received;

// The cases expect 0 for an empty string, zero, a value above 65535, trailing letters, a sign and
// a word, while spaces around a number are accepted.
TEST(TcpTexts, LogLinesAndPorts)
{
    // The expected line is the date and time as yyyy-MM-dd hh:mm:ss, then " -> ", then the
    // message, with no milliseconds by default.
    const QDateTime time(QDate(2024, 5, 6), QTime(7, 8, 9));
    EXPECT_EQ(tcptext::logLine(QStringLiteral("启动服务端成功!"), time), "2024-05-06 07:08:09 -> 启动服务端成功!");
    EXPECT_EQ(tcptext::parsePort(QStringLiteral("8080")), 8080);
    EXPECT_EQ(tcptext::parsePort(QStringLiteral(" 1 ")), 1);
    for (const char* bad : {"", "0", "65536", "80a", "-1", "http"})
        EXPECT_EQ(tcptext::parsePort(QString::fromLatin1(bad)), 0) << bad;
}

TEST(TcpEventView, EachSideWritesItsOwnLines)
{
    TcpEventView client(Side::Client);
    TcpEventView server(Side::Server);
    // Each row pairs an event with the line expected on each side; a null server line means that
    // event is checked on the client only.
    const struct {
        TcpEvent event;
        const char* clientLine;
        const char* serverLine;
    } lines[] = {
        {kTcpConnectFailed, "7 -> Tag:1234 -> 连接失败", nullptr},
        {kTcpClosed, "7 -> Tag:1234 -> 断开连接", "客户离开"},
        {kTcpConnected, "7 -> Tag:1234 -> 链接成功", "客户进入"},
        {kTcpReceived, "7 -> Tag:1234 -> 数据到达", "数据到达"},
        {kTcpSent, "7 -> Tag:1234 -> 发送成功", "发送成功"},
        {kTcpSendFailed, "7 -> Tag:1234 -> 发送失败", "发送失败"},
    };
    for (const auto& l : lines) {
        // On the client the third field (7) leads the line and the handle 1234 follows "Tag:",
        // while the server passes 0 there and gets only the event text.
        EXPECT_EQ(client.show({l.event, 1234, 7, "x", DataForm::Hex, {}, {}}).logMessage,
                  QString::fromUtf8(l.clientLine));
        if (l.serverLine) {
            EXPECT_EQ(server.show({l.event, 1234, 0, "x", DataForm::Hex, {}, {}}).logMessage,
                      QString::fromUtf8(l.serverLine));
        }
    }
    // A server connect that carries a peer text gives an Add entry with that text, the matching
    // close gives Remove, and a client connect failure leaves the entries alone.
    const TcpEventShown added
        = server.show({kTcpConnected, 5, 0, {}, DataForm::Hex, {}, QStringLiteral("127.0.0.1:50000")});
    EXPECT_EQ(added.entry, Entry::Add);
    EXPECT_EQ(added.entryText, "127.0.0.1:50000");
    EXPECT_EQ(server.show({kTcpClosed, 5, 0, {}, DataForm::Hex, {}, {}}).entry, Entry::Remove);
    EXPECT_EQ(client.show({kTcpConnectFailed, 5, 1, {}, DataForm::Hex, {}, {}}).entry, Entry::None);
}

TEST(TcpEventView, ReceivedDataInEachForm)
{
    TcpEventView client(Side::Client);
    TcpEventView server(Side::Server);
    // Twenty bytes are enough to show the client's hex form breaking after sixteen bytes with
    // CRLF, while the server's hex runs on with no spaces.
    const QByteArray twenty = "ABCDEFGHIJKLMNOPQRST";
    const struct {
        DataForm form;
        const char* clientText;
        const char* serverText;
    } cases[] = {
        {DataForm::Hex, "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\r\n51 52 53 54 ",
         "4142434445464748494A4B4C4D4E4F5051525354"},
        {DataForm::List, "{65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,84}",
         "{65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,84}"},
        {DataForm::Text, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
        {DataForm::Escaped, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
    };
    // Client results ask for Append and server results for Replace, in every form.
    for (const auto& c : cases) {
        const TcpEventShown fromClient
            = client.show({kTcpReceived, 1, 1, twenty, c.form, QStringLiteral("GB2312"), {}});
        EXPECT_EQ(fromClient.received, Received::Append);
        EXPECT_EQ(fromClient.receivedText, QString::fromUtf8(c.clientText));
        const TcpEventShown fromServer = server.show({kTcpReceived, 1, 0, twenty, c.form, {}, {}});
        EXPECT_EQ(fromServer.received, Received::Replace);
        EXPECT_EQ(fromServer.receivedText, QString::fromUtf8(c.serverText));
    }
    // Escaped text, on either side in the chosen charset, shows every byte.
    const QByteArray mixed("\xe4\xb8\xad\0\r\n", 6);
    EXPECT_EQ(server.show({kTcpReceived, 1, 0, mixed, DataForm::Escaped, QStringLiteral("UTF-8"), {}}).receivedText,
              QString::fromUtf8("中\\0\\r\\n"));
    // Read as GBK, the bytes that make no character come out as a \x escape, while the zero, CR
    // and LF keep their escapes.
    EXPECT_EQ(client.show({kTcpReceived, 1, 1, mixed, DataForm::Escaped, QStringLiteral("GBK"), {}}).receivedText,
              QString::fromUtf8("涓\\xAD\\0\\r\\n"));
    // Text ends at a zero byte; nothing shown is nothing replaced.
    EXPECT_EQ(server.show({kTcpReceived, 1, 0, QByteArray("\0A", 2), DataForm::Text, {}, {}}).received, Received::None);
    // An unknown charset decodes nothing.
    EXPECT_EQ(client.show({kTcpReceived, 1, 1, "A", DataForm::Text, QStringLiteral("no-such-charset"), {}}).received,
              Received::None);
}

// A character whose bytes arrive in two events is shown whole, per connection.
TEST(TcpEventView, TextSplitAcrossEventsIsDecodedWhole)
{
    const QByteArray utf8 = QStringLiteral("中文").toUtf8(); // E4 B8 AD E6 96 87
    TcpEventView client(Side::Client);
    // Feeds one piece as UTF-8 text on the given handle and returns only what that event shows.
    const auto text = [&](quintptr handle, const QByteArray& piece) {
        return client.show({kTcpReceived, handle, 1, piece, DataForm::Text, QStringLiteral("UTF-8"), {}}).receivedText;
    };
    // Handle 1 gets the first two bytes of a three-byte character, so nothing is shown and both
    // bytes are held.
    EXPECT_EQ(text(1, utf8.left(2)), "");
    EXPECT_EQ(text(2, utf8.left(4)), "中"); // another connection, decoded on its own
    // The held bytes join the rest, so both characters come out in this one event.
    EXPECT_EQ(text(1, utf8.mid(2)), "中文");
    EXPECT_EQ(text(2, utf8.mid(4)), "文");
    // A connection that ends takes its half character with it.
    text(3, utf8.left(1));
    client.show({kTcpClosed, 3, 1, {}, DataForm::Text, {}, {}});
    // After the close, handle 3 starts empty, so "A" is not joined to the byte left over from
    // before.
    EXPECT_EQ(text(3, "A"), "A");
    // A sequence that the next piece breaks off gives one replacement, and the byte that broke
    // it stays.
    EXPECT_EQ(text(4, "3\xd5"), "3");
    // The held byte meets "A", which cannot continue it, so one replacement character is shown and
    // then "A".
    EXPECT_EQ(text(4, "A"), QString(QChar::ReplacementCharacter) + "A");

    const QByteArray gbk = "\xd6\xd0\xce\xc4"; // 中文 in GBK
    TcpEventView server(Side::Server);
    // With no charset given, the server decodes these bytes as GBK: three bytes give one character
    // and hold back the lone lead byte, which pairs with the fourth byte in the next event.
    EXPECT_EQ(server.show({kTcpReceived, 1, 0, gbk.left(3), DataForm::Text, {}, {}}).receivedText, "中");
    EXPECT_EQ(server.show({kTcpReceived, 1, 0, gbk.mid(3), DataForm::Text, {}, {}}).receivedText, "文");
    // Bytes that are no GBK character keep the system code page's reversible form, also when
    // a held-back lead byte finds no second byte in the next piece.
    const QString raw81(QChar(char16_t(kAnsiRawByteFirst + 1)));
    EXPECT_EQ(server.show({kTcpReceived, 2, 0, "\x81 A", DataForm::Text, {}, {}}).receivedText, raw81 + " A");
    // The trailing lead byte is held back, so only "B" shows; the space in the next event cannot
    // follow it, so it comes out in its raw form before " C".
    EXPECT_EQ(server.show({kTcpReceived, 2, 0, "B\x81", DataForm::Text, {}, {}}).receivedText, "B");
    EXPECT_EQ(server.show({kTcpReceived, 2, 0, " C", DataForm::Text, {}, {}}).receivedText, raw81 + " C");
}

} // namespace
