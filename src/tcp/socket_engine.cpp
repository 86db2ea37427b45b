/*
 * Implements the flat C entry points by turning machine words back into engine objects and
 * forwarding each call to them. An owner word is read as an EngineOwner, and its kind() is checked
 * before the downcast, so a server word passed to a client function gives null and the call
 * returns at once. Connection handles go through TcpOwner::slotOf, and most slot fields are read
 * or written under the slot's lock through withSlot. SocketEngine_Export offers the sixteen
 * functions by ordinal, and SocketEngine_RaiseFileLimit lifts the descriptor limit.
 */
#include "tcp/socket_engine.h"

#include "tcp/socket_engine_p.h"

#include <new>
#include <sys/resource.h>

using namespace socket_engine;

namespace {

// Gives the server only when kind() says Server; a zero word or an owner of another kind gives
// null, so a client or UDP word passed to a server function is turned away.
ServerRecord* serverOf(uintptr_t value)
{
    auto* owner = reinterpret_cast<EngineOwner*>(value);
    return owner && owner->kind() == EngineOwner::Kind::Server ? static_cast<ServerRecord*>(owner) : nullptr;
}

ClientRecord* clientOf(uintptr_t value)
{
    auto* owner = reinterpret_cast<EngineOwner*>(value);
    return owner && owner->kind() == EngineOwner::Kind::Client ? static_cast<ClientRecord*>(owner) : nullptr;
}

UdpRecord* udpOf(uintptr_t value)
{
    auto* owner = reinterpret_cast<EngineOwner*>(value);
    return owner && owner->kind() == EngineOwner::Kind::Udp ? static_cast<UdpRecord*>(owner) : nullptr;
}

// The result of a Create: an owner whose creation failed is taken down again and gives 0.
template <typename Record> uintptr_t created(Record* record, bool made)
{
    // A null record means the nothrow new found no memory, and nothing was built.
    if (!record)
        return 0;
    // create() failed partway, so destroy() undoes what it had set up before the record is freed.
    if (!made) {
        record->destroy();
        delete record;
        return 0;
    }
    // The word is the EngineOwner base address, the very form serverOf, clientOf and udpOf cast
    // back from; the derived pointer need not have the same value.
    return reinterpret_cast<uintptr_t>(static_cast<EngineOwner*>(record));
}

// Destroy from inside one of the owner's own events would wait for the very worker that
// runs it, and free what that worker goes on using after the event: it is refused.
template <typename Record> void destroyOwner(Record* record)
{
    if (!record || record->onOwnWorker())
        return;
    record->destroy();
    delete record;
}

// Runs f with the slot behind a handle locked.
template <typename F> auto withSlot(uintptr_t handle, F f)
{
    // There is no null check here: every caller tests slotOf(handle) first. The lock is
    // re-entrant, so a callback that already holds it may still call these functions.
    ConnectionContext* slot = TcpOwner::slotOf(handle);
    pthread_mutex_lock(&slot->lock);
    auto result = f(slot);
    pthread_mutex_unlock(&slot->lock);
    return result;
}

} // namespace

