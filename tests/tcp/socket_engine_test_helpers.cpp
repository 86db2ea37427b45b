/*
 * Helpers for the socket engine tests: one starts a loopback server on a randomly picked port, and
 * the other counts the entries listed under /proc/self/fd.
 */
#include "socket_engine_test_helpers.h"

#include <dirent.h>
#include <random>

uintptr_t listenOnFreePort(SocketHook hook, EventCallback callback, uint32_t slots, uint32_t threads,
                           uintptr_t userValue, uint16_t* port)
{
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> pick(20000, 32000);
    // Up to 500 picks are tried, and a zero from TCP_Server_Create moves on to the next one; *port
    // keeps the last pick even when every try fails.
    for (int attempt = 0; attempt < 500; ++attempt) {
        *port = uint16_t(pick(random));
        if (uintptr_t server = TCP_Server_Create("127.0.0.1", *port, hook, callback, slots, threads, userValue))
            return server;
    }
    return 0;
}

int openDescriptors()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++n;
        closedir(dir);
    }
    // If the directory cannot be opened, the result is -3.
    return n - 3; // ".", ".." and the listing's own descriptor
}
