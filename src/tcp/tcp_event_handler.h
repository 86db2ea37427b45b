#pragma once

#include <QtGlobal>

#include <functional>

// What the TCP objects call for each engine event, on the engine's worker thread while the
// engine holds that connection's lock. It must not wait for another thread that may itself
// wait for the connection (the GUI thread sending on it, for one).
//   event   the engine's code, with -3 (send failed) given as 4 and, by the server, any code
//           it does not know as 65535;
//   handle  the connection, or for 3 and 4 the send;
//   bytes   the byte count (event 2: how many bytes Read gives during the call);
//   socket  the connection's socket at the moment of the event, -1 if it has none;
//   fifth   client: the tag given to Connect; server: the user value given to Create.
using TcpEventHandler = std::function<void(int event, quintptr handle, quint32 bytes, int socket, qintptr fifth)>;

// Event codes as the handler gets them.
enum TcpEvent {
    kTcpConnectFailed = -1,
    kTcpClosed = 0,
    kTcpConnected = 1,
    kTcpReceived = 2,
    kTcpSent = 3,
    kTcpSendFailed = 4,
    kTcpUnknownEvent = 65535,
};

// A connection handle that names no connection: 0, or -1 for "no entry selected".
inline bool isNoHandle(quintptr handle)
{
    return handle == 0 || handle == quintptr(-1);
}
