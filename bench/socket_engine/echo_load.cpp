// Load generator for bench/socket_engine_bench.sh: plain nonblocking sockets on one epoll
// instance, so that both echo servers meet the same client.
//
// echo_load throughput PORT CONNECTIONS SECONDS SERVER_PID [WINDOW]
//   every connection keeps WINDOW bytes (256 KiB unless given) on their way to the server
//   and back, sent in pieces of at most 64 KiB; counts the bytes that came back and checks
//   them against what was sent
// echo_load churn PORT CONCURRENCY SECONDS SERVER_PID
//   every connection connects, sends 64 bytes, waits for them to come back and closes, and
//   is replaced by a new one; counts the connections
//
// Prints one line: the count, the seconds measured, and the server's processor seconds over
// the same time (user and system, from /proc). The first half second is not measured.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMostWindow = 1024 * 1024;
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kChurnMessage = 64;
constexpr auto kWarmUp = std::chrono::milliseconds(500);

double serverSeconds(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses: utime and stime are 14 and 15.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    if (fields.size() < 13)
        return 0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Measures from the end of the warm-up to its end, and the server's processor time over it.
class Window {
public:
    Window(double seconds, long pid)
        : m_pid(pid)
        , m_seconds(seconds)
    {
        m_warmEnd = Clock::now() + kWarmUp;
    }

    // True while the run goes on; starts the measurement once the warm-up is over.
    bool running()
    {
        const auto now = Clock::now();
        if (!m_measuring && now >= m_warmEnd) {
            m_measuring = true;
            m_start = now;
            m_cpuStart = serverSeconds(m_pid);
            m_end = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_seconds));
        }
        if (m_measuring && now >= m_end) {
            m_cpu = serverSeconds(m_pid) - m_cpuStart;
            m_elapsed = std::chrono::duration<double>(now - m_start).count();
            return false;
        }
        return true;
    }
    bool measuring() const { return m_measuring; }
    void print(const char* what, unsigned long long count) const
    {
        std::printf("%s=%llu seconds=%.3f server_cpu=%.3f\n", what, count, m_elapsed, m_cpu);
    }

private:
    long m_pid;
    double m_seconds;
    bool m_measuring = false;
    Clock::time_point m_warmEnd;
    Clock::time_point m_start;
    Clock::time_point m_end;
    double m_cpuStart = 0;
    double m_cpu = 0;
    double m_elapsed = 0;
};

int connectTo(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        std::perror("echo_load: connect");
        std::exit(1);
    }
    return fd;
}

struct Stream {
    int fd = -1;
    uint64_t sent = 0;
    uint64_t received = 0;
    bool waitingToWrite = false;
};

// Hands each event of the streams to handle until the window closes; a connection that
// fails ends the run (false).
template <typename Handle> bool serve(int epoll, Window& window, Handle handle)
{
    epoll_event events[64];
    while (window.running()) {
        const int count = epoll_wait(epoll, events, 64, 10);
        for (int i = 0; i < count; ++i) {
            Stream& stream = *static_cast<Stream*>(events[i].data.ptr);
            if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(stream.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                std::fprintf(stderr, "echo_load: a connection failed: %s\n", error ? std::strerror(error) : "closed");
                return false;
            }
            if (!handle(stream, events[i].events))
                return false;
        }
    }
    return true;
}

