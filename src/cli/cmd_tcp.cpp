/*
 * Implements the tcp command, the two sides of the TCP page without a window. run declares the
 * options, reads and compiles any reply rules, and under cli::runWithQt calls runListen or
 * runConnect. Each creates an Output, a Wakeup and then a TcpSession with direct delivery, hooks
 * the session's signals to Output so log lines and received data reach standard output and wake
 * the main thread, and loops: it sends input lines until the session reports Full, keeping the
 * unsent line in held, then polls the wakeup descriptor and standard input. runConnect also
 * follows the connection through a state the session's callbacks set from its workers.
 */
#include "cli/command_p.h"
#include "cli/stream_io_p.h"

#include "tcp/data_form.h"
#include "tcp/host_lookup.h"
#include "tcp/repeat_schedule.h"
#include "tcp/reply_rules.h"
#include "tcp/socket_engine.h"
#include "tcp/tcp_session.h"
#include "tcp/tcp_texts.h"

#include <QDateTime>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr char kName[] = "tcp";

// Shown as the help footer; it documents the input forms, both subcommands and the reply-rules
// file.
constexpr char kHelp[]
    = "The two sides of the TCP调试 page without a window. Standard output gets each log line\n"
      "as the page writes it (a line about one peer ends with its address in brackets), and\n"
      "the data each side shows when it arrives, one item a line.\n"
      "Each line of standard input is one send, read in the chosen form (default hex). In the\n"
      "escaped form \\xNN, \\r, \\n, \\t, \\0 and \\\\ stand for their bytes, the rest is text in\n"
      "--charset.\n"
      "\n"
      "listen   starts the server on PORT, sends to the peer that came last, and runs until\n"
      "         SIGINT or SIGTERM stops it as 关闭 does.\n"
      "connect  connects to HOST:PORT, decodes text with --charset (default GB2312), and at the\n"
      "         end of input or when the peer closes, disconnects as 断开 does. Exit 1 when the\n"
      "         connect fails. With --every, the first input line is sent every MS milliseconds,\n"
      "         --count times (0: until the peer closes), and the end of input waits for them.\n"
      "         With --tls the connection is TLS: its certificate and protocol are logged once the\n"
      "         handshake is done, and a certificate that cannot be verified (against the system's\n"
      "         trusted certificates and HOST) fails the connect with its reason, unless --insecure.\n"
      "\n"
      "--reply-rules FILE answers the peer by the rules of FILE, as the page's 自动回复 does:\n"
      "a JSON array such as\n"
      "  [{\"match\":\"prefix\",\"pattern\":\"PING\",\"form\":\"text\",\"reply\":\"PONG {{COUNTER}}\"}]\n"
      "match: exact, prefix, contains or regex; form and reply_form (default: form): text (in\n"
      "--charset) or hex; enabled (default true). Replies may hold {{TIME}}, {{UNIXTIME}},\n"
      "{{UNIXTIME_MS}}, {{COUNTER}}, {{RANDOM}}, {{HEX:digits}} and a regex's captures $1..$9.\n"
      "The first enabled rule that matches a received block answers it; each reply is logged.\n";

using cli::stream::InputLines;
using cli::stream::LineOutput;
using cli::stream::Wakeup;

// Everything written to standard output: the session's log lines and received data, and the
// command's own log lines, stamped as the session stamps its.
class Output : public LineOutput {
public:
    // milliseconds sets the stamp precision of the command's own lines, matching what
    // setMilliseconds gives the session's lines.
    explicit Output(bool milliseconds)
        : m_milliseconds(milliseconds)
    {
    }

    void log(const QString& message) { line(tcptext::logLine(message, QDateTime::currentDateTime(), m_milliseconds)); }

    // Prints what the session shows, and wakes the main thread at every log line: a send that
    // ended, a peer that came or went.
    void listen(TcpSession& session, std::function<void()> wake)
    {
        // The bool argument is unused here. Waking after every batch lets the main loop retry a
        // held line once a send has ended.
        QObject::connect(&session, &TcpSession::logLines, [this, wake](const QStringList& lines, bool) {
            for (const QString& text : lines)
                line(text);
            wake();
        });
        QObject::connect(&session, &TcpSession::received,
                         [this](const QList<TcpReceivedPiece>& pieces) { received(pieces, FinalBreak::Kept); });
    }

private:
    const bool m_milliseconds;
};

