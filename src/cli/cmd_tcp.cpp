#include "cli/command_p.h"

#include "tcp/counter_object.h"
#include "tcp/data_form.h"
#include "tcp/host_lookup.h"
#include "tcp/lock_object.h"
#include "tcp/socket_engine.h"
#include "tcp/tcp_client_object.h"
#include "tcp/tcp_event_handler.h"
#include "tcp/tcp_event_view.h"
#include "tcp/tcp_server_object.h"
#include "tcp/tcp_texts.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

constexpr char kName[] = "tcp";

constexpr char kHelp[] =
    "usage: lanzhou-cli tcp listen PORT [--form hex|text|list]\n"
    "       lanzhou-cli tcp connect HOST PORT [--form hex|text|list] [--charset NAME]\n"
    "\n"
    "The two sides of the TCP调试 page without a window. Standard output gets each log line\n"
    "as the page writes it, and the data each side shows when it arrives, one item a line.\n"
    "Each line of standard input is one send, read in the chosen form (default hex).\n"
    "\n"
    "listen   starts the server on PORT, sends to the peer that came last, and runs until\n"
    "         SIGINT or SIGTERM stops it as 关闭 does.\n"
    "connect  connects to HOST:PORT, decodes text with --charset (default GB2312), and at the\n"
    "         end of input or when the peer closes, disconnects as 断开 does. Exit 1 when the\n"
    "         connect fails.\n";

// Everything written to standard output: log lines and received data, whole lines at a
// time from the workers and the main thread, each flushed as it is written. Log lines go
// through one lock, as the page's log does.
class Output
{
public:
    Output()
        : m_logLock(m_locks.NewLock())
    {
    }

    void log(const QString& message)
    {
        m_locks.Enter(m_logLock);
        write(tcptext::logLine(message));
        m_locks.Leave(m_logLock);
    }

    // Received text as the page's receive box gets it; its line breaks as line feeds.
    void received(const TcpEventShown& shown)
    {
        if (shown.received == TcpEventShown::Received::None)
            return;
        QString text = shown.receivedText;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        m_locks.Enter(m_logLock);
        write(text);
        m_locks.Leave(m_logLock);
    }

private:
    void write(const QString& text)
    {
        const QByteArray line = text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }

    LockObject m_locks;
    LockObject::Lock m_logLock;
};

// Wakes the main thread's poll from a worker.
class Wakeup
{
public:
    Wakeup()
        : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~Wakeup() { close(m_fd); }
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

// Standard input split into lines, read as it comes.
class InputLines
{
public:
    // Reads what is there; false at the end of input.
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

