#pragma once

#include <QString>

// Sends one ICMP echo request to host (a name or an address) and waits up to timeoutMs for
// the answer. Uses an unprivileged ping socket, or a raw socket when the system allows no
// ping sockets but the process may open raw ones. False when the host does not resolve,
// no socket can be opened or nothing answers in time. Any thread.
bool icmpPing(const QString& host, int timeoutMs);
