#pragma once

// The socket engine: TCP servers, pools of TCP client connections and UDP endpoints on
// epoll, served by worker threads of their own. Plain C++ behind a flat C interface; no Qt.
//
// Every server or client owns a fixed number of connection slots made up front. A server
// takes a waiting peer only when one of its slots is idle (the others wait in the listen
// backlog); a client hands idle slots to connect requests. A connected slot receives into
// its own 8,192-byte buffer, and the bytes are valid only during the event that announces
// them. Sends are never copied: the caller keeps the data valid and unchanged until event 3
// or -3 for the send handle that TCP_Write returned.
//
// Records and handles are machine words. A connection handle stays the same for the life
// of its slot and is reused by every later connection on that slot. A null record, handle
// or required pointer makes a function return at once with 0 (-1 for TCP_GetSocket).
//
// Threads: every function may be called from any thread, including from inside an event
// callback. Each callback runs on a worker while that worker holds the slot's lock, which
// is re-entrant; a caller outside the workers may take it (TCP_GetCriticalSection) to keep
// the slot's events out. Destroy called from a callback of the same owner does nothing:
// it would wait for the worker that runs it.

#include <pthread.h>
#include <stdint.h>

extern "C" {

// Event codes given to EventCallback.
enum SocketEngineEvent {
    kEngineConnectFailed = -1, // client: the connect failed, or no receive buffer (connection handle)
    kEngineClosed = 0, // the connection ended; only once no send of the slot is pending
    kEngineConnected = 1, // server: a peer was accepted; client: the connect completed
    kEngineReceived = 2, // 1..8,192 bytes are in the slot's buffer (TCP_Read) during the call
    kEngineSent = 3, // a send completed (send handle, bytes sent)
    kEngineSendFailed = -3, // a send failed (send handle, 0 bytes)
};

// record: the server or client; handle: a connection handle, or a send handle for 3 and -3.
// userValue is the owner's, boundValue the slot's (TCP_BindData, or the connect's). The
// result is ignored.
typedef int (*EventCallback)(uintptr_t record, int event, uintptr_t handle, uint32_t bytes, uintptr_t userValue,
                             uintptr_t boundValue);
// UDP endpoints: no bound value; handle is the UDP operation.
typedef int (*UdpEventCallback)(uintptr_t record, int event, uintptr_t operation, uint32_t bytes, uintptr_t userValue);
// Told of every socket the engine creates (created = 1; a zero result makes that step fail)
// and, right before it is closed, of every socket it closes (created = 0; result ignored).
typedef int (*SocketHook)(int created, int socket);

// What TCP_Server_GetClientInfo writes. The text lives in a per-thread buffer and stays
// valid until the same thread asks for another address.
struct ClientInfo {
    const char* address; // dotted IPv4
    uint16_t port; // host byte order
};

// 1: stores value as the slot's bound value, passed with every later event of the slot.
void TCP_BindData(uintptr_t handle, uintptr_t value);
// 2: a free slot starts connecting to address:port (dotted IPv4); the outcome arrives as
// event 1 or -1. 0 when no slot is free, the port is 0, the address is not dotted IPv4, or
// the connect fails at once (no event then). A slot whose connection ended (event 0 or -1)
// is free again as soon as that event's callback has returned.
uintptr_t TCP_Client_Connect(uintptr_t client, const char* address, uint16_t port, uintptr_t boundValue);
// 3: a pool of slotCount client slots served by threadCount workers; 0 on failure.
uintptr_t TCP_Client_Create(SocketHook hook, EventCallback callback, uint32_t slotCount, uint32_t threadCount,
                            uintptr_t userValue);
// 4: stops the workers and closes everything; no events for open connections.
void TCP_Client_Destroy(uintptr_t client);
// 5: closes the slot's socket; event 0 follows once its pending sends have ended.
void TCP_CloseSocket(uintptr_t handle);
// 6: the slot's re-entrant lock, or null for a null handle.
pthread_mutex_t* TCP_GetCriticalSection(uintptr_t handle);
// 7: the slot's socket, or -1.
int TCP_GetSocket(uintptr_t handle);
// 8: the slot's receive buffer while it is connected (state 2), else null. Valid only
// during event 2.
const char* TCP_Read(uintptr_t handle);
// 9: listens on address:port ("0.0.0.0" for every interface) with slotCount slots served
// by threadCount workers; 0 when it cannot listen or on bad arguments.
uintptr_t TCP_Server_Create(const char* address, uint16_t port, SocketHook hook, EventCallback callback,
                            uint32_t slotCount, uint32_t threadCount, uintptr_t userValue);
// 10: stops the workers and closes everything; no events for open connections.
void TCP_Server_Destroy(uintptr_t server);
// 11: the peer's address and port; out is left unchanged while the slot waits for a peer,
// and for a handle that is not one of this server's.
void TCP_Server_GetClientInfo(uintptr_t server, uintptr_t handle, ClientInfo* out);
// 12: sends length bytes of data on a connected slot; the send handle, or 0 (no event) when
// the slot is not connected, its connection has failed, or the send fails at once. Sends
// of a slot go out in order and their events 3 and -3 come in the same order.
uintptr_t TCP_Write(uintptr_t handle, const void* data, uint32_t length);
// 13: a UDP endpoint bound to address:port (port 0: any) with threadCount workers.
uintptr_t UDP_Create(const char* address, uint16_t port, SocketHook hook, UdpEventCallback callback,
                     uint32_t threadCount, uintptr_t userValue);
// 14
void UDP_Destroy(uintptr_t udp);
// 15: the received datagram of a receive operation (whole: up to 65,536 bytes, the bytes of
// event 2), with its sender; null on bad arguments.
const char* UDP_Read(uintptr_t operation, const char** address, uint16_t* port);
// 16: sends a datagram (data not copied until event 3 or -3); the send operation, or 0.
uintptr_t UDP_Write(uintptr_t udp, const void* data, uint32_t length, const char* address, uint16_t port);

// The sixteen functions by their export ordinal (1..16); null for any other ordinal.
void* SocketEngine_Export(int ordinal);

// Raises the soft limit of open descriptors to the hard limit, so that a client pool of
// 1,024 slots and a server of 100 fit beside the program's own files. Returns the limit
// in force afterwards.
uint64_t SocketEngine_RaiseFileLimit(void);

} // extern "C"
