/*
 * Wraps POSIX sockets on the loopback address for tests: SocketPeer owns one TCP descriptor,
 * SocketListener and UdpPeer bind to a port the kernel picks, and RefusingPort binds without
 * listening. Waits go through readable, which polls with a deadline, so they end by their timeout.
 * A descriptor of -1 marks a closed or failed socket and reads as an empty or false result.
 */
#include "support/socket_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <utility>

namespace testsupport {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    return address;
}

// False on timeout and on poll error alike; a peer that closed counts as readable, so the
// following recv reports the end.
bool readable(int fd, int timeoutMs)
{
    pollfd p {fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

int ownPort(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

} // namespace

SocketPeer::SocketPeer(int fd)
    : m_fd(fd)
{
}

SocketPeer::~SocketPeer()
{
    close();
}

// The moved-from object is left at -1, so only one destructor closes the descriptor.
SocketPeer::SocketPeer(SocketPeer&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

SocketPeer& SocketPeer::operator=(SocketPeer&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool SocketPeer::connectTo(int port)
{
    // Any socket held before is closed first; if socket fails, connect on -1 fails too and the
    // peer stays closed.
    close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    return true;
}

bool SocketPeer::send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE;
        // partial writes loop until every byte is out.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return m_fd >= 0;
}

QByteArray SocketPeer::receive(qsizetype count, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0 && out.size() < count && readable(m_fd, int(deadline.remainingTime()))) {
        char buffer[65536];
        // Never asks for more than the bytes still wanted, so data past count stays queued for the
        // next call: with count 100 and 60 received, at most 40 are read.
        const ssize_t n = ::recv(m_fd, buffer, size_t(std::min<qsizetype>(count - out.size(), sizeof buffer)), 0);
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

bool SocketPeer::waitForClose(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0 && readable(m_fd, int(deadline.remainingTime()))) {
        char buffer[4096];
        // recv returns 0 on an orderly close and a negative value on a reset; both count as
        // closed.
        if (::recv(m_fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}

int SocketPeer::localPort() const
{
    return ownPort(m_fd);
}

void SocketPeer::reset()
{
    if (m_fd < 0)
        return;
    // Lingering on with a zero time makes close drop unsent data and send a reset instead of a
    // normal close.
    const linger abort {1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close();
}

void SocketPeer::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

SocketListener::SocketListener()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(0);
    // port() reads 0 when bind or listen fails; up to 16 connections can wait to be accepted.
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 16) == 0)
        m_port = ownPort(m_fd);
}

SocketListener::~SocketListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SocketPeer SocketListener::accept(int timeoutMs)
{
    if (m_fd < 0 || !readable(m_fd, timeoutMs))
        return SocketPeer();
    return SocketPeer(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

RefusingPort::RefusingPort()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(0);
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        m_port = ownPort(m_fd);
}

RefusingPort::~RefusingPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

UdpPeer::UdpPeer()
    : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in local = loopback(0);
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
        socklen_t length = sizeof local;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            m_port = ntohs(local.sin_port);
    }
}

UdpPeer::~UdpPeer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void UdpPeer::sendTo(int port, const QByteArray& bytes)
{
    const sockaddr_in to = loopback(port);
    ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

QByteArray UdpPeer::receive(int* fromPort, int timeoutMs)
{
    if (!readable(m_fd, timeoutMs))
        return QByteArray();
    QByteArray buffer(65536, '\0');
    sockaddr_in from {};
    socklen_t length = sizeof from;
    const ssize_t n
        = ::recvfrom(m_fd, buffer.data(), size_t(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0)
        return QByteArray();
    if (fromPort)
        *fromPort = ntohs(from.sin_port);
    return buffer.left(n);
}

int startOnFreePort(const std::function<bool(int port)>& start)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        // bounded excludes its upper end, so ports fall in 20000 to 59999; after 200 failed starts
        // the result is 0.
        const int port = int(QRandomGenerator::global()->bounded(20000, 60000));
        if (start(port))
            return port;
    }
    return 0;
}

} // namespace testsupport
