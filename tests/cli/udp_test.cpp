/*
 * Runs lanzhou-cli udp listen and udp send as child processes and checks the lines they print.
 * CliUdp wraps the support CliLines reader with the "udp" subcommand and Blanks::Trimmed. Tests
 * read one line at a time with nextLine, or use skipTo, which returns a regular-expression match.
 * startListen keeps trying free ports until a listener reports it has bound, so its port is known
 * before any client starts. The tests cover a round trip between sender and listener, replies
 * taken from a rules file, the datagram size limit, and argument errors.
 */
#include "support/cli_lines.h"
#include "support/socket_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>

namespace {

// lanzhou-cli udp running beside the test.
class CliUdp : public testsupport::CliLines {
public:
    // Puts "udp" ahead of the given arguments, so callers pass only the subcommand and its
    // options.
    explicit CliUdp(const QStringList& args)
        : CliLines(QStringLiteral("udp"), args, Blanks::Trimmed)
    {
    }
    // Gives the base exitCode a default wait of 20 seconds.
    int exitCode(int timeoutMs = 20000) { return CliLines::exitCode(timeoutMs); }
};

// lanzhou-cli udp listen on a port that was free, started once it has bound.
std::unique_ptr<CliUdp> startListen(int* port, const QStringList& more = {})
{
    // The server is assigned inside the callback, so the process returned is the one from the
    // attempt that succeeded; the tests treat a returned port of 0 as failure.
    std::unique_ptr<CliUdp> server;
    *port = testsupport::startOnFreePort([&](int p) {
        server = std::make_unique<CliUdp>(QStringList {"listen", QString::number(p)} + more);
        // An attempt counts only if the very first line is the bind-success line for exactly that
        // port; any other first line fails it.
        return server->nextLine() == QStringLiteral("UDP服务端绑定端口 %1 成功!").arg(p);
    });
    return server;
}

TEST(CliUdp, SendAndListenTalkWithEachOtherByAddress)
{
    int port = 0;
    std::unique_ptr<CliUdp> server = startListen(&port);
    ASSERT_NE(port, 0);

    // The client binds its own port, which it prints and which the server will name as the sender.
    CliUdp client({"send", "127.0.0.1", QString::number(port), "--form", "text", "--wait", "300"});
    const QRegularExpressionMatch bound = client.skipTo(QStringLiteral("UDP客户端绑定端口 (\\d+) 成功!"));
    ASSERT_TRUE(bound.hasMatch());
    const QString clientAddress = QStringLiteral("[127.0.0.1:%1]").arg(bound.captured(1));
    client.write("PING\n");
    // The server names the sender by the port the client sent from, and shows the data in hex.
    EXPECT_EQ(server->nextLine(), QStringLiteral("数据到达 4 字节 ") + clientAddress);
    // "PING" is 50 49 4E 47 in ASCII: 4 bytes, so the line break typed after it is not sent.
    EXPECT_EQ(server->nextLine(), QStringLiteral("50 49 4E 47"));

    // An input line of the server goes to the peer that sent last.
    server->write("50 4F 4E 47\n");
    EXPECT_EQ(server->nextLine(), QStringLiteral("发送成功 4 字节 ") + clientAddress);
    const QString serverAddress = QStringLiteral("[127.0.0.1:%1]").arg(port);
    EXPECT_TRUE(client.skipTo(QStringLiteral("数据到达 4 字节 \\") + serverAddress.chopped(1) + "\\]").hasMatch());
    // The client was started with --form text, so it prints the data as text rather than hex.
    EXPECT_EQ(client.nextLine(), QStringLiteral("PONG"));
    // Closing the client's input lets send finish and exit 0.
    client.endInput();
    EXPECT_EQ(client.exitCode(), 0);

    // After terminate the listener still prints its closing line and exits 0.
    server->process().terminate();
    EXPECT_EQ(server->nextLine(), QStringLiteral("UDP服务端已关闭!"));
    EXPECT_EQ(server->exitCode(), 0);
}

// listen --reply-rules answers each datagram by the rules file, back to its sender.
TEST(CliUdp, ListenAnswersByRules)
{
    // Group 1 captures the number and $1 puts it in the reply, while {{COUNTER}} counts replies
    // from 1. So "PING 7" gets "PONG 7 #1" and "PING 9" gets "PONG 9 #2".
    const QString rules = testsupport::writeTempFile(
        QStringLiteral("udp-rules.json"),
        R"J([{"match":"regex","pattern":"^PING (\\d+)$","form":"text","reply":"PONG $1 #{{COUNTER}}"}])J");
    int port = 0;
    std::unique_ptr<CliUdp> server = startListen(&port, {"--reply-rules", rules});
    ASSERT_NE(port, 0);
    CliUdp client({"send", "127.0.0.1", QString::number(port), "--form", "text", "--wait", "500"});
    ASSERT_TRUE(client.skipTo(QStringLiteral("UDP客户端绑定端口 (\\d+) 成功!")).hasMatch());
    client.write("PING 7\nPING 9\n");
    EXPECT_TRUE(client.skipTo(QStringLiteral("^PONG 7 #1$")).hasMatch());
    EXPECT_TRUE(client.skipTo(QStringLiteral("^PONG 9 #2$")).hasMatch());
    // The listener logs each auto-reply with its rule number and the address it went to; the
    // parentheses and dots are escaped to match literally.
    EXPECT_TRUE(
        server->skipTo(QStringLiteral("^自动回复\\(规则1\\): PONG 9 #2 \\[127\\.0\\.0\\.1:\\d+\\]$")).hasMatch());
    client.endInput();
    EXPECT_EQ(client.exitCode(), 0);
}

TEST(CliUdp, ADatagramPastTheLimitIsRefusedWithItsReason)
{
    int port = 0;
    std::unique_ptr<CliUdp> server = startListen(&port);
    ASSERT_NE(port, 0);
    // 65507 is the largest UDP payload over IPv4 (65535 less the 20-byte IP and 8-byte UDP
    // headers). The first line fits exactly and the second is one byte over; neither line break is
    // counted.
    const QByteArray input = QByteArray(65507, 'a') + '\n' + QByteArray(65508, 'b') + '\n';
    const auto r = testsupport::runCli(
        {"udp", "send", "127.0.0.1", QString::number(port), "--form", "text", "--wait", "0"}, input);
    // One refused line makes the whole run exit 1, but the refusal still leaves the earlier
    // datagram sent.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("发送成功 65507 字节")));
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(
        QStringLiteral("数据长度 65508 字节，超过 UDP 数据报的上限 65507 字节，未发送")));
    // The full-size datagram reached the listener intact.
    EXPECT_TRUE(server->skipTo(QStringLiteral("数据到达 65507 字节 .*")).hasMatch());
}

TEST(CliUdp, UnusableArgumentsExitTwoAndHelpZero)
{
    // Rejected before anything runs: listening on port 0, a non-numeric port, a negative wait, an
    // unknown form and a missing subcommand. Each must exit 2 and print exactly one line on
    // stderr.
    for (const QStringList& args : {QStringList {"udp", "listen", "0"}, QStringList {"udp", "send", "127.0.0.1", "x"},
                                    QStringList {"udp", "send", "127.0.0.1", "9", "--wait", "-1"},
                                    QStringList {"udp", "listen", "9", "--form", "bin"}, QStringList {"udp"}}) {
        const auto r = testsupport::runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    EXPECT_EQ(testsupport::runCli({"udp", "--help"}).exitCode, 0);
    // A name that does not resolve is a failed operation.
    EXPECT_EQ(testsupport::runCli({"udp", "send", "no-such-host.invalid", "9"}).exitCode, 1);
}

} // namespace
