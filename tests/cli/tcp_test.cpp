#include "support/cli_lines.h"
#include "support/socket_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace {

const QString kStarted = QStringLiteral("启动服务端成功!");
const QString kStopped = QStringLiteral("服务端关闭成功!");

using testsupport::SocketListener;
using testsupport::SocketPeer;

// lanzhou-cli tcp running beside the test.
class CliTcp : public testsupport::CliLines {
public:
    explicit CliTcp(const QStringList& args)
        : CliLines(QStringLiteral("tcp"), args)
    {
    }
    int exitCode(int timeoutMs = 10000) { return CliLines::exitCode(timeoutMs); }
};

TEST(CliTcp, ListenServesPeersUntilStopped)
{
    std::unique_ptr<CliTcp> server;
    const int port = testsupport::startOnFreePort([&](int p) {
        server = std::make_unique<CliTcp>(QStringList {"listen", QString::number(p)});
        return server->nextLine() == kStarted;
    });
    ASSERT_NE(port, 0);

    SocketPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    // Every line about a peer names it by its address, as the page's do.
    const QString about = QStringLiteral(" [127.0.0.1:%1]").arg(peer.localPort());
    EXPECT_EQ(server->nextLine(), "客户进入" + about);
    peer.send("AB");
    EXPECT_EQ(server->nextLine(), "数据到达" + about);
    EXPECT_EQ(server->nextLine(), "4142"); // as the server side shows it: plain digits

    // Each input line is one send to the most recent peer, read as the page reads it.
    server->write("43 44\r\n4G\n");
    EXPECT_EQ(peer.receive(2), "CD");
    // The refusal is written at once, the send's line when the send ends: either may be first.
    QStringList lines {server->nextLine(), server->nextLine()};
    lines.sort();
    EXPECT_EQ(lines, QStringList({QStringLiteral("发送成功") + about,
                                  QStringLiteral("发送数据不是有效的十六进制(只能有 0-9 A-F 和空格、换行)，未发送")}));
    server->endInput(); // the server keeps running
    peer.close();
    EXPECT_EQ(server->nextLine(), "客户离开" + about);

    server->process().terminate();
    EXPECT_EQ(server->nextLine(), kStopped);
    EXPECT_EQ(server->exitCode(), 0);
}

TEST(CliTcp, ListenOnATakenPortSaysWhy)
{
    SocketListener taken;
    const auto r = testsupport::runCli({"tcp", "listen", QString::number(taken.port())});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err.count('\n'), 1);
    EXPECT_TRUE(r.err.contains("端口已被占用")) << r.err.toStdString();
}

TEST(CliTcp, ConnectSendsItsInputAndEndsWithIt)
{
    SocketListener listener;
    CliTcp client({"connect", "localhost", QString::number(listener.port()), "--form", "text", "--charset", "UTF-8"});
    SocketPeer peer = listener.accept();
    ASSERT_TRUE(peer.isOpen());
    const QString connected = client.nextLine();
    const QString about = QStringLiteral(" [127.0.0.1:%1]").arg(listener.port());
    EXPECT_TRUE(connected.contains(
        QRegularExpression(QStringLiteral("^1 -> Tag:\\d+ -> 链接成功 \\[127\\.0\\.0\\.1:\\d+\\]$"))))
        << connected.toStdString();
    EXPECT_TRUE(connected.endsWith(about));
    const QString prefix = connected.left(connected.lastIndexOf(QStringLiteral(" -> ")) + 4);

    // A character split between two receives comes out whole.
    const QByteArray text = QStringLiteral("中文").toUtf8();
    peer.send(text.left(4));
    EXPECT_EQ(client.nextLine(), prefix + "数据到达" + about);
    EXPECT_EQ(client.nextLine(), "中");
    peer.send(text.mid(4));
    EXPECT_EQ(client.nextLine(), prefix + "数据到达" + about);
    EXPECT_EQ(client.nextLine(), "文");

    client.write("hello 中\n");
    client.endInput();
    EXPECT_EQ(peer.receive(8), "hello \xd6\xd0"); // text is sent in the system code page
    // A send's line names the connection as every other line about it does.
    EXPECT_EQ(client.nextLine(), prefix + "发送成功" + about);
    EXPECT_TRUE(peer.waitForClose());
    EXPECT_EQ(client.nextLine(), prefix + "断开连接" + about);
    EXPECT_EQ(client.exitCode(), 0);
}

