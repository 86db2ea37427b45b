#pragma once

// What the socket engine's tests and its stress run share.

#include "tcp/socket_engine.h"

// A server on 127.0.0.1 at a port nobody uses: the engine refuses port 0, so random high
// ports below the ephemeral range are tried until one listens. Gives the server and sets
// *port, or 0.
uintptr_t listenOnFreePort(SocketHook hook, EventCallback callback, uint32_t slots, uint32_t threads,
                           uintptr_t userValue, uint16_t* port);

// How many descriptors the process has open.
int openDescriptors();