std::optional<QByteArray> sendBytes(Output& out, const QString& line, DataForm form, const QString& charset)
{
    // Whatever the conversion reports is logged as the command's own stamped line; on nullopt the
    // callers skip the line.
    return cli::stream::sendBytes(line, form, charset, [&out](const QString& text) { out.log(text); });
}

// ---- listen ----

int runListen(int port, const QString& portText, DataForm form, const QString& charset, bool milliseconds,
              std::shared_ptr<const ReplyRules> rules)
{
    const cli::stream::StopSignals stop; // before the session starts its workers

    Output out(milliseconds);
    Wakeup wakeup;
    TcpSession session(TcpSession::Delivery::Direct); // last: its workers use everything above
    // The signals are connected before Open and StartServer, so lines those produce are printed
    // too.
    out.listen(session, [&wakeup] { wakeup.wake(); });
    session.setDataForm(form);
    session.setCharset(charset);
    session.setMilliseconds(milliseconds);
    session.setReplyRules(TcpSide::Server, std::move(rules));
    session.Open(0, 100);
    QString failure;
    // A server that cannot start ends the command with its reason and kExitFailed.
    if (!session.StartServer(port, portText, &failure))
        return cli::fail(kName, failure, cli::kExitFailed);

    InputLines input;
    bool inputOpen = true;
    std::optional<QByteArray> held; // a line the peer has no room for yet
    for (;;) {
        // Each line goes to the peer that came last; while that peer has as much waiting as a
        // connection may, input waits.
        bool full = false;
        // Drains input as far as the peer allows; the outer loop then waits for the next wake,
        // input or stop signal.
        for (;;) {
            if (!held) {
                const std::optional<QString> line = input.next();
                if (!line)
                    break;
                held = sendBytes(out, *line, form, charset);
                // A line that cannot be converted is dropped and the next one read.
                if (!held)
                    continue;
            }
            const TcpSendResult result = session.SendToMostRecentPeer(*held);
            // The bytes stay in held and are tried first after the next wake, so lines go out in
            // input order.
            if (result == TcpSendResult::Full) {
                full = true;
                break;
            }
            // Reported with status 0 and the return ignored, so the server keeps running without a
            // peer.
            if (result == TcpSendResult::NoPeer)
                cli::fail(kName, QStringLiteral("no peer to send to"), 0);
            else if (result == TcpSendResult::Refused)
                out.log(tcptext::sendRefused());
            // Every outcome but Full finishes the line.
            held.reset();
        }
        // Standard input is watched only while it is open and the peer has room;
        // waitWhileListening updates inputOpen, and the loop ends when it returns false.
        if (!cli::stream::waitWhileListening(stop, wakeup, input, inputOpen && !full, &inputOpen))
            break;
    }
    session.StopServer();
    return cli::kExitOk;
}

// ---- connect ----

// --every and --count: the first valid input line is sent count times (0: until the peer
// closes), every so many milliseconds.
struct Repeat {
    // 0 means no repetition: every input line is sent once.
    int everyMs = 0;
    int count = 0;
};

