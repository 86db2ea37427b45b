// The same echo server on libuv, for bench/socket_engine_bench.sh: each connection reads
// into a buffer of 8,192 bytes of its own (as an engine slot does), every arrival is copied
// into a buffer of its own with its write request and sent back, and freed when the write
// ends. Prints its port, then serves until SIGINT or SIGTERM.

#include <uv.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kBufferSize = 8192;

struct Connection {
    uv_tcp_t tcp;
    char buffer[kBufferSize];
};

struct Echo {
    uv_write_t request;
    char bytes[];
};

uv_loop_t* g_loop = nullptr;

void onClosed(uv_handle_t* handle)
{
    delete reinterpret_cast<Connection*>(handle);
}

void onAllocate(uv_handle_t* handle, size_t, uv_buf_t* buffer)
{
    auto* connection = reinterpret_cast<Connection*>(handle);
    *buffer = uv_buf_init(connection->buffer, kBufferSize);
}

void onWritten(uv_write_t* request, int)
{
    std::free(request);
}

void onRead(uv_stream_t* stream, ssize_t count, const uv_buf_t* buffer)
{
    if (count < 0) {
        uv_close(reinterpret_cast<uv_handle_t*>(stream), &onClosed);
        return;
    }
    if (count == 0)
        return;
    auto* echo = static_cast<Echo*>(std::malloc(sizeof(Echo) + size_t(count)));
    std::memcpy(echo->bytes, buffer->base, size_t(count));
    const uv_buf_t out = uv_buf_init(echo->bytes, unsigned(count));
    if (uv_write(&echo->request, stream, &out, 1, &onWritten) != 0)
        std::free(echo);
}

void onConnection(uv_stream_t* server, int status)
{
    if (status < 0)
        return;
    auto* connection = new Connection;
    uv_tcp_init(g_loop, &connection->tcp);
    if (uv_accept(server, reinterpret_cast<uv_stream_t*>(&connection->tcp)) != 0) {
        uv_close(reinterpret_cast<uv_handle_t*>(&connection->tcp), &onClosed);
        return;
    }
    uv_tcp_nodelay(&connection->tcp, 1);
    uv_read_start(reinterpret_cast<uv_stream_t*>(&connection->tcp), &onAllocate, &onRead);
}

void onSignal(uv_signal_t*, int)
{
    uv_stop(g_loop);
}

} // namespace

int main()
{
    // libuv writes with write(2): a peer gone before its echo would end the process.
    std::signal(SIGPIPE, SIG_IGN);
    g_loop = uv_default_loop();
    uv_tcp_t server;
    uv_tcp_init(g_loop, &server);
    sockaddr_in address;
    uv_ip4_addr("127.0.0.1", 0, &address);
    if (uv_tcp_bind(&server, reinterpret_cast<const sockaddr*>(&address), 0) != 0
        || uv_listen(reinterpret_cast<uv_stream_t*>(&server), 4096, &onConnection) != 0) {
        std::fprintf(stderr, "uv_echo_server: cannot listen\n");
        return 1;
    }
    int length = sizeof address;
    uv_tcp_getsockname(&server, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("%u\n", ntohs(address.sin_port));
    std::fflush(stdout);
    uv_signal_t interrupt;
    uv_signal_t terminate;
    uv_signal_init(g_loop, &interrupt);
    uv_signal_init(g_loop, &terminate);
    uv_signal_start(&interrupt, &onSignal, SIGINT);
    uv_signal_start(&terminate, &onSignal, SIGTERM);
    uv_run(g_loop, UV_RUN_DEFAULT);
    return 0;
}
