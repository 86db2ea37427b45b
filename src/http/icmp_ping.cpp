#include "http/icmp_ping_p.h"

#include <QByteArray>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

constexpr unsigned char kEchoRequest4 = 8;
constexpr unsigned char kEchoReply4 = 0;
constexpr unsigned char kEchoRequest6 = 128;
constexpr unsigned char kEchoReply6 = 129;
constexpr int kHeaderSize = 8;
constexpr int kPayloadSize = 32;

class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

uint16_t checksum(const unsigned char* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (size & 1)
        sum += uint32_t(data[size - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return uint16_t(~sum);
}

} // namespace

bool icmpPing(const QString& host, int timeoutMs)
{
    const QByteArray name = host.trimmed().toUtf8();
    if (name.isEmpty())
        return false;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    // Prefer IPv4 when the name has both.
    const addrinfo* target = found;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            target = a;
            break;
        }
    }
    sockaddr_storage address {};
    const socklen_t addressSize = socklen_t(target->ai_addrlen);
    std::memcpy(&address, target->ai_addr, target->ai_addrlen);
    const bool v6 = target->ai_family == AF_INET6;
    freeaddrinfo(found);

    const int protocol = v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP);
    const int family = v6 ? AF_INET6 : AF_INET;
    bool raw = false;
    int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
        raw = true;
    }
    Fd socket(fd);
    if (socket.get() < 0)
        return false;

    const uint16_t id = uint16_t(::getpid() ^ uintptr_t(&address));
    const uint16_t sequence = 1;
    unsigned char packet[kHeaderSize + kPayloadSize] = {};
    packet[0] = v6 ? kEchoRequest6 : kEchoRequest4;
    packet[4] = id >> 8;
    packet[5] = id & 0xff;
    packet[6] = sequence >> 8;
    packet[7] = sequence & 0xff;
    for (int i = 0; i < kPayloadSize; ++i)
        packet[kHeaderSize + i] = static_cast<unsigned char>('a' + i % 26);
    if (!v6) {
        const uint16_t sum = checksum(packet, sizeof packet);
        packet[2] = sum >> 8;
        packet[3] = sum & 0xff;
    }
    if (::sendto(socket.get(), packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&address), addressSize) < 0)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    unsigned char reply[1500];
    while (true) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0)
            return false;
        pollfd p {socket.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        const ssize_t size = ::recv(socket.get(), reply, sizeof reply, 0);
        if (size < 0)
            continue;
        const unsigned char* icmp = reply;
        ssize_t icmpSize = size;
        if (raw && !v6) {
            // A raw IPv4 socket hands over the IP header too.
            const ssize_t ipHeader = size > 0 ? (reply[0] & 0x0f) * 4 : 0;
            icmp += ipHeader;
            icmpSize -= ipHeader;
        }
        if (icmpSize < kHeaderSize)
            continue;
        if (icmp[0] != (v6 ? kEchoReply6 : kEchoReply4))
            continue;
        // A ping socket only sees its own answers (the kernel picks the id); a raw socket
        // sees everyone's.
        const uint16_t replyId = uint16_t(icmp[4] << 8 | icmp[5]);
        if (raw && replyId != id)
            continue;
        return true;
    }
}
