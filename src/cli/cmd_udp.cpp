/*
 * Implements the udp command with a listen and a send side. run parses the options into an
 * Options, compiles any reply rules, rejects a port parsed as 0 for both sides and, under
 * cli::runWithQt, calls runListen or runSend. Each creates a LineOutput, a Wakeup and then a
 * UdpSession with direct delivery, routes the session's log lines and datagrams to standard output
 * through printSession, configures and opens the session, and loops: each input line becomes one
 * datagram, one the socket has no room for is held and retried first, and poll waits on the wakeup
 * descriptor and standard input. listen runs until a stop signal; send ends a set time after its
 * last datagram has left.
 */
#include "cli/command_p.h"
#include "cli/stream_io_p.h"

#include "tcp/data_form.h"
#include "tcp/host_lookup.h"
#include "tcp/reply_rules.h"
#include "tcp/tcp_texts.h"
#include "tcp/udp_session.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr char kName[] = "udp";

constexpr char kHelp[] = "The UDP side of the TCP调试 page without a window. Standard output gets each log line\n"
                         "as the page writes it (a line about a datagram ends with its peer's address in\n"
                         "brackets), and the data of each datagram that arrives, one item a line.\n"
                         "Each line of standard input is one datagram, read in the chosen form (default hex);\n"
                         "datagrams are up to 65,507 bytes, a longer line is refused with its reason.\n"
                         "\n"
                         "listen  binds PORT, sends each input line to the peer that sent last, and runs until\n"
                         "        SIGINT or SIGTERM stops it.\n"
                         "send    sends each input line to HOST:PORT from a port the system chooses, prints the\n"
                         "        answers, and exits --wait milliseconds (default 1000) after the last send has\n"
                         "        left. Exit 1 when a datagram could not be sent.\n"
                         "\n"
                         "listen --reply-rules FILE answers each datagram by the auto-reply rules of FILE, the\n"
                         "same file as lanzhou-cli tcp --reply-rules takes (see its --help); the reply goes back\n"
                         "to the datagram's sender and is logged.\n";

using cli::stream::InputLines;
using cli::stream::LineOutput;
using cli::stream::Wakeup;

// A line past this many bytes cannot be a datagram in any form (an escaped byte takes at most
// four characters), so no more of it is kept.
constexpr qsizetype kMaxInputLine = 4 * 65507 + 16;

// Prints what the session shows, and wakes the main thread at every log line.
void printSession(LineOutput& out, UdpSession& session, std::function<void()> wake)
{
    // out is captured by reference, so it must outlive the session; both runners declare it before
    // the session.
    QObject::connect(&session, &UdpSession::logLines, [&out, wake](const QStringList& lines, bool) {
        for (const QString& text : lines)
            out.line(text);
        wake();
    });
    QObject::connect(&session, &UdpSession::received, [&out](const QList<TcpReceivedPiece>& pieces) {
        out.received(pieces, LineOutput::FinalBreak::Dropped);
    });
}

struct Options {
    DataForm form = DataForm::Hex;
    QString charset;
    bool milliseconds = false;
    std::shared_ptr<const ReplyRules> rules; // listen: the auto-reply rules, if any
};

std::optional<QByteArray> sendBytes(UdpSession& session, const QString& line, const Options& o)
{
    // Conversion messages go into the session's own log, so they come out like its lines, not as
    // separately stamped command lines.
    return cli::stream::sendBytes(line, o.form, o.charset,
                                  [&session](const QString& text) { session.AppendLog(text); });
}

// Applied before Open in both runners.
void configure(UdpSession& session, const Options& o)
{
    session.setDataForm(o.form);
    session.setCharset(o.charset);
    session.setMilliseconds(o.milliseconds);
}

// ---- listen ----