int throughput(uint16_t port, int connections, double seconds, long pid, size_t inFlight)
{
    // A pattern whose period (251) is prime to every chunk size: a lost or repeated piece
    // shows as a changed byte.
    std::vector<char> pattern(kChunk + 251);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = char(i % 251);
    std::vector<char> incoming(kChunk);
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::vector<Stream> streams(static_cast<size_t>(connections));
    for (Stream& stream : streams) {
        stream.fd = connectTo(port);
        epoll_event event {};
        event.events = EPOLLIN | EPOLLOUT;
        event.data.ptr = &stream;
        epoll_ctl(epoll, EPOLL_CTL_ADD, stream.fd, &event);
        stream.waitingToWrite = true;
    }
    auto pump = [&](Stream& stream) {
        bool blocked = false;
        while (stream.sent - stream.received < inFlight) {
            const size_t room = std::min(kChunk, size_t(inFlight - (stream.sent - stream.received)));
            const ssize_t n = send(stream.fd, pattern.data() + stream.sent % 251, room, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == ENOTCONN) {
                    blocked = true;
                    break;
                }
                std::perror("echo_load: send");
                std::exit(1);
            }
            stream.sent += uint64_t(n);
        }
        if (blocked != stream.waitingToWrite) {
            epoll_event event {};
            event.events = EPOLLIN | (blocked ? uint32_t(EPOLLOUT) : 0u);
            event.data.ptr = &stream;
            epoll_ctl(epoll, EPOLL_CTL_MOD, stream.fd, &event);
            stream.waitingToWrite = blocked;
        }
    };
    Window window(seconds, pid);
    unsigned long long counted = 0;
    const bool served = serve(epoll, window, [&](Stream& stream, uint32_t events) {
        if (events & EPOLLIN) {
            for (;;) {
                const ssize_t n = recv(stream.fd, incoming.data(), incoming.size(), 0);
                if (n <= 0)
                    break;
                for (ssize_t k = 0; k < n; k += 4093)
                    if (incoming[size_t(k)] != char((stream.received + uint64_t(k)) % 251)) {
                        std::fprintf(stderr, "echo_load: a byte came back changed\n");
                        return false;
                    }
                stream.received += uint64_t(n);
                if (window.measuring())
                    counted += uint64_t(n);
            }
        }
        pump(stream);
        return true;
    });
    if (!served)
        return 1;
    window.print("bytes", counted);
    for (Stream& stream : streams)
        close(stream.fd);
    close(epoll);
    return 0;
}

int churn(uint16_t port, int concurrency, double seconds, long pid)
{
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::vector<Stream> streams(static_cast<size_t>(concurrency));
    auto open = [&](Stream& stream) {
        stream.fd = connectTo(port);
        stream.sent = stream.received = 0;
        epoll_event event {};
        event.events = EPOLLOUT | EPOLLIN;
        event.data.ptr = &stream;
        epoll_ctl(epoll, EPOLL_CTL_ADD, stream.fd, &event);
    };
    for (Stream& stream : streams)
        open(stream);
    const char message[kChurnMessage] = "churn";
    char incoming[kChurnMessage];
    Window window(seconds, pid);
    unsigned long long counted = 0;
    const bool served = serve(epoll, window, [&](Stream& stream, uint32_t events) {
        if (stream.sent == 0 && (events & EPOLLOUT)) {
            if (send(stream.fd, message, sizeof message, MSG_NOSIGNAL) != ssize_t(sizeof message)) {
                std::perror("echo_load: send");
                return false;
            }
            stream.sent = sizeof message;
            epoll_event event {};
            event.events = EPOLLIN;
            event.data.ptr = &stream;
            epoll_ctl(epoll, EPOLL_CTL_MOD, stream.fd, &event);
        }
        if (events & EPOLLIN) {
            const ssize_t n = recv(stream.fd, incoming, sizeof incoming, 0);
            if (n > 0)
                stream.received += uint64_t(n);
            if (stream.received == sizeof message) {
                close(stream.fd);
                if (window.measuring())
                    ++counted;
                open(stream);
            }
        }
        return true;
    });
    if (!served)
        return 1;
    window.print("connections", counted);
    for (Stream& stream : streams)
        close(stream.fd);
    close(epoll);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: echo_load throughput|churn PORT CONNECTIONS SECONDS SERVER_PID [WINDOW]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const uint16_t port = uint16_t(std::atoi(argv[2]));
    const int connections = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const long pid = std::atol(argv[5]);
    const size_t window = argc == 7 ? size_t(std::atol(argv[6])) : 256 * 1024;
    if (window == 0 || window > kMostWindow) {
        std::fprintf(stderr, "echo_load: the window is 1 byte to 1 MiB\n");
        return 2;
    }
    if (mode == "throughput")
        return throughput(port, connections, seconds, pid, window);
    if (mode == "churn")
        return churn(port, connections, seconds, pid);
    std::fprintf(stderr, "echo_load: unknown mode %s\n", mode.c_str());
    return 2;
}
