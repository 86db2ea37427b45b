// A small kept-alive HTTP/1.1 server for the HTTP benchmarks: listens on 127.0.0.1 on a free
// port, prints the port on standard output, and answers every GET with the same small file,
// or, for a path beginning with /large, with a large text answer (64 MiB unless the first
// argument gives another size in bytes): lines of UTF-8 text with Chinese words in them,
// sent as "text/plain" without a charset, so that a client has to look at the body to
// decide how to read it. A path beginning with /endless gets an answer without end: the same
// text, without a length, for as long as the client reads. One thread per connection; each accepted connection is
// reported as a line on standard error, so the benchmark can check that its clients kept one connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

std::string largeBody(size_t size)
{
    std::string body;
    body.reserve(size + 128);
    for (long i = 0; body.size() < size; ++i) {
        body += "line " + std::to_string(i) + ": 岚舟 large answer of the HTTP benchmark, 中文 and ASCII text ";
        body += std::to_string(i * 7919 % 100003);
        body += "\r\n";
    }
    body.resize(size);
    // A whole character at the end: cut inside a Chinese word, the last bytes become blanks.
    for (size_t i = size; i > 0 && static_cast<unsigned char>(body[i - 1]) >= 0x80; --i)
        body[i - 1] = ' ';
    return body;
}

std::string answerFor(const std::string& type, const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size())
           + "\r\n\r\n" + body;
}

std::string g_small;
std::string g_large;
std::string g_piece; // what an endless answer sends again and again

// False when the peer has gone.
bool sendAll(int fd, const std::string& answer)
{
    for (size_t sent = 0; sent < answer.size();) {
        const ssize_t w = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        sent += size_t(w);
    }
    return true;
}

void serve(int fd)
{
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
            const size_t path = head.find(' ') + 1;
            if (head.compare(path, 8, "/endless") == 0) {
                sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
                while (sendAll(fd, g_piece)) { }
                ::close(fd);
                return;
            }
            sendAll(fd, head.compare(path, 6, "/large") == 0 ? g_large : g_small);
        }
        if (close)
            break;
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    const size_t largeSize = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : size_t(64) << 20;
    g_small = answerFor("text/plain", kBody);
    g_large = answerFor("text/plain", largeBody(largeSize));
    g_piece = largeBody(size_t(256) << 10);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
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
