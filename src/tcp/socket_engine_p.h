#pragma once

// Internal to the socket engine: the records behind the handles, and the owners (server,
// client pool, UDP endpoint) that serve them. Nothing outside src/tcp/socket_engine_*.cpp
// includes this.

#include "tcp/socket_engine.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <thread>
#include <vector>

namespace socket_engine {

constexpr uint32_t kReceiveBufferSize = 8192;
// A UDP receive takes a whole datagram: the largest an IPv4 datagram can carry fits.
constexpr uint32_t kUdpReceiveBufferSize = 65536;

// What a record is; epoll and the re-post queue hand out records of every kind.
enum class RecordKind : uint8_t {
    Slot, // a ConnectionContext
    Send, // a SendOperation
    Listener, // a server's listening socket
    Wake, // an owner's eventfd
    UdpSocket, // a UDP endpoint's socket
    UdpSends, // "a UDP endpoint has finished sends to report"
    UdpReceive, // a UdpOperation that receives
    UdpSend, // a UdpOperation that sends
};

// Slot states as callers see them through a handle (TCP_Read looks at them).
enum : int32_t {
    kStateIdle = 0, // no connection; being recycled, or free in a client pool
    kStatePending = 1, // server: waiting for a peer; client: connecting
    kStateConnected = 2, // connected, receiving into the slot's buffer
    kStateSend = 3, // every SendOperation (and UDP send operation)
};

// The first fields of every record that a handle or an epoll registration points at, so
// that every function finds the state and the owning slot the same way, whichever kind of
// handle it is given. A slot's owner is the slot itself; a send's is the slot it was sent on.
struct EngineRecord {
    int32_t state = kStateIdle;
    RecordKind kind;
    bool queued = false; // in the owner's re-post queue (under the queue lock)
    EngineRecord* owner = nullptr;
    EngineRecord* queueNext = nullptr; // link in the owner's re-post queue

    explicit EngineRecord(RecordKind recordKind)
        : kind(recordKind)
    {
    }
};

// A first-in first-out list threaded through its items' own next pointers.
template <typename T> struct RecordQueue {
    T* head = nullptr;
    T* tail = nullptr;

    bool empty() const { return !head; }
    void push(T* item)
    {
        item->next = nullptr;
        if (tail)
            tail->next = item;
        else
            head = item;
        tail = item;
    }
    T* pop()
    {
        T* item = head;
        if (item) {
            head = item->next;
            if (!head)
                tail = nullptr;
            item->next = nullptr;
        }
        return item;
    }
    // Moves every item of other to the end of this one.
    void take(RecordQueue& other)
    {
        if (other.empty())
            return;
        if (tail)
            tail->next = other.head;
        else
            head = other.head;
        tail = other.tail;
        other.head = other.tail = nullptr;
    }
    // Deletes every item.
    void clear()
    {
        while (T* item = pop())
            delete item;
    }
};

class TcpOwner;
struct SendOperation;

// One connection slot of a server or a client pool. Everything below the lock is read and
// written only while the lock is held.
struct ConnectionContext : EngineRecord {
    ConnectionContext()
        : EngineRecord(RecordKind::Slot)
    {
        owner = this;
    }

    TcpOwner* tcpOwner = nullptr;
    pthread_mutex_t lock; // recursive: callbacks call back into the engine on the same slot

    int socket = -1;
    sockaddr_in address {}; // server: the peer; client: the target
    char* buffer = nullptr; // kReceiveBufferSize bytes while connected
    uint32_t pendingSends = 0; // issued, and their event not raised yet
    uintptr_t boundValue = 0;

    bool failed = false; // the connection broke: pending sends fail, the socket is not kept
    bool receiveEnded = false; // the peer closed, a receive failed, or the socket was closed
    bool recyclePending = false; // a connect failed at once: recycle without an event
    bool readReady = false; // epoll said readable and no read has drained it since
    bool writeReady = false; // epoll said writable and no send has filled it since
    bool hangup = false; // epoll saw the peer's close or an error: read until the end

    RecordQueue<SendOperation> sends; // not yet fully written, in order
    RecordQueue<SendOperation> finished; // written or failed, their events not raised yet
    RecordQueue<SendOperation> spares; // ended operations kept for the next sends
    uint32_t spareCount = 0;

    ConnectionContext* nextIdle = nullptr; // server: in the list of slots waiting for a peer
};

// One TCP_Write. The caller's data is used in place until its event 3 or -3.
struct SendOperation : EngineRecord {
    SendOperation()
        : EngineRecord(RecordKind::Send)
    {
    }