int runListen(int port, const Options& o)
{
    const cli::stream::StopSignals stop; // before the session starts its workers

    LineOutput out;
    Wakeup wakeup;
    UdpSession session(UdpSession::Delivery::Direct); // last: its workers use everything above
    printSession(out, session, [&wakeup] { wakeup.wake(); });
    configure(session, o);
    QString failure;
    // A socket that cannot be bound ends the command with its reason and kExitFailed.
    if (!session.Open(TcpSide::Server, port, &failure))
        return cli::fail(kName, failure, cli::kExitFailed);
    // Answered on the worker, back to each datagram's sender.
    session.setAnswerer(TcpSide::Server, ruleAnswerer(o.rules, o.charset, &session));

    InputLines input(kMaxInputLine);
    bool inputOpen = true;
    std::optional<QByteArray> held; // a datagram the socket has no room for yet
    for (;;) {
        bool full = false;
        for (;;) {
            if (!held) {
                const std::optional<QString> line = input.next();
                if (!line)
                    break;
                held = sendBytes(session, *line, o);
                if (!held)
                    continue;
            }
            const UdpSendResult result = session.SendToLastSender(TcpSide::Server, *held);
            if (result == UdpSendResult::Full) {
                full = true;
                break;
            }
            // Reported with status 0 and the return ignored, so the listener keeps running.
            if (result == UdpSendResult::NotOpen)
                cli::fail(kName, QStringLiteral("no peer to send to"), 0);
            else if (result != UdpSendResult::Sent)
                session.AppendLog(UdpSession::sendRefusal(result, held->size()));
            held.reset();
        }
        // Standard input is watched only while it is open and the socket has room; the loop ends
        // when waitWhileListening returns false.
        if (!cli::stream::waitWhileListening(stop, wakeup, input, inputOpen && !full, &inputOpen))
            break;
    }
    session.Close(TcpSide::Server);
    return cli::kExitOk;
}

// ---- send ----

int runSend(const QString& host, int port, int waitMs, const Options& o)
{
    LineOutput out;
    Wakeup wakeup;
    UdpSession session(UdpSession::Delivery::Direct); // last: its workers use everything above
    printSession(out, session, [&wakeup] { wakeup.wake(); });
    configure(session, o);
    // The host is resolved before the socket opens, so an unknown host fails without opening one.
    const QString address = HostLookup::resolve(host);
    if (address.isEmpty())
        return cli::fail(kName, QStringLiteral("无法解析地址 %1").arg(host), cli::kExitFailed);
    QString failure;
    if (!session.Open(TcpSide::Client, 0, &failure))
        return cli::fail(kName, failure, cli::kExitFailed);

    // Becomes kExitFailed on any line that cannot be converted or sent, but the remaining lines
    // are still sent.
    int status = cli::kExitOk;
    InputLines input(kMaxInputLine);
    std::optional<QByteArray> held;
    std::optional<QElapsedTimer> quiet; // since the last send left, once input has ended
    for (;;) {
        bool full = false;
        for (;;) {
            if (!held) {
                const std::optional<QString> line = input.next();
                if (!line)
                    break;
                held = sendBytes(session, *line, o);
                // The line is skipped and counts against the exit status.
                if (!held) {
                    status = cli::kExitFailed;
                    continue;
                }
            }
            const UdpSendResult result = session.SendTo(TcpSide::Client, address, port, *held);
            if (result == UdpSendResult::Full) {
                full = true;
                break;
            }
            if (result != UdpSendResult::Sent) {
                session.AppendLog(UdpSession::sendRefusal(result, held->size()));
                status = cli::kExitFailed;
            }
            held.reset();
        }
        // The quiet timer starts only once: input has ended, nothing is held and the session has
        // no bytes waiting, so the wait counts from the moment the last datagram left.
        if (input.ended() && !held && !quiet && session.WaitingBytes(TcpSide::Client) == 0) {
            quiet.emplace();
            quiet->start();
        }
        int timeout = -1;
        if (quiet) {
            // The remaining wait: with --wait 1000 and 400 ms gone, poll waits at most 600 ms; at
            // 0 the loop ends, and answers arriving meanwhile wake it through the wakeup
            // descriptor.
            timeout = int(qMax<qint64>(0, waitMs - quiet->elapsed()));
            if (timeout == 0)
                break;
        }
        // Standard input is left out once it has ended or while the socket is full.
        pollfd fds[2] = {{wakeup.fd(), POLLIN, 0}, {!input.ended() && !full ? STDIN_FILENO : -1, POLLIN, 0}};
        // EINTR only means another pass.
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            return cli::kExitFailed;
        if (fds[0].revents & POLLIN)
            wakeup.drain();
        // The return value is not kept; input.ended() tells the loop when input is over.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            input.readSome();
    }
    session.Close(TcpSide::Client, false);
    return status;
}

