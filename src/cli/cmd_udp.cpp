#include "cli/command_p.h"

#include "tcp/data_form.h"
#include "tcp/host_lookup.h"
#include "tcp/reply_rules.h"
#include "tcp/tcp_texts.h"
#include "tcp/udp_session.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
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

// Log lines and received data on standard output, whole lines at a time from the workers and
// the main thread.
class Output {
public:
    void line(const QString& text)
    {
        const QByteArray bytes = text.toUtf8() + '\n';
        std::lock_guard lock(m_mutex);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }

    void listen(UdpSession& session, std::function<void()> wake)
    {
        QObject::connect(&session, &UdpSession::logLines, [this, wake](const QStringList& lines, bool) {
            for (const QString& text : lines)
                line(text);
            wake();
        });
        QObject::connect(&session, &UdpSession::received, [this](const QList<TcpReceivedPiece>& pieces) {
            for (const TcpReceivedPiece& piece : pieces) {
                QString text = piece.text;
                text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                if (text.endsWith(QLatin1Char('\n')))
                    text.chop(1);
                line(text);
            }
        });
    }

private:
    std::mutex m_mutex;
};

// Wakes the main thread's poll from a worker.
class Wakeup {
public:
    Wakeup()
        : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~Wakeup() { close(m_fd); }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    void wake()
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
    }
    void drain()
    {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_fd, &count, sizeof count);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Standard input split into lines, read as it comes. A line longer than a datagram can be is
// kept only up to a bound past the limit: it is refused whole anyway.
class InputLines {
public:
    bool readSome()
    {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (n <= 0) {
            m_ended = true;
            return false;
        }
        m_pending.append(buffer, n);
        return true;
    }
    bool ended() const { return m_ended && m_pending.isEmpty(); }

    std::optional<QString> next()
    {
        const qsizetype end = m_pending.indexOf('\n');
        QByteArray line;
        if (end >= 0) {
            line = m_pending.left(end);
            m_pending.remove(0, end + 1);
        } else if (m_ended && !m_pending.isEmpty()) {
            line.swap(m_pending);
        } else {
            return std::nullopt;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }

private:
    QByteArray m_pending;
    bool m_ended = false;
};

struct Options {
    DataForm form = DataForm::Hex;
    QString charset;
    bool milliseconds = false;
    std::shared_ptr<const ReplyRules> rules; // listen: the auto-reply rules, if any
};

// A line read as the page reads the send box; nullopt, with the page's log line, for a line
// that is not valid in the form.
std::optional<QByteArray> sendBytes(UdpSession& session, const QString& line, const Options& o)
{
    QByteArray bytes;
    bool lossy = false;
    if (!dataform::read(line, o.form, &bytes, &lossy, o.charset)) {
        session.AppendLog(tcptext::invalidSendData(o.form));
        return std::nullopt;
    }
    if (lossy)
        session.AppendLog(o.form == DataForm::Escaped ? tcptext::sentWithQuestionMarks(o.charset)
                                                      : tcptext::sentWithQuestionMarks());
    return bytes;
}

void configure(UdpSession& session, const Options& o)
{
    session.setDataForm(o.form);
    session.setCharset(o.charset);
    session.setMilliseconds(o.milliseconds);
}

// ---- listen ----

int runListen(int port, const Options& o)
{
    // SIGINT and SIGTERM are taken through a descriptor, blocked before the engine starts its
    // workers, which inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

    Output out;
    Wakeup wakeup;
    UdpSession session(UdpSession::Delivery::Direct); // last: its workers use everything above
    out.listen(session, [&wakeup] { wakeup.wake(); });
    configure(session, o);
    QString failure;
    if (!session.Open(TcpSide::Server, port, &failure)) {
        close(stopFd);
        return cli::fail(kName, failure, cli::kExitFailed);
    }
    // Answered on the worker, back to each datagram's sender.
    session.setAnswerer(TcpSide::Server, ruleAnswerer(o.rules, o.charset, &session));

    InputLines input;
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
            if (result == UdpSendResult::NotOpen)
                cli::fail(kName, QStringLiteral("no peer to send to"), 0);
            else if (result != UdpSendResult::Sent)
                session.AppendLog(UdpSession::sendRefusal(result, held->size()));
            held.reset();
        }
        pollfd fds[3]
            = {{stopFd, POLLIN, 0}, {wakeup.fd(), POLLIN, 0}, {inputOpen && !full ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            break;
        if (fds[1].revents & POLLIN)
            wakeup.drain();
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR))
            inputOpen = input.readSome();
    }
    session.Close(TcpSide::Server);
    close(stopFd);
    return cli::kExitOk;
}

// ---- send ----

int runSend(const QString& host, int port, int waitMs, const Options& o)
{
    Output out;
    Wakeup wakeup;
    UdpSession session(UdpSession::Delivery::Direct); // last: its workers use everything above
    out.listen(session, [&wakeup] { wakeup.wake(); });
    configure(session, o);
    const QString address = HostLookup::resolve(host);
    if (address.isEmpty())
        return cli::fail(kName, QStringLiteral("无法解析地址 %1").arg(host), cli::kExitFailed);
    QString failure;
    if (!session.Open(TcpSide::Client, 0, &failure))
        return cli::fail(kName, failure, cli::kExitFailed);

    int status = cli::kExitOk;
    InputLines input;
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
        if (input.ended() && !held && !quiet && session.WaitingBytes(TcpSide::Client) == 0) {
            quiet.emplace();
            quiet->start();
        }
        int timeout = -1;
        if (quiet) {
            timeout = int(qMax<qint64>(0, waitMs - quiet->elapsed()));
            if (timeout == 0)
                break;
        }
        pollfd fds[2] = {{wakeup.fd(), POLLIN, 0}, {!input.ended() && !full ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            return cli::kExitFailed;
        if (fds[0].revents & POLLIN)
            wakeup.drain();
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
    listen->add_option("--reply-rules", rulesFile, "answers each datagram by the auto-reply rules of FILE (JSON)")
        ->type_name("FILE");
    CLI::App* send = app.add_subcommand("send", "sends datagrams to HOST:PORT and prints the answers")->fallthrough();
    send->add_option("HOST", host)->required();
    send->add_option("PORT", port)->required();
    send->add_option("--wait", waitMs, "how long answers are awaited after the last send (default 1000)")
        ->type_name("MS")
        ->check(CLI::Range(0, 86400000));
    app.footer(kHelp);
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    return cli::runWithQt(line, [&] {
        Options o;
        o.form = form == "text"      ? DataForm::Text
                 : form == "list"    ? DataForm::List
                 : form == "escaped" ? DataForm::Escaped
                                     : DataForm::Hex;
        o.charset = cli::qText(charset);
        o.milliseconds = milliseconds;
        if (!rulesFile.empty()) {
            QList<ReplyRule> read;
            QString error;
            if (replyrules::readFile(cli::qText(rulesFile), &read, &error))
                o.rules = ReplyRules::compile(read, o.charset, &error);
            if (!o.rules)
                return cli::fail(kName, QStringLiteral("--reply-rules: %1").arg(error), cli::kExitUsage);
        }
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