TEST(CliTcp, ConnectEndsWhenThePeerCloses)
{
    SocketListener listener;
    CliTcp client({"connect", "127.0.0.1", QString::number(listener.port())});
    SocketPeer peer = listener.accept();
    const QString about = QStringLiteral(" [127.0.0.1:%1]").arg(listener.port());
    EXPECT_TRUE(client.nextLine().endsWith("链接成功" + about));
    peer.send("ABCDEFGHIJKLMNOPQRST");
    EXPECT_TRUE(client.nextLine().endsWith("数据到达" + about));
    EXPECT_EQ(client.nextLine(), "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50");
    EXPECT_EQ(client.nextLine(), "51 52 53 54 ");
    peer.close();
    EXPECT_TRUE(client.nextLine().endsWith("断开连接" + about));
    EXPECT_EQ(client.exitCode(), 0);
}

// How far the process has read its standard input, a regular file.
qint64 inputPosition(qint64 pid)
{
    QFile info(QStringLiteral("/proc/%1/fdinfo/0").arg(pid));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = info.readAll();
    const qsizetype at = text.indexOf("pos:");
    return at < 0 ? -1 : text.mid(at + 4, text.indexOf('\n', at) - at - 4).trimmed().toLongLong();
}

// Whether the process's main thread sleeps.
bool mainThreadSleeps(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "S";
}

// A peer that reads nothing: the client reads no more input than the sends a connection may
// have waiting, and when the peer resets, each waiting send fails once.
TEST(CliTcp, ConnectStopsReadingWhileThePeerTakesNothing)
{
    const QByteArray line = QByteArray(4095, 'x') + '\n';
    QTemporaryFile input;
    ASSERT_TRUE(input.open());
    for (int i = 0; i < 16384; ++i) // 64 MiB
        input.write(line);
    input.close();
    SocketListener listener;
    QProcess client;
    client.setStandardInputFile(input.fileName());
    client.start(QStringLiteral(LANZHOU_CLI_PATH),
                 {"tcp", "connect", "127.0.0.1", QString::number(listener.port()), "--form", "text"});
    SocketPeer peer = listener.accept();
    ASSERT_TRUE(peer.isOpen());
    QByteArray out;
    qint64 position = 0;
    int still = 0;
    // Until the client sleeps with input left, or has read it all.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            out += client.readAllStandardOutput();
            const qint64 now = inputPosition(client.processId());
            if (now == input.size())
                return true;
            still = now == position && now > 0 && mainThreadSleeps(client.processId()) ? still + 1 : 0;
            position = now;
            return still >= 5;
        },
        60000));
    ASSERT_LT(position, input.size());
    const qint64 sent = out.count("-> 发送成功") * line.size();
    // What was read and is not sent yet: the sends waiting, and a read's worth of lines.
    EXPECT_LE(position - sent, 4 * 1024 * 1024 + 65536 + line.size()) << position << " " << sent;

    peer.reset();
    ASSERT_TRUE(client.waitForFinished(10000));
    out += client.readAllStandardOutput();
    const qint64 failed = out.count("-> 发送失败");
    EXPECT_GT(failed, 0);
    EXPECT_LE(failed * line.size(), position - sent);
    EXPECT_EQ(client.exitCode(), 0);
}

