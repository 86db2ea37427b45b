/*
 * Serves the listening commands. LineOutput writes each line whole under a mutex, Wakeup lets a
 * worker interrupt the main thread's poll through an eventfd, and StopSignals turns SIGINT and
 * SIGTERM into a readable descriptor. After waitWhileListening returns true, the caller takes the
 * lines InputLines now holds with next(), and sendBytes turns each into bytes.
 */
#include "cli/stream_io_p.h"

#include "tcp/tcp_session.h"
#include "tcp/tcp_texts.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace cli::stream {

void LineOutput::line(const QString& text)
{
    // The bytes are built before locking, so the lock covers only the write and the flush.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::lock_guard lock(m_mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void LineOutput::received(const QList<TcpReceivedPiece>& pieces, FinalBreak finalBreak)
{
    for (const TcpReceivedPiece& piece : pieces) {
        QString text = piece.text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // With Dropped, a piece "ab\r\n" prints as the single line "ab". With Kept, an empty line
        // follows it.
        if (finalBreak == FinalBreak::Dropped && text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        line(text);
    }
}

Wakeup::Wakeup()
    : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

Wakeup::~Wakeup()
{
    close(m_fd);
}

void Wakeup::wake()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
}

void Wakeup::drain()
{
    quint64 count = 0;
    // An eventfd read returns the whole count and resets it to zero, so one drain clears any
    // number of wakes.
    [[maybe_unused]] const ssize_t read = ::read(m_fd, &count, sizeof count);
}

StopSignals::StopSignals()
{
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    // signalfd receives only blocked signals; unblocked, their default action would end the
    // process. Threads made after this inherit the mask.
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    m_fd = signalfd(-1, &stopSet, SFD_CLOEXEC);
}

StopSignals::~StopSignals()
{
    close(m_fd);
}

bool waitWhileListening(const StopSignals& stop, Wakeup& wakeup, InputLines& input, bool readInput, bool* inputOpen)
{
    pollfd fds[3] = {{stop.fd(), POLLIN, 0}, {wakeup.fd(), POLLIN, 0}, {readInput ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR)
        return false;
    // Checked first and never read from the descriptor, so the signal stays pending and a stop
    // wins over input or a wake-up arriving together.
    if (fds[0].revents & POLLIN)
        return false;
    if (fds[1].revents & POLLIN)
        wakeup.drain();
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR))
        *inputOpen = input.readSome();
    return true;
}

InputLines::InputLines(qsizetype maxLineBytes)
    : m_maxLineBytes(maxLineBytes)
{
}

bool InputLines::readSome()
{
    char buffer[65536];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0) {
        m_ended = true;
        return false;
    }
    QByteArrayView piece(buffer, n);
    if (m_dropping) {
        const qsizetype end = piece.indexOf('\n');
        if (end < 0)
            return true;
        m_dropping = false;
        piece = piece.sliced(end);
    }
    m_pending.append(piece);
    if (m_maxLineBytes > 0) {
        // Everything after the last line break is the line being read: keep one byte past the
        // bound of it, end the line there, and skip the rest up to its line break.
        const qsizetype start = m_pending.lastIndexOf('\n') + 1;
        if (m_pending.size() - start > m_maxLineBytes + 1) {
            m_pending.truncate(start + m_maxLineBytes + 1);
            m_pending.append('\n');
            m_dropping = true;
        }
    }
    return true;
}

std::optional<QString> InputLines::next()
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

std::optional<DataForm> parseDataForm(const QString& text)
{
    if (text == QLatin1String("hex"))
        return DataForm::Hex;
    if (text == QLatin1String("text"))
        return DataForm::Text;
    if (text == QLatin1String("list"))
        return DataForm::List;
    if (text == QLatin1String("escaped"))
        return DataForm::Escaped;
    return std::nullopt;
}

std::optional<QByteArray> sendBytes(const QString& line, DataForm form, const QString& charset,
                                    const std::function<void(const QString&)>& log)
{
    QByteArray bytes;
    bool lossy = false;
    if (!dataform::read(line, form, &bytes, &lossy, charset)) {
        log(tcptext::invalidSendData(form));
        return std::nullopt;
    }
    if (lossy)
        log(form == DataForm::Escaped ? tcptext::sentWithQuestionMarks(charset) : tcptext::sentWithQuestionMarks());
    return bytes;
}

} // namespace cli::stream