int run(cli::CommandLine& line)
{
    std::string form = "hex";
    std::string charset = "GB2312";
    std::string host;
    std::string port;
    int waitMs = 1000;
    bool milliseconds = false;
    CLI::App& app = line.app();
    app.add_option("--form", form, "how data is shown and input lines are read: hex (default), text, list or escaped")
        ->type_name("FORM")
        ->check(CLI::IsMember({"hex", "text", "list", "escaped"}));
    app.add_option("--charset", charset, "what received text and escaped text are in (default GB2312)")
        ->type_name("NAME");
    app.add_flag("--ms", milliseconds, "time stamps with milliseconds, as the page's 毫秒 switch");
    app.require_subcommand(1);
    CLI::App* listen = app.add_subcommand("listen", "binds PORT and answers the peer that sent last")->fallthrough();
    listen->add_option("PORT", port)->required();
    std::string rulesFile;
    // Only listen takes --reply-rules; send leaves Options::rules null.
    listen->add_option("--reply-rules", rulesFile, "answers each datagram by the auto-reply rules of FILE (JSON)")
        ->type_name("FILE");
    CLI::App* send = app.add_subcommand("send", "sends datagrams to HOST:PORT and prints the answers")->fallthrough();
    send->add_option("HOST", host)->required();
    send->add_option("PORT", port)->required();
    // Up to one day; 0 ends the command as soon as the last datagram has left.
    send->add_option("--wait", waitMs, "how long answers are awaited after the last send (default 1000)")
        ->type_name("MS")
        ->check(CLI::Range(0, 86400000));
    app.footer(kHelp);
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    return cli::runWithQt(line, [&] {
        Options o;
        // IsMember limits the name, so Hex is only a fallback.
        o.form = cli::stream::parseDataForm(cli::qText(form)).value_or(DataForm::Hex);
        o.charset = cli::qText(charset);
        o.milliseconds = milliseconds;
        // Either step's failure leaves o.rules null, and error then holds the reason.
        if (!rulesFile.empty()) {
            QList<ReplyRule> read;
            QString error;
            if (replyrules::readFile(cli::qText(rulesFile), &read, &error))
                o.rules = ReplyRules::compile(read, o.charset, &error);
            if (!o.rules)
                return cli::fail(kName, QStringLiteral("--reply-rules: %1").arg(error), cli::kExitUsage);
        }
        // Both sides reject a port parsed as 0 before any socket opens.
        const int portNumber = tcptext::parsePort(cli::qText(port));
        if (portNumber == 0)
            return cli::fail(kName, QStringLiteral("PORT must be a number from 1 to 65535"), cli::kExitUsage);
        if (listen->parsed())
            return runListen(portNumber, o);
        return runSend(cli::qText(host), portNumber, waitMs, o);
    });
}

} // namespace

LANZHOU_CLI_COMMAND(kName,
                    "listen PORT [--reply-rules FILE] | send HOST PORT [--wait MS] [--form hex|text|list|escaped] "
                    "[--charset NAME] [--ms]",
                    "the UDP side of the TCP调试 page: datagrams in and out, each with its peer", run);
