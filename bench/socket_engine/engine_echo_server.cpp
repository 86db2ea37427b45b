// Echo server on the socket engine, one worker, for bench/socket_engine_bench.sh: every
// arrival is copied into a buffer of its own and sent back; the buffer is freed when the
// send's event comes. Prints its port, then serves until SIGINT or SIGTERM.
// Usage: engine_echo_server [SLOTS]

#include "tcp/socket_engine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>

namespace {

// The echoes of one connection still being sent, oldest first: sends end in order.
struct Connection {
    std::deque<char*> pending;
};

int onEvent(uintptr_t, int event, uintptr_t handle, uint32_t bytes, uintptr_t, uintptr_t bound)
{
    auto* connection = reinterpret_cast<Connection*>(bound);
    switch (event) {
    case kEngineConnected: {
        // Every echo leaves at once, as from the libuv server: the kernel's small-segment
        // delay would measure acknowledgement timing instead of the servers.
        const int on = 1;
        setsockopt(TCP_GetSocket(handle), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        TCP_BindData(handle, reinterpret_cast<uintptr_t>(new Connection));
        break;
    }
    case kEngineReceived: {
        auto* copy = static_cast<char*>(std::malloc(bytes));
        std::memcpy(copy, TCP_Read(handle), bytes);
        if (TCP_Write(handle, copy, bytes))
            connection->pending.push_back(copy);
        else
            std::free(copy);
        break;
    }
    case kEngineSent:
    case kEngineSendFailed:
        std::free(connection->pending.front());
        connection->pending.pop_front();
        break;
    case kEngineClosed:
        delete connection;
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const uint32_t slots = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 100;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    SocketEngine_RaiseFileLimit();

    // The engine takes no port 0: random ports below the ephemeral range until one listens.
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> pick(20000, 32000);
    uintptr_t server = 0;
    uint16_t port = 0;
    for (int attempt = 0; attempt < 500 && !server; ++attempt) {
        port = uint16_t(pick(random));
        server = TCP_Server_Create("127.0.0.1", port, nullptr, &onEvent, slots, 1, 0);
    }
    if (!server) {
        std::fprintf(stderr, "engine_echo_server: no port to listen on\n");
        return 1;
    }
    std::printf("%u\n", port);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    TCP_Server_Destroy(server);
    return 0;
}
