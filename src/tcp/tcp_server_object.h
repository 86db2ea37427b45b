#pragma once

#include "tcp/send_copies.h"
#include "tcp/tcp_event_handler.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// How the server is run, set by Create and kept across Stop and Start. Its address is the
// engine server's user value, through which the event adapter finds it.
struct ServerConfig {
    int slotCount = 0; // most simultaneous connections
    int threadCount = 0; // worker threads
    TcpEventHandler handler;
    std::atomic<int> liveConnections {0}; // accepted and not yet closed
    qintptr userValue = 0; // given with every event
    SendCopies* sends = nullptr; // the server's sends under way
    // The running engine server, 0 when none runs. Its workers start, and may report a peer
    // that was waiting, before the engine's create returns: the event adapter sets it too.
    std::atomic<uintptr_t> engine {0};
};

// The TCP server over the socket engine: listens on a port, and sends to and reads from the
// peers it accepted; every event reaches the handler given to Create.
//
// Threads: Create, Start and Stop on one controlling thread, never from inside the handler.
// Write and Disconnect from any thread while the server runs; GetClientInfo and Read from
// inside the handler.
class TcpServerObject {
public:
    TcpServerObject();
    ~TcpServerObject();
    TcpServerObject(const TcpServerObject&) = delete;
    TcpServerObject& operator=(const TcpServerObject&) = delete;

    // Keeps the configuration for later starts (a running server is stopped first).
    bool Create(int slotCount, int threadCount, TcpEventHandler handler, qintptr userValue);
    // Stops listening and closes every connection, without events.
    void Stop();
    // Listens on the port (1..65535) at the dotted IPv4 address, all interfaces for the empty
    // text, after stopping a server that runs. True when the server runs afterwards.
    bool Start(int port, const QString& address);
    int ConnectionCount() const;
    // The peer's dotted address and port; left unchanged for a slot still waiting for a peer.
    void GetClientInfo(quintptr handle, QString* address, int* port) const;
    // During event 2: the first count bytes received.
    QByteArray Read(quintptr handle, int count) const;
    // Sends the bytes on a connection of the running server; the engine works on a copy kept
    // until the send ends. False when the engine refuses or the server does not run.
    bool Write(quintptr handle, const QByteArray& bytes);
    void Disconnect(quintptr handle);
    bool IsRunning() const;
    int PendingSends() const;
    // Bytes of the connection's sends under way.
    qint64 WaitingBytes(quintptr handle) const;

private:
    static int onEngineEvent(uintptr_t record, int event, uintptr_t handle, uint32_t bytes, uintptr_t userValue,
                             uintptr_t boundValue);

    // The running engine server, or 0.
    uintptr_t engine() const;

    std::unique_ptr<ServerConfig> m_config;
    SendCopies m_sends;
};