    // The next whole line without its line break; at the end of input, the last piece too.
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

// A line of input read in the form as the page reads the send box; nullopt, with the page's
// log line, for a line that is not valid in the form.
std::optional<QByteArray> sendBytes(Output& out, const QString& line, DataForm form)
{
    QByteArray bytes;
    bool lossy = false;
    if (!dataform::read(line, form, &bytes, &lossy)) {
        out.log(tcptext::invalidSendData(form));
        return std::nullopt;
    }
    if (lossy)
        out.log(tcptext::sentWithQuestionMarks());
    return bytes;
}

bool parseForm(const QString& text, DataForm* form)
{
    if (text == QLatin1String("hex"))
        *form = DataForm::Hex;
    else if (text == QLatin1String("text"))
        *form = DataForm::Text;
    else if (text == QLatin1String("list"))
        *form = DataForm::List;
    else
        return false;
    return true;
}

// ---- listen ----

int runListen(int port, const QString& portText, DataForm form)
{
    // SIGINT and SIGTERM are taken through a descriptor. They are blocked before the engine
    // starts its workers, which inherit the mask, so no thread dies of them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

    Output out;
    TcpEventView view(TcpEventView::Side::Server);
    // The online list: the most recent peer first, as the page inserts it at the top.
    std::mutex peersMutex;
    QList<quintptr> peers;
    TcpServerObject server; // last: its worker uses everything above until it is gone

    server.Create(
        100, 1,
        [&](int event, quintptr handle, quint32 bytes, int, qintptr) {
            QByteArray data;
            QString peer;
            if (event == kTcpReceived) {
                data = server.Read(handle, int(bytes));
            } else if (event == kTcpConnected) {
                QString address;
                int peerPort = 0;
                server.GetClientInfo(handle, &address, &peerPort);
                peer = QStringLiteral("%1:%2").arg(address).arg(peerPort);
            }
            const TcpEventShown shown = view.show(event, handle, 0, data, form, QString(), peer);
            out.log(shown.logMessage);
            {
                std::lock_guard<std::mutex> lock(peersMutex);
                if (shown.entry == TcpEventShown::Entry::Add)
                    peers.prepend(handle);
                else if (shown.entry == TcpEventShown::Entry::Remove)
                    peers.removeOne(handle);
            }
            out.received(shown);
        },
        0);
    if (!server.Start(port, QString())) {
        close(stopFd);
        return cli::fail(kName, tcptext::serverStartFailed(portText, tcptext::listenFailureReason(port)),
                         cli::kExitFailed);
    }
    out.log(tcptext::kServerStarted);

    InputLines input;
    bool inputOpen = true;
    for (;;) {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            break;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            inputOpen = input.readSome();
            while (const std::optional<QString> line = input.next()) {
                const std::optional<QByteArray> bytes = sendBytes(out, *line, form);
                if (!bytes)
                    continue;
                quintptr top = 0;
                {
                    std::lock_guard<std::mutex> lock(peersMutex);
                    top = peers.isEmpty() ? 0 : peers.first();
                }
                if (!top)
                    cli::fail(kName, QStringLiteral("no peer to send to"), 0);
                else if (!server.Write(top, *bytes))
                    out.log(tcptext::sendRefused());
            }
        }
    }
    server.Stop();
    out.log(tcptext::kServerStopped);
    close(stopFd);
    return cli::kExitOk;
}

// ---- connect ----

int runConnect(const QString& host, int port, DataForm form, const QString& charset)
{
    Output out;
    TcpEventView view(TcpEventView::Side::Client);
    CounterObject counter;
    std::atomic<qint32> nextConnectionTag{1};
    Wakeup wakeup;
    enum class State { Connecting, Connected, Failed, Closed };
    std::atomic<State> state{State::Connecting};
    TcpClientObject client; // last: its worker uses everything above until it is gone

    client.Create(1, 1, [&](int event, quintptr handle, quint32 bytes, int socket, qintptr tag) {
        QByteArray data;
        QString peer;
        if (event == kTcpReceived) {
            data = client.Read(handle, int(bytes));
        } else if (event == kTcpConnected) {
            counter.Increment(&nextConnectionTag);
            peer = tcptext::peerText(socket);
        }
        const TcpEventShown shown = view.show(event, handle, tag, data, form, charset, peer);
        out.log(shown.logMessage);
        out.received(shown);
        if (event == kTcpConnected)
            state = State::Connected;
        else if (event == kTcpConnectFailed)
            state = State::Failed;
        else if (event == kTcpClosed)
            state = State::Closed;
        wakeup.wake(); // the state, or the sends under way, changed
    });

    const qintptr tag = nextConnectionTag;
    const QString address = HostLookup::resolve(host);
    if (address.isEmpty()) {
        out.log(tcptext::connectRefused(tag, QStringLiteral("无法解析地址 %1").arg(host)));
        return cli::kExitFailed;
    }
    const quintptr handle = client.Connect(address, port, tag);
    if (!handle) {
        out.log(tcptext::connectRefused(tag, QStringLiteral("没有空闲的连接")));
        return cli::kExitFailed;
    }

    InputLines input;
    bool inputOpen = true;
    bool closing = false;
    for (;;) {
        const State now = state;
        if (now == State::Failed)
            return cli::kExitFailed;
        if (now == State::Closed)
            return cli::kExitOk;
        if (now == State::Connected && !inputOpen && !closing && client.PendingSends() == 0) {
            // The end of input: once every send has ended, disconnect as 断开 does.
            client.Disconnect(handle);
            closing = true;
        }
        // Input waits until the connect's outcome is known.
        const bool readInput = now == State::Connected && inputOpen;
        pollfd fds[2] = {{wakeup.fd(), POLLIN, 0}, {readInput ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return cli::kExitFailed;
        if (fds[0].revents & POLLIN)
            wakeup.drain();
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            inputOpen = input.readSome();
            while (const std::optional<QString> line = input.next()) {
                const std::optional<QByteArray> bytes = sendBytes(out, *line, form);
                if (bytes && !client.Write(handle, *bytes))
                    out.log(tcptext::sendRefused());
            }
        }
    }
}

int run(const QStringList& args)
{
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        cli::writeOut(kHelp);
        return cli::kExitOk;
    }
    DataForm form = DataForm::Hex;
    QString charset = QStringLiteral("GB2312");
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--form") || arg == QLatin1String("--charset")) {
            if (i + 1 >= args.size())
                return cli::fail(kName, QStringLiteral("%1 needs a value").arg(arg), cli::kExitUsage);
            const QString value = args[++i];
            if (arg == QLatin1String("--charset"))
                charset = value;
            else if (!parseForm(value, &form))
                return cli::fail(kName, QStringLiteral("--form takes hex, text or list"), cli::kExitUsage);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return cli::fail(kName, QStringLiteral("unknown option %1").arg(arg), cli::kExitUsage);
        } else {
            positional.append(arg);
        }
    }
    const QString mode = positional.value(0);
    SocketEngine_RaiseFileLimit();
    if (mode == QLatin1String("listen") && positional.size() == 2)
        return runListen(tcptext::parsePort(positional[1]), positional[1], form);
    if (mode == QLatin1String("connect") && positional.size() == 3) {
        const int port = tcptext::parsePort(positional[2]);
        if (port == 0)
            return cli::fail(kName, QStringLiteral("PORT must be a number from 1 to 65535"), cli::kExitUsage);
        return runConnect(positional[1], port, form, charset);
    }
    return cli::fail(kName, QStringLiteral("expected 'listen PORT' or 'connect HOST PORT' (see --help)"),
                     cli::kExitUsage);
}

} // namespace

LANZHOU_CLI_COMMAND(kName, "listen PORT | connect HOST PORT [--form hex|text|list] [--charset NAME]",
                    "the two sides of the TCP调试 page: log lines and received data out, sends in", run);