int runConnect(const QString& host, int port, DataForm form, const QString& charset, bool milliseconds, Repeat repeat,
               const TcpTlsOptions& tls, std::shared_ptr<const ReplyRules> rules)
{
    Output out(milliseconds);
    Wakeup wakeup;
    // Connecting until a callback reports the outcome; the loop exits on Failed or Closed.
    enum class State { Connecting, Connected, Failed, Closed };
    // Atomic because the session's callbacks set it from its workers while the main loop reads it.
    std::atomic<State> state {State::Connecting};
    // Guards peer, which the peerAdded callback writes and the loop copies.
    std::mutex peerMutex;
    TcpPeer peer;
    TcpSession session(TcpSession::Delivery::Direct); // last: its workers use everything above
    out.listen(session, [&wakeup] { wakeup.wake(); });
    QObject::connect(&session, &TcpSession::peerAdded, [&](const TcpPeer& added, const QString&) {
        {
            std::lock_guard lock(peerMutex);
            // peer is stored before state turns Connected, so a loop that sees Connected finds the
            // peer already set.
            peer = added;
        }
        state = State::Connected;
        wakeup.wake();
    });
    QObject::connect(&session, &TcpSession::peerRemoved, [&](const TcpPeer&) {
        state = State::Closed;
        wakeup.wake();
    });
    QObject::connect(&session, &TcpSession::connectFailed, [&] {
        state = State::Failed;
        wakeup.wake();
    });
    session.setDataForm(form);
    session.setCharset(charset);
    session.setMilliseconds(milliseconds);
    session.setReplyRules(TcpSide::Client, std::move(rules));
    session.Open(1, 0);

    const QString address = HostLookup::resolve(host);
    // An unresolved host is logged through the session, and the command exits with kExitFailed
    // without connecting.
    if (address.isEmpty()) {
        session.RefuseConnect(QStringLiteral("无法解析地址 %1").arg(host));
        return cli::kExitFailed;
    }
    // A false return ends here; otherwise the loop waits for the state to leave Connecting.
    if (!session.Connect(address, port, tls))
        return cli::kExitFailed;

    InputLines input;
    bool inputOpen = true;
    bool closing = false;
    std::optional<QByteArray> held; // a line the peer has no room for yet
    // With --every, the bytes of the first valid line, sent on the schedule instead of once.
    std::optional<QByteArray> repeated;
    std::optional<RepeatSchedule> schedule;
    for (;;) {
        // Read once per pass, so every decision below uses the same state.
        const State now = state;
        if (now == State::Failed)
            return cli::kExitFailed;
        if (now == State::Closed)
            return cli::kExitOk;
        TcpPeer connection;
        {
            std::lock_guard lock(peerMutex);
            // A copy taken under the lock, so the sends below use a peer the callback cannot
            // change meanwhile.
            connection = peer;
        }
        bool full = false;
        if (now == State::Connected) {
            // A due repeat goes before any new input line, and none is sent once closing has
            // begun.
            if (schedule && !closing && schedule->msUntilDue() == 0) {
                const TcpSendResult result = session.Send(connection, *repeated);
                if (result == TcpSendResult::Full) {
                    full = true; // tried again when a send has ended
                } else {
                    if (result != TcpSendResult::Sent)
                        out.log(tcptext::sendRefused());
                    // A refused repeat still counts as sent, so the count runs down even when
                    // sends fail.
                    schedule->sent();
                }
            }
            while (!closing && !full) {
                if (!held) {
                    const std::optional<QString> line = input.next();
                    if (!line)
                        break;
                    held = sendBytes(out, *line, form, charset);
                    if (!held)
                        continue;
                    if (repeat.everyMs > 0 && !schedule) {
                        // swap moves the line into repeated and leaves held empty, so it is not
                        // also sent once; later lines are sent normally.
                        repeated.swap(held);
                        schedule.emplace(repeat.everyMs, repeat.count);
                        break; // its first send is due at once
                    }
                }
                const TcpSendResult result = session.Send(connection, *held);
                if (result == TcpSendResult::Full) {
                    full = true;
                    break;
                }
                if (result != TcpSendResult::Sent)
                    out.log(tcptext::sendRefused());
                held.reset();
            }
            const bool repeating = schedule && schedule->active();
            // Disconnecting only when nothing is held, no repeat is active and nothing waits in
            // the session means every accepted byte has left first; closing keeps Disconnect from
            // being called twice, and the loop then waits for peerRemoved to set Closed.
            if (!inputOpen && !held && !repeating && !closing && session.WaitingBytes(connection) == 0) {
                // The end of input: once every send, the repeated ones too, has ended, disconnect
                // as 断开 does.
                session.Disconnect(connection);
                closing = true;
            }
        }
        // Input waits until the connect's outcome is known, and while the peer has as much
        // waiting as a connection may.
        const bool readInput = now == State::Connected && inputOpen && !full;
        // poll ignores an entry whose descriptor is negative, so -1 keeps standard input from
        // being watched.
        pollfd fds[2] = {{wakeup.fd(), POLLIN, 0}, {readInput ? STDIN_FILENO : -1, POLLIN, 0}};
        // A repeated send wakes the loop when it is due, unless the peer has no room for it.
        const int timeout = schedule && now == State::Connected && !closing && !full ? schedule->msUntilDue() : -1;
        // EINTR, as a signal causes, is just another pass through the loop.
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            return cli::kExitFailed;
        if (fds[0].revents & POLLIN)
            wakeup.drain();
        // Hang-up and error also go to readSome, whose result says whether input is still open.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            inputOpen = input.readSome();
    }
}