extern "C" {

void TCP_BindData(uintptr_t handle, uintptr_t value)
{
    if (!TcpOwner::slotOf(handle))
        return;
    withSlot(handle, [value](ConnectionContext* slot) {
        slot->boundValue = value;
        // withSlot returns the lambda's result, so even a plain store has to return a value.
        return 0;
    });
}

uintptr_t TCP_Client_Connect(uintptr_t client, const char* address, uint16_t port, uintptr_t boundValue)
{
    ClientRecord* record = clientOf(client);
    sockaddr_in target;
    // Port 0 is refused before the address is parsed into target.
    if (!record || !address || port == 0 || !parseAddress(address, port, &target))
        return 0;
    return record->connect(target, boundValue);
}

uintptr_t TCP_Client_Create(SocketHook hook, EventCallback callback, uint32_t slotCount, uint32_t threadCount,
                            uintptr_t userValue)
{
    if (!callback || slotCount == 0 || threadCount == 0)
        return 0;
    auto* record = new (std::nothrow) ClientRecord(hook, callback, userValue);
    // created() is given false when either new or create() failed, and it cleans up in both cases.
    return created(record, record && record->create(slotCount, threadCount));
}

void TCP_Client_Destroy(uintptr_t client)
{
    destroyOwner(clientOf(client));
}

void TCP_CloseSocket(uintptr_t handle)
{
    if (ConnectionContext* slot = TcpOwner::slotOf(handle))
        slot->tcpOwner->closeSocket(slot);
}

pthread_mutex_t* TCP_GetCriticalSection(uintptr_t handle)
{
    ConnectionContext* slot = TcpOwner::slotOf(handle);
    // The lock is returned unlocked; the caller locks it to keep this slot's events out while it
    // works.
    return slot ? &slot->lock : nullptr;
}

int TCP_GetSocket(uintptr_t handle)
{
    if (!TcpOwner::slotOf(handle))
        return -1;
    return withSlot(handle, [](ConnectionContext* slot) { return slot->socket; });
}

const char* TCP_Read(uintptr_t handle)
{
    if (!TcpOwner::slotOf(handle))
        return nullptr;
    auto* record = reinterpret_cast<EngineRecord*>(handle);
    return withSlot(handle, [record](ConnectionContext* slot) -> const char* {
        // Only a connected slot offers its buffer; in any other state the caller gets null.
        return record->state == kStateConnected ? slot->buffer : nullptr;
    });
}

uintptr_t TCP_Server_Create(const char* address, uint16_t port, SocketHook hook, EventCallback callback,
                            uint32_t slotCount, uint32_t threadCount, uintptr_t userValue)
{
    if (!address || port == 0 || !callback || slotCount == 0 || threadCount == 0)
        return 0;
    auto* record = new (std::nothrow) ServerRecord(hook, callback, userValue);
    return created(record, record && record->create(address, port, slotCount, threadCount));
}

void TCP_Server_Destroy(uintptr_t server)
{
    destroyOwner(serverOf(server));
}

void TCP_Server_GetClientInfo(uintptr_t server, uintptr_t handle, ClientInfo* out)
{
    ServerRecord* record = serverOf(server);
    ConnectionContext* slot = TcpOwner::slotOf(handle);
    // A handle of another server or of a client pool has no peer of this server to report.
    if (!record || !slot || !out || slot->tcpOwner != record)
        return;
    record->clientInfo(slot, out);
}

uintptr_t TCP_Write(uintptr_t handle, const void* data, uint32_t length)
{
    ConnectionContext* slot = TcpOwner::slotOf(handle);
    if (!slot || !data)
        return 0;
    // The same handle is passed twice: once as the slot and once as its EngineRecord view.
    return slot->tcpOwner->write(slot, reinterpret_cast<EngineRecord*>(handle), data, length);
}

uintptr_t UDP_Create(const char* address, uint16_t port, SocketHook hook, UdpEventCallback callback,
                     uint32_t threadCount, uintptr_t userValue)
{
    sockaddr_in local;
    // Unlike the TCP calls, port 0 is accepted here, and the endpoint binds to any port.
    if (!address || !callback || threadCount == 0 || !parseAddress(address, port, &local))
        return 0;
    auto* record = new (std::nothrow) UdpRecord(hook, callback, userValue);
    return created(record, record && record->create(local, threadCount));
}

void UDP_Destroy(uintptr_t udp)
{
    destroyOwner(udpOf(udp));
}

const char* UDP_Read(uintptr_t operation, const char** address, uint16_t* port)
{
    auto* record = reinterpret_cast<EngineRecord*>(operation);
    // A send operation, or any record not of kind UdpReceive, gives null, because only receive
    // operations carry a datagram.
    if (!record || !address || !port || record->kind != RecordKind::UdpReceive)
        return nullptr;
    auto* op = static_cast<UdpOperation*>(record);
    *address = addressText(op->peer);
    *port = ntohs(op->peer.sin_port);
    return op->buffer;
}

uintptr_t UDP_Write(uintptr_t udp, const void* data, uint32_t length, const char* address, uint16_t port)
{
    UdpRecord* record = udpOf(udp);
    sockaddr_in target;
    if (!record || !data || !address || port == 0 || !parseAddress(address, port, &target))
        return 0;
    return record->write(data, length, target);
}

void* SocketEngine_Export(int ordinal)
{
    // The export table, by ordinal.
    static void* const kExports[] = {
        reinterpret_cast<void*>(&TCP_BindData),
        reinterpret_cast<void*>(&TCP_Client_Connect),
        reinterpret_cast<void*>(&TCP_Client_Create),
        reinterpret_cast<void*>(&TCP_Client_Destroy),
        reinterpret_cast<void*>(&TCP_CloseSocket),
        reinterpret_cast<void*>(&TCP_GetCriticalSection),
        reinterpret_cast<void*>(&TCP_GetSocket),
        reinterpret_cast<void*>(&TCP_Read),
        reinterpret_cast<void*>(&TCP_Server_Create),
        reinterpret_cast<void*>(&TCP_Server_Destroy),
        reinterpret_cast<void*>(&TCP_Server_GetClientInfo),
        reinterpret_cast<void*>(&TCP_Write),
        reinterpret_cast<void*>(&UDP_Create),
        reinterpret_cast<void*>(&UDP_Destroy),
        reinterpret_cast<void*>(&UDP_Read),
        reinterpret_cast<void*>(&UDP_Write),
    };
    constexpr int kCount = int(sizeof kExports / sizeof kExports[0]);
    // Ordinals count from 1: ordinal 1 gives TCP_BindData and 16 gives UDP_Write; 0, negatives and
    // 17 or above give null.
    return ordinal >= 1 && ordinal <= kCount ? kExports[ordinal - 1] : nullptr;
}

uint64_t SocketEngine_RaiseFileLimit(void)
{
    rlimit limit;
    // A result of 0 means the limit could not be read.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // For example, with a soft limit of 1024 and a hard limit of 4096, the soft limit is raised to
    // 4096; if setrlimit refuses, limit keeps 1024 and that is what gets returned.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return uint64_t(limit.rlim_cur);
}

} // extern "C"
