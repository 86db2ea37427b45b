#pragma once

#include "tcp/send_copies.h"
#include "tcp/tcp_event_handler.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The TCP client pool over the socket engine: connects to peers and sends to and reads from
// its connections; every event reaches the handler given to Create.
//
// Threads: Create and Destroy on one controlling thread, never from inside the handler.
// Connect, Disconnect and Write from any thread; Read from inside the handler for event 2.
class TcpClientObject {
public:
    TcpClientObject();
    ~TcpClientObject();
    TcpClientObject(const TcpClientObject&) = delete;
    TcpClientObject& operator=(const TcpClientObject&) = delete;

    // An engine pool of slotCount connections served by threadCount workers; a pool made
    // before is destroyed first. True when the pool exists afterwards.
    bool Create(int slotCount, int threadCount, TcpEventHandler handler);
    // Destroys the pool: no events for its open connections; sends still under way end.
    void Destroy();
    // Starts connecting to the dotted IPv4 address and port; every event of the connection
    // carries the tag. The connection handle (the outcome follows as event 1 or -1), or
    // 0 when refused at once: no free slot, a port outside 1..65535, an address that is not
    // dotted IPv4.
    quintptr Connect(const QString& address, int port, qintptr tag);
    // Closes the connection; event 0 follows once its sends have ended.
    void Disconnect(quintptr handle);
    // During event 2: the first count bytes received. Empty bytes for a handle that names no
    // connection or one that has nothing received.
    QByteArray Read(quintptr handle, int count) const;
    // Sends the bytes; the engine works on a copy kept until the send ends (event 3 or 4).
    // False when the engine refuses (the connection is not open).
    bool Write(quintptr handle, const QByteArray& bytes);
    // Sends under way: written and not yet ended by event 3 or 4.
    int PendingSends() const;
    // Bytes of the connection's sends under way.
    qint64 WaitingBytes(quintptr handle) const;

private:
    static int onEngineEvent(uintptr_t record, int event, uintptr_t handle, uint32_t bytes, uintptr_t userValue,
                             uintptr_t boundValue);

    uintptr_t m_engine = 0;
    TcpEventHandler m_handler;
    SendCopies m_sends;
};
