#include "tcp/socket_engine_p.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace socket_engine {

ClientRecord::ClientRecord(SocketHook hook, EventCallback callback, uintptr_t userValue)
    : TcpOwner(Kind::Client, hook, callback, userValue)
{
    m_recordValue = reinterpret_cast<uintptr_t>(static_cast<EngineOwner*>(this));
}

ClientRecord::~ClientRecord() = default;

bool ClientRecord::create(uint32_t slotCount, uint32_t threadCount)
{
    if (!openLoop() || !makeSlots(slotCount))
        return false;
    try {
        m_freeStack = m_slots;
    } catch (...) {
        return false;
    }
    // Every slot holds its socket from the start, so a connect needs nothing new.
    for (ConnectionContext* slot : m_slots) {
        if (!openSocket(slot))
            return false;
    }
    return startWorkers(threadCount);
}

void ClientRecord::destroy()
{
    stopWorkers();
    releaseSlots();
    closeLoop();
}

uintptr_t ClientRecord::connect(const sockaddr_in& target, uintptr_t boundValue)
{
    // The slot is taken off the free stack before its lock is taken, so the pool lock is
    // only ever taken inside a slot lock (a worker giving a slot back), never around one.
    ConnectionContext* slot;
    {
        std::lock_guard<std::mutex> pool(m_poolLock);
        if (m_inUse == m_freeStack.size())
            return 0;
        slot = m_freeStack[m_inUse++];
    }
    lockFreeSlot(slot);
    // A slot whose socket could not be replaced when it was recycled gets one now.
    if (slot->socket < 0 && !openSocket(slot)) {
        giveBack(slot);
        pthread_mutex_unlock(&slot->lock);
        return 0;
    }
    resetConnectionFlags(slot);
    slot->address = target;
    slot->boundValue = boundValue;
    slot->state = kStatePending;
    int result;
    do
        result = ::connect(slot->socket, reinterpret_cast<const sockaddr*>(&slot->address), sizeof slot->address);
    while (result < 0 && errno == EINTR);
    const bool started = result == 0 || errno == EINPROGRESS;
    if (started && watch(slot->socket, slot, EPOLLIN | EPOLLOUT | EPOLLRDHUP)) {
        // A connect finished at once still reaches the caller as event 1 from a worker.
        if (result == 0)
            post(slot);
        pthread_mutex_unlock(&slot->lock);
        return reinterpret_cast<uintptr_t>(static_cast<EngineRecord*>(slot));
    }
    // Failed at once: no event; a worker replaces the socket and frees the slot.
    slot->state = kStateIdle;
    slot->failed = true;
    slot->recyclePending = true;
    post(slot);
    pthread_mutex_unlock(&slot->lock);
    return 0;
}

void ClientRecord::lockFreeSlot(ConnectionContext* slot)
{
    // A free slot's lock is held at most for a moment, by a worker looking at an event
    // that concerned the slot's last connection. A connect made from inside an event of
    // another slot does not wait for it while holding that slot's lock: two slots are
    // never waited for in both orders, even where a slot free now was the one whose event
    // connected the other before.
    if (!insideEvent()) {
        pthread_mutex_lock(&slot->lock);
        return;
    }
    while (pthread_mutex_trylock(&slot->lock) != 0)
        std::this_thread::yield();
}

void ClientRecord::servicePending(ConnectionContext* slot)
{
    if (slot->socket < 0) {
        connectFailed(slot); // closed by TCP_CloseSocket while connecting
        return;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(slot->socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0) {
        // No error yet: connected, or still on its way.
        sockaddr_in peer;
        socklen_t peerLength = sizeof peer;
        if (getpeername(slot->socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            if (errno == ENOTCONN)
                return;
            error = errno;
        }
    }
    if (error != 0) {
        connectFailed(slot);
        return;
    }
    establish(slot);
}

void ClientRecord::connectFailed(ConnectionContext* slot)
{
    slot->state = kStateIdle;
    slot->failed = true;
    raise(slot, kEngineConnectFailed, slot, 0);
    recycleSlot(slot);
}

void ClientRecord::establishFailed(ConnectionContext* slot)
{
    connectFailed(slot);
}

void ClientRecord::recycleSlot(ConnectionContext* slot)
{
    closeSlotSocket(slot);
    resetConnectionFlags(slot);
    slot->state = kStateIdle;
    // Without descriptors to spare the slot goes back without a socket and gets one at its
    // next connect, instead of staying out of use until one can be made.
    openSocket(slot);
    giveBack(slot);
}

void ClientRecord::giveBack(ConnectionContext* slot)
{
    std::lock_guard<std::mutex> pool(m_poolLock);
    m_freeStack[--m_inUse] = slot;
}

} // namespace socket_engine
