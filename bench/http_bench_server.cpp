// A small kept-alive HTTP/1.1 server for the HTTP benchmark: listens on 127.0.0.1 on a free
// port, prints the port on standard output, and answers every GET with the same small file.
// One thread per connection; each accepted connection is reported as a line on standard
// error, so the benchmark can check that its clients kept one connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

const std::string kBody = [] {
    std::string body;
    for (int i = 0; body.size() < 512; ++i)
        body += "line " + std::to_string(i) + " of a small file served for the HTTP benchmark\n";
    return body;
}();

void serve(int fd)
{
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
        + std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
    std::string pending;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        pending.append(buffer, size_t(n));
        bool close = false;
        size_t end;
        while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = pending.substr(0, end);
            pending.erase(0, end + 4);
            close = close || head.find("Connection: close") != std::string::npos;
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t w = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (w <= 0)
                    break;
                sent += size_t(w);
            }
        }
        if (close)
            break;
    }
    ::close(fd);
}

} // namespace

int main()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 64) != 0) {
        std::perror("http_bench_server");
        return 1;
    }
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    while (true) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::fprintf(stderr, "connection\n");
        std::thread(serve, fd).detach();
    }
}