TEST(CliTcp, AFailedConnectExitsWithItsLine)
{
    const testsupport::RefusingPort refusing;
    const auto r = testsupport::runCli({"tcp", "connect", "127.0.0.1", QString::number(refusing.port())});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QRegularExpression(
        QStringLiteral("^\\S+ \\S+ -> 1 -> Tag:\\d+ -> 连接失败 \\[127\\.0\\.0\\.1:%1\\]\n$").arg(refusing.port()))))
        << r.out.toStdString();
}

TEST(CliTcp, TheTwoSidesTalkToEachOther)
{
    std::unique_ptr<CliTcp> server;
    const int port = testsupport::startOnFreePort([&](int p) {
        server = std::make_unique<CliTcp>(QStringList {"listen", QString::number(p), "--form", "list"});
        return server->nextLine() == kStarted;
    });
    ASSERT_NE(port, 0);
    CliTcp client({"connect", "127.0.0.1", QString::number(port), "--form", "list"});
    const QString serverAbout = QStringLiteral(" [127.0.0.1:%1]").arg(port);
    EXPECT_TRUE(client.nextLine().endsWith("链接成功" + serverAbout));
    // The server names the client by the client's own port.
    const QString entered = server->nextLine();
    ASSERT_TRUE(entered.startsWith("客户进入 [127.0.0.1:")) << entered.toStdString();
    const QString clientAbout = entered.mid(entered.indexOf(QLatin1Char(' ')));

    client.write("{104,105}\n");
    EXPECT_TRUE(client.nextLine().endsWith("发送成功" + serverAbout));
    EXPECT_EQ(server->nextLine(), "数据到达" + clientAbout);
    EXPECT_EQ(server->nextLine(), "{104,105}");
    server->write("{33}\n");
    EXPECT_EQ(server->nextLine(), "发送成功" + clientAbout);
    EXPECT_TRUE(client.nextLine().endsWith("数据到达" + serverAbout));
    EXPECT_EQ(client.nextLine(), "{33}");

    client.endInput();
    EXPECT_TRUE(client.nextLine().endsWith("断开连接" + serverAbout));
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_EQ(server->nextLine(), "客户离开" + clientAbout);
    server->process().terminate();
    EXPECT_EQ(server->exitCode(), 0);
}

TEST(CliTcp, EscapedLinesAreTheirBytes)
{
    std::unique_ptr<CliTcp> server;
    const int port = testsupport::startOnFreePort([&](int p) {
        server = std::make_unique<CliTcp>(
            QStringList {"listen", QString::number(p), "--form", "escaped", "--charset", "UTF-8"});
        return server->nextLine() == kStarted;
    });
    ASSERT_NE(port, 0);
    SocketPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    const QString about = QStringLiteral(" [127.0.0.1:%1]").arg(peer.localPort());
    EXPECT_EQ(server->nextLine(), "客户进入" + about);
    // Received bytes come out on one line, line breaks and all.
    peer.send(QByteArray("\xe4\xb8\xad\r\n\0\xff", 7));
    EXPECT_EQ(server->nextLine(), "数据到达" + about);
    EXPECT_EQ(server->nextLine(), QStringLiteral("中\\r\\n\\0\\xFF"));
    server->write("OK\\r\\n\\x00中\nbad\\q\n");
    EXPECT_EQ(peer.receive(8), QByteArray("OK\r\n\0\xe4\xb8\xad", 8));
    QStringList lines {server->nextLine(), server->nextLine()};
    lines.sort();
    EXPECT_EQ(lines,
              QStringList({QStringLiteral("发送成功") + about,
                           QStringLiteral("发送数据不是有效的转义文本(\\ 后只能是 xNN、r、n、t、0 或 \\)，未发送")}));
}