    const char* data = nullptr;
    uint32_t length = 0;
    uint32_t sent = 0;
    bool failed = false;
    SendOperation* next = nullptr;
};

// A UDP receive (its own buffer) or send (the caller's data).
class UdpRecord;
struct UdpOperation : EngineRecord {
    explicit UdpOperation(RecordKind recordKind)
        : EngineRecord(recordKind)
    {
        owner = this;
    }

    UdpRecord* udp = nullptr;
    sockaddr_in peer {};
    uint32_t length = 0;
    const char* data = nullptr; // send: the caller's bytes
    char* buffer = nullptr; // receive: kUdpReceiveBufferSize bytes of its own
    bool failed = false;
    UdpOperation* next = nullptr;
};

// What every server, client pool and UDP endpoint has: an epoll instance, a queue of
// records to look at again woken through an eventfd, and the worker threads serving both.
class EngineOwner {
public:
    enum class Kind : uint8_t { Server, Client, Udp };

    explicit EngineOwner(Kind kind);
    virtual ~EngineOwner();
    EngineOwner(const EngineOwner&) = delete;
    EngineOwner& operator=(const EngineOwner&) = delete;

    Kind kind() const { return m_kind; }

    // Asks a worker to look at the record again; a record already waiting is not queued twice.
    void post(EngineRecord* record);
    // Registers a socket, edge-triggered, with the record as its epoll data.
    bool watch(int fd, EngineRecord* record, uint32_t events);
    // True on one of this owner's workers, which cannot wait for itself to end.
    bool onOwnWorker() const;

protected:
    bool openLoop();
    bool startWorkers(uint32_t count);
    // Ends the workers once each has finished what it is doing; their callbacks may run to
    // the end meanwhile.
    void stopWorkers();
    void closeLoop();

    virtual void service(EngineRecord* record, uint32_t events) = 0;
    // The longest wait of an idle worker, in milliseconds (-1: until something happens), and
    // what it does after every wait that had a limit.
    virtual int waitTimeout() { return -1; }
    virtual void onWaitTimeout() { }

    static thread_local unsigned t_workerIndex;

private:
    void run(unsigned index);
    void drainQueue(std::vector<EngineRecord*>& taken);
    void wake();

    const Kind m_kind;
    int m_epoll = -1;
    int m_wakeFd = -1;
    EngineRecord m_wakeRecord {RecordKind::Wake};
    std::mutex m_queueLock;
    EngineRecord* m_queueHead = nullptr;
    EngineRecord* m_queueTail = nullptr;
    std::atomic<bool> m_stopping {false};
    std::vector<std::thread> m_workers;
};

// Holds a slot's lock while a worker handles the slot, and marks the thread as handling it:
// sends and closes made from inside the slot's events need no re-post, since the worker
// looks at the slot again as soon as the event returns.
class SlotService {
public:
    explicit SlotService(ConnectionContext* slot);
    ~SlotService();
    SlotService(const SlotService&) = delete;
    SlotService& operator=(const SlotService&) = delete;

private:
    ConnectionContext* m_slot;
    ConnectionContext* m_previous;
};

// The part servers and client pools share: slots, events, receives, sends, closing.
class TcpOwner : public EngineOwner {
public:
    TcpOwner(Kind kind, SocketHook hook, EventCallback callback, uintptr_t userValue);
    ~TcpOwner() override;

    // The slot behind a connection or send handle, or null for anything else.
    static ConnectionContext* slotOf(uintptr_t handle);
    // True on a worker while it handles a slot (and holds its lock).
    static bool insideEvent();

    uintptr_t write(ConnectionContext* slot, EngineRecord* handle, const void* data, uint32_t length);
    void closeSocket(ConnectionContext* slot);

protected:
    bool makeSlots(uint32_t count);
    // Closes every socket and frees every slot; the workers have ended.
    void releaseSlots();

    void service(EngineRecord* record, uint32_t events) override;
    virtual void serviceListener() { }
    virtual void servicePending(ConnectionContext* slot) = 0;
    // Puts a slot whose connection has ended back where new connections find it.
    virtual void recycleSlot(ConnectionContext* slot) = 0;
    virtual void establishFailed(ConnectionContext* slot) = 0;

