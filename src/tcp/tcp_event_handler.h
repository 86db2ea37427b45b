#pragma once

#include <QtGlobal>

#include <functional>

// Event codes as the TCP objects hand them on: the engine's codes, with its -3 (send failed)
// given as 4 and, by the server, any code it does not know as kTcpUnknownEvent.
enum TcpEvent : int {
    kTcpConnectFailed = -1,
    kTcpClosed = 0,
    kTcpConnected = 1,
    kTcpReceived = 2,
    kTcpSent = 3,
    kTcpSendFailed = 4,
    kTcpUnknownEvent = 65535,
};

// One event of a TCP object.
struct TcpEventInfo {
    TcpEvent event = kTcpClosed;
    // The connection the event is about; for kTcpSent and kTcpSendFailed, the connection the
    // send went out on.
    quintptr handle = 0;
    // For kTcpSent and kTcpSendFailed: the send that ended (Write's handle); otherwise 0.
    quintptr send = 0;
    // kTcpReceived: how many bytes Read gives during the call; kTcpSent: the bytes sent.
    quint32 bytes = 0;
    // The connection's socket at the moment of the event, -1 if it has none.
    int socket = -1;
    // Client: the tag given to Connect for this connection. 0 on the server.
    qintptr tag = 0;
    // Server: the user value given to Create. 0 on the client.
    qintptr userValue = 0;
};

// What the TCP objects call for each engine event, on the engine's worker thread while the
// engine holds that connection's lock. It must not wait for another thread that may itself
// wait for the connection (the GUI thread sending on it, for one).
using TcpEventHandler = std::function<void(const TcpEventInfo& info)>;

// A connection handle that names no connection: 0, or -1 for "no entry selected".
inline bool isNoHandle(quintptr handle)
{
    return handle == 0 || handle == quintptr(-1);
}