// 定时发送: the first line is sent the number of times asked, and the end of input waits for
// the repetitions before the client disconnects.
TEST(CliTcp, ConnectRepeatsTheFirstLine)
{
    SocketListener listener;
    CliTcp client(
        {"connect", "127.0.0.1", QString::number(listener.port()), "--form", "text", "--every", "5", "--count", "5"});
    SocketPeer peer = listener.accept();
    ASSERT_TRUE(peer.isOpen());
    client.write("ping\n");
    client.endInput();
    EXPECT_EQ(peer.receive(20), QByteArray("ping").repeated(5));
    EXPECT_TRUE(peer.waitForClose());
    EXPECT_EQ(client.exitCode(), 0);
    const QString out = QString::fromUtf8(client.process().readAllStandardOutput());
    EXPECT_EQ(out.count(QStringLiteral("-> 发送成功")), 5) << out.toStdString();
}

// Both sides answer by rules files: the client's input starts a game of ping-pong that its
// own rule ends after the third answer.
TEST(CliTcp, RulesFilesAnswerOnBothSides)
{
    const QString serverRules = testsupport::writeTempFile(
        QStringLiteral("server-rules.json"),
        R"J([{"match":"prefix","pattern":"PING","form":"text","reply":"PONG {{COUNTER}}","reply_form":"text","enabled":true}])J");
    const QString clientRules = testsupport::writeTempFile(
        QStringLiteral("client-rules.json"),
        R"J([{"match":"regex","pattern":"^PONG ([12])$","form":"text","reply":"PING after $1"}])J");
    std::unique_ptr<CliTcp> server;
    const int port = testsupport::startOnFreePort([&](int p) {
        server = std::make_unique<CliTcp>(
            QStringList {"listen", QString::number(p), "--form", "text", "--reply-rules", serverRules});
        return server->nextLine() == kStarted;
    });
    ASSERT_NE(port, 0);
    CliTcp client({"connect", "127.0.0.1", QString::number(port), "--form", "text", "--reply-rules", clientRules});
    const QString serverAbout = QStringLiteral(" [127.0.0.1:%1]").arg(port);
    EXPECT_TRUE(client.nextLine().endsWith("链接成功" + serverAbout));
    client.write("PING\n");
    EXPECT_TRUE(server->skipTo(QStringLiteral("PING after 2")).hasMatch());
    const QString answered = server->nextLine();
    EXPECT_TRUE(answered.startsWith(QStringLiteral("自动回复(规则1): PONG 3 [127.0.0.1:"))) << answered.toStdString();
    client.endInput();
    EXPECT_EQ(client.exitCode(), 0);
    const QString out = QString::fromUtf8(client.process().readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("-> 自动回复(规则1): PING after 1") + serverAbout)) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("PING after 3")));
    server->process().terminate();
    EXPECT_EQ(server->exitCode(), 0);

    // A file that cannot be used stops the command before it starts, with what is wrong.
    const QString bad = testsupport::writeTempFile(QStringLiteral("bad-rules.json"),
                                                   R"J([{"match":"regex","pattern":"(","form":"text","reply":"x"}])J");
    const auto r = testsupport::runCli({"tcp", "listen", "1", "--reply-rules", bad});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(
        QString::fromUtf8(r.err).startsWith(QStringLiteral("lanzhou-cli tcp: --reply-rules: 规则 1: 正则表达式有误")))
        << r.err.toStdString();
}

TEST(CliTcp, HelpAndUsage)
{
    const auto help = testsupport::runCli({"tcp", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: lanzhou-cli tcp listen PORT"));
    for (const QStringList& bad :
         {QStringList {"tcp"}, QStringList {"tcp", "listen"}, QStringList {"tcp", "listen", "1", "--form", "bin"},
          QStringList {"tcp", "connect", "127.0.0.1", "0"},
          QStringList {"tcp", "connect", "127.0.0.1", "1", "--every", "0"},
          QStringList {"tcp", "connect", "127.0.0.1", "1", "--every", "9", "--count", "-1"}}) {
        const auto r = testsupport::runCli(bad);
        EXPECT_EQ(r.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("lanzhou-cli tcp: ")) << r.err.toStdString();
    }
}

} // namespace