    void raise(ConnectionContext* slot, int event, EngineRecord* handle, uint32_t bytes);
    bool openSocket(ConnectionContext* slot);
    void closeSlotSocket(ConnectionContext* slot);
    bool hookCreated(int fd);
    void hookClosing(int fd);
    // A connection was made on the slot (its socket is set and watched): event 1, then receive.
    void establish(ConnectionContext* slot);
    void serviceConnection(ConnectionContext* slot);
    void resetConnectionFlags(ConnectionContext* slot);

    std::vector<ConnectionContext*> m_slots;
    SocketHook m_hook;
    EventCallback m_callback;
    uintptr_t m_userValue;
    uintptr_t m_recordValue = 0; // what the callbacks receive as the record

private:
    void endConnection(ConnectionContext* slot);
    bool flushSends(ConnectionContext* slot);
    void failSends(ConnectionContext* slot);
    void deliverFinishedSends(ConnectionContext* slot);
    SendOperation* acquireSend(ConnectionContext* slot);
    void releaseSend(ConnectionContext* slot, SendOperation* op);
};

class ServerRecord : public TcpOwner {
public:
    ServerRecord(SocketHook hook, EventCallback callback, uintptr_t userValue);
    ~ServerRecord() override;

    bool create(const char* address, uint16_t port, uint32_t slotCount, uint32_t threadCount);
    void destroy();
    void clientInfo(ConnectionContext* slot, ClientInfo* out);

protected:
    void serviceListener() override;
    void servicePending(ConnectionContext*) override { }
    void recycleSlot(ConnectionContext* slot) override;
    void establishFailed(ConnectionContext* slot) override;
    int waitTimeout() override;
    void onWaitTimeout() override;

private:
    bool takePeer(ConnectionContext* slot, int fd, const sockaddr_in& peer);

    int m_listenSocket = -1;
    EngineRecord m_listener {RecordKind::Listener};
    std::mutex m_acceptLock; // guards the idle list and the stall flag
    ConnectionContext* m_idleHead = nullptr; // slots waiting for a peer
    bool m_acceptStalled = false; // the listener stopped because no slot was idle
    std::atomic<int64_t> m_acceptRetryAt {0}; // ran out of descriptors: look again then (steady ms)
};

class ClientRecord : public TcpOwner {
public:
    ClientRecord(SocketHook hook, EventCallback callback, uintptr_t userValue);
    ~ClientRecord() override;

    bool create(uint32_t slotCount, uint32_t threadCount);
    void destroy();
    uintptr_t connect(const sockaddr_in& target, uintptr_t boundValue);

protected:
    void servicePending(ConnectionContext* slot) override;
    void recycleSlot(ConnectionContext* slot) override;
    void establishFailed(ConnectionContext* slot) override;

private:
    void connectFailed(ConnectionContext* slot);
    void lockFreeSlot(ConnectionContext* slot);
    // Puts a slot on the free stack; its lock is held.
    void giveBack(ConnectionContext* slot);

    std::mutex m_poolLock; // guards the in-use count and the free stack; taken inside a slot lock
    uint32_t m_inUse = 0;
    std::vector<ConnectionContext*> m_freeStack; // positions m_inUse and above are free
};

class UdpRecord : public EngineOwner {
public:
    UdpRecord(SocketHook hook, UdpEventCallback callback, uintptr_t userValue);
    ~UdpRecord() override;

    bool create(const sockaddr_in& local, uint32_t threadCount);
    void destroy();
    uintptr_t write(const void* data, uint32_t length, const sockaddr_in& target);

protected:
    void service(EngineRecord* record, uint32_t events) override;

private:
    void receive();
    bool flushSends();
    void deliverFinishedSends();

    SocketHook m_hook;
    UdpEventCallback m_callback;
    uintptr_t m_userValue;
    uintptr_t m_recordValue = 0;
    int m_socket = -1;
    EngineRecord m_socketRecord {RecordKind::UdpSocket};
    EngineRecord m_sendsRecord {RecordKind::UdpSends};
    std::vector<UdpOperation*> m_receives; // one per worker, so workers never share a buffer
    std::mutex m_sendLock; // guards the two lists
    RecordQueue<UdpOperation> m_sends; // waiting for the socket, in order
    RecordQueue<UdpOperation> m_finished; // sent or failed, their events not raised yet
};

// The dotted text of an IPv4 address in a buffer of the calling thread, valid until the
// same thread asks for another.
const char* addressText(const sockaddr_in& address);
// Reads a dotted IPv4 text; false for anything else.
bool parseAddress(const char* text, uint16_t port, sockaddr_in* out);

} // namespace socket_engine
