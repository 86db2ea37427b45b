/*
 * Runs the lanzhou-cli binary as a child process against a local TlsServer and checks what it
 * prints and how it exits. The first test loops over four cases. Each case gets a fresh server and
 * a fresh process, and varies whether SSL_CERT_FILE names the server's own certificate, which host
 * is dialled and whether --insecure is given. Output is polled from stdout into one string until
 * an expected text appears, a deadline passes or the process ends. Passing cases then send a line
 * each way and, after the client exits, check that the server read it. A second test does the same
 * with a reply-rules file, and a third checks that --insecure without --tls is rejected.
 */
#include "support/test_support.h"
#include "support/tls_peer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

using testsupport::Certificate;
using testsupport::TlsServer;

// lanzhou-cli tcp connect --tls against openssl s_server: the system's trusted certificates
// are the one file SSL_CERT_FILE names, when given.
TEST(CliTcpTls, TheCertificateIsCheckedAgainstTrustAndHostUnlessInsecure)
{
    // One certificate serves all four cases; ok() must hold before any server can present it, and
    // its file path, cert(), doubles as the trust file in the trusted cases.
    Certificate certificate;
    ASSERT_TRUE(certificate.ok());
    // In each row, line is a text expected somewhere in stdout and exitCode is the expected exit
    // status. Trusted and dialled as localhost passes. Trusted but dialled by IP fails on the name
    // check. Untrusted fails as self-signed. Untrusted with --insecure prints the failure and
    // carries on.
    const struct {
        bool trusted; // SSL_CERT_FILE is the server's own certificate
        const char* host;
        bool insecure;
        int exitCode;
        const char* line;
    } cases[] = {
        {true, "localhost", false, 0, "证书验证通过"},
        {true, "127.0.0.1", false, 1, "连接失败: 证书验证失败: IP address mismatch"},
        {false, "localhost", false, 1, "连接失败: 证书验证失败: self-signed certificate"},
        {false, "localhost", true, 0, "证书验证失败(已忽略): self-signed certificate"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the row, for example "localhost trusted" for the first one or
        // "localhost insecure" for the last.
        SCOPED_TRACE(std::string(c.host) + (c.trusted ? " trusted" : "") + (c.insecure ? " insecure" : ""));
        // A new server for each case, since the server reports what it read once its one client
        // has gone; a port of 0 means it could not listen.
        TlsServer server(certificate);
        ASSERT_NE(server.port(), 0);
        QProcess cli;
        // Starting from the system environment keeps everything else the process needs, and only
        // the two trust variables are overridden.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (c.trusted)
            environment.insert(QStringLiteral("SSL_CERT_FILE"), certificate.cert());
        else
            environment.insert(QStringLiteral("SSL_CERT_FILE"), QStringLiteral("/nonexistent"));
        // Pointing SSL_CERT_DIR nowhere as well keeps a system certificate directory from adding
        // trust, so SSL_CERT_FILE is the only source, and a nonexistent file means nothing is
        // trusted.
        environment.insert(QStringLiteral("SSL_CERT_DIR"), QStringLiteral("/nonexistent"));
        cli.setProcessEnvironment(environment);
        QStringList args {"tcp", "connect", c.host, QString::number(server.port()), "--tls", "--form", "text"};
        if (c.insecure)
            args << "--insecure";
        cli.start(QStringLiteral(LANZHOU_CLI_PATH), args);
        ASSERT_TRUE(cli.waitForStarted());
        QString output;
        // Appends to the shared output, so a later call also sees text read by an earlier one. It
        // polls in 100 ms steps for up to 10 s. Once the process has stopped, it reads once more
        // to catch anything still buffered and returns instead of waiting out the deadline.
        const auto waitForOutput = [&](const QString& text) {
            QDeadlineTimer deadline(10000);
            while (!output.contains(text) && !deadline.hasExpired()) {
                cli.waitForReadyRead(100);
                output += QString::fromUtf8(cli.readAllStandardOutput());
                if (cli.state() == QProcess::NotRunning) {
                    output += QString::fromUtf8(cli.readAllStandardOutput());
                    break;
                }
            }
            return output.contains(text);
        };
        // The expected text is searched for, not matched whole, so it may sit inside a longer line
        // such as one with a connection-failure prefix.
        EXPECT_TRUE(waitForOutput(QString::fromUtf8(c.line))) << output.toStdString();
        // Only the cases expected to exit 0 have a live connection to send data over.
        if (c.exitCode == 0) {
            // Data both ways: an input line reaches the server in the clear, and its answer
            // comes back.
            EXPECT_TRUE(waitForOutput(QStringLiteral("链接成功 [127.0.0.1:%1]").arg(server.port())));
            // This goes to the CLI's stdin, while server.write goes over TLS to the CLI, which
            // prints what it receives.
            cli.write("ping over tls\n");
            server.write("pong over tls\n");
            EXPECT_TRUE(waitForOutput(QStringLiteral("pong over tls"))) << output.toStdString();
            // Ending stdin is what lets the CLI finish; the passing cases depend on it to exit
            // within the 20 s wait below.
            cli.closeWriteChannel();
        }
        // Failing cases get no input and are expected to exit on their own after printing their
        // failure line.
        ASSERT_TRUE(cli.waitForFinished(20000));
        EXPECT_EQ(cli.exitCode(), c.exitCode) << output.toStdString();
        // The server writes what it read when its one client has gone.
        if (c.exitCode == 0) {
            // Checked only after the CLI has exited, because the server shows what it read once
            // its client has gone.
            EXPECT_TRUE(server.waitFor(QRegularExpression(QStringLiteral("ping over tls"))));
        }
    }
}

// An auto-reply on a TLS connection is sealed as the user's sends are: the server reads it in
// the clear.
TEST(CliTcpTls, RulesAnswerOverTls)
{
    Certificate certificate;
    ASSERT_TRUE(certificate.ok());
    TlsServer server(certificate);
    ASSERT_NE(server.port(), 0);
    // One rule: any text starting with "hello" is answered with the reply, where {{COUNTER}}
    // becomes 1 for the first answer, as the expected output below shows.
    const QString rules = testsupport::writeTempFile(
        QStringLiteral("tls-rules.json"),
        R"J([{"match":"prefix","pattern":"hello","form":"text","reply":"answered by rule {{COUNTER}}\n"}])J");
    QProcess cli;
    // --insecure because no trust file is set here; certificate checking is not what this test is
    // about.
    cli.start(QStringLiteral(LANZHOU_CLI_PATH), {"tcp", "connect", "localhost", QString::number(server.port()), "--tls",
                                                 "--insecure", "--form", "text", "--reply-rules", rules});
    ASSERT_TRUE(cli.waitForStarted());
    QString output;
    // Unlike the first test's helper, this one stops as soon as the process is no longer running,
    // with no last read.
    const auto waitForOutput = [&](const QString& text) {
        QDeadlineTimer deadline(10000);
        while (!output.contains(text) && !deadline.hasExpired() && cli.state() != QProcess::NotRunning) {
            cli.waitForReadyRead(100);
            output += QString::fromUtf8(cli.readAllStandardOutput());
        }
        return output.contains(text);
    };
    // An ASSERT, because without the connection the rule can never fire.
    ASSERT_TRUE(waitForOutput(QStringLiteral("链接成功 [127.0.0.1:%1]").arg(server.port()))) << output.toStdString();
    server.write("hello from the server\n");
    // "\\n" is a literal backslash and n: the CLI prints the reply's line break escaped on its log
    // line.
    EXPECT_TRUE(waitForOutput(QStringLiteral("自动回复(规则1): answered by rule 1\\n"))) << output.toStdString();
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(20000));
    // The server reading the reply as plain text shows it went through the TLS layer like the
    // user's own sends.
    EXPECT_TRUE(server.waitFor(QRegularExpression(QStringLiteral("answered by rule 1"))));
}

TEST(CliTcpTls, InsecureWithoutTlsIsAnUnusableArgument)
{
    // The arguments are rejected before any connection is tried; exit 2 marks a usage error, with
    // exactly one line on stderr.
    const auto r = testsupport::runCli({"tcp", "connect", "127.0.0.1", "9", "--insecure"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.count('\n'), 1);
}

} // namespace