int run(cli::CommandLine& line)
{
    std::string form = "hex";
    std::string charset = "GB2312";
    std::string host;
    std::string port;
    CLI::App& app = line.app();
    app.add_option("--form", form, "how data is shown and input lines are read: hex (default), text, list or escaped")
        ->type_name("FORM")
        ->check(CLI::IsMember({"hex", "text", "list", "escaped"}));
    app.add_option("--charset", charset,
                   "what the client's received text, and escaped text on either side, is in (default GB2312)")
        ->type_name("NAME");
    std::string rulesFile;
    app.add_option("--reply-rules", rulesFile, "answers the peer by the auto-reply rules of FILE (JSON, see below)")
        ->type_name("FILE");
    bool milliseconds = false;
    app.add_flag("--ms", milliseconds, "time stamps with milliseconds, as the page's 毫秒 switch");
    app.require_subcommand(1);
    // fallthrough lets the main command's options also be given after the subcommand.
    CLI::App* listen = app.add_subcommand("listen", "the server side, on PORT")->fallthrough();
    listen->add_option("PORT", port)->required();
    CLI::App* connect = app.add_subcommand("connect", "the client side, to HOST:PORT")->fallthrough();
    connect->add_option("HOST", host)->required();
    connect->add_option("PORT", port)->required();
    Repeat repeat;
    connect->add_option("--every", repeat.everyMs, "sends the first input line every MS milliseconds (定时发送)")
        ->type_name("MS")
        ->check(CLI::Range(1, 86400000));
    connect->add_option("--count", repeat.count, "how often --every sends it (default 0: until the peer closes)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    TcpTlsOptions tls;
    connect->add_flag("--tls", tls.enabled,
                      "over TLS: the certificate must be valid for HOST and trusted by the system (as the page's TLS)");
    connect
        ->add_flag("--insecure", tls.ignoreErrors,
                   "with --tls: a certificate that cannot be verified is only "
                   "reported (as 忽略证书错误)")
        ->needs("--tls");
    app.footer(kHelp);
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    return cli::runWithQt(line, [&] {
        // IsMember already limits the name, so the fallback to hex is only a default.
        const DataForm dataForm = cli::stream::parseDataForm(cli::qText(form)).value_or(DataForm::Hex);
        const QString portText = cli::qText(port);
        std::shared_ptr<const ReplyRules> rules;
        // Reading and compiling share error, so whichever step fails names its reason; rules stays
        // null on either failure and the command exits with kExitUsage.
        if (!rulesFile.empty()) {
            QList<ReplyRule> read;
            QString error;
            if (replyrules::readFile(cli::qText(rulesFile), &read, &error))
                rules = ReplyRules::compile(read, cli::qText(charset), &error);
            if (!rules)
                return cli::fail(kName, QStringLiteral("--reply-rules: %1").arg(error), cli::kExitUsage);
        }
        SocketEngine_RaiseFileLimit();
        if (listen->parsed())
            return runListen(tcptext::parsePort(portText), portText, dataForm, cli::qText(charset), milliseconds,
                             rules);
        const int portNumber = tcptext::parsePort(portText);
        // connect rejects a parsed 0 before anything is resolved or opened.
        if (portNumber == 0)
            return cli::fail(kName, QStringLiteral("PORT must be a number from 1 to 65535"), cli::kExitUsage);
        // The certificate is checked against HOST as typed, not against the address it resolves
        // to.
        tls.serverName = cli::qText(host);
        return runConnect(cli::qText(host), portNumber, dataForm, cli::qText(charset), milliseconds, repeat, tls,
                          rules);
    });
}

} // namespace

LANZHOU_CLI_COMMAND(
    kName,
    "listen PORT | connect HOST PORT [--form hex|text|list|escaped] [--charset NAME] [--ms] [--every MS [--count N]] "
    "[--tls [--insecure]] [--reply-rules FILE]",
    "the two sides of the TCP调试 page: log lines and received data out, sends in", run);
