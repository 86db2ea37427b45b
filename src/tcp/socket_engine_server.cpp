#include "tcp/socket_engine_p.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace socket_engine {

namespace {

// Peers taken by one pass over the listener before a worker turns to the connections.
constexpr int kAcceptsPerPass = 64;
// How long the listener rests after the process ran out of descriptors.
constexpr int kAcceptRetryMs = 100;

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ServerRecord::ServerRecord(SocketHook hook, EventCallback callback, uintptr_t userValue)
    : TcpOwner(Kind::Server, hook, callback, userValue)
{
    m_recordValue = reinterpret_cast<uintptr_t>(static_cast<EngineOwner*>(this));
}

ServerRecord::~ServerRecord() = default;

bool ServerRecord::create(const char* address, uint16_t port, uint32_t slotCount, uint32_t threadCount)
{
    sockaddr_in local;
    if (!parseAddress(address, port, &local) || !openLoop() || !makeSlots(slotCount))
        return false;
    m_listenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_listenSocket < 0)
        return false;
    if (!hookCreated(m_listenSocket))
        return false;
    // A server stopped and started again on the same port must not wait for the closed
    // connections' TIME_WAIT to pass; a second listener on the port is still refused.
    const int on = 1;
    setsockopt(m_listenSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(m_listenSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || listen(m_listenSocket, INT_MAX) != 0)
        return false;
    // Every slot waits for a peer; peers beyond the slots wait in the listen backlog.
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) {
        (*it)->state = kStatePending;
        (*it)->nextIdle = m_idleHead;
        m_idleHead = *it;
    }
    m_listener.owner = &m_listener;
    if (!watch(m_listenSocket, &m_listener, EPOLLIN))
        return false;
    return startWorkers(threadCount);
}

void ServerRecord::destroy()
{
    stopWorkers();
    releaseSlots();
    if (m_listenSocket >= 0) {
        hookClosing(m_listenSocket);
        ::close(m_listenSocket);
        m_listenSocket = -1;
    }
    closeLoop();
}

void ServerRecord::serviceListener()
{
    for (int taken = 0; taken < kAcceptsPerPass; ++taken) {
        ConnectionContext* slot;
        int fd;
        sockaddr_in peer {};
        {
            std::lock_guard<std::mutex> guard(m_acceptLock);
            slot = m_idleHead;
            if (!slot) {
                // Whoever frees a slot next looks at the listener again.
                m_acceptStalled = true;
                return;
            }
            socklen_t length = sizeof peer;
            fd = accept4(m_listenSocket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0)
                m_idleHead = slot->nextIdle;
        }
        if (fd < 0) {
            switch (errno) {
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
            case EPERM:
                continue; // that peer is gone; the next may be waiting
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // The backlog keeps the peers; a worker comes back after a rest instead of
                // spinning on a listener that stays readable.
                m_acceptRetryAt.store(nowMs() + kAcceptRetryMs, std::memory_order_release);
                return;
            default:
                return; // EAGAIN: nobody is waiting
            }
        }
        if (!takePeer(slot, fd, peer)) {
            std::lock_guard<std::mutex> guard(m_acceptLock);
            slot->nextIdle = m_idleHead;
            m_idleHead = slot;
        }
    }
    post(&m_listener);
}

bool ServerRecord::takePeer(ConnectionContext* slot, int fd, const sockaddr_in& peer)
{
    SlotService serving(slot);
    bool accepted = false;
    if (hookCreated(fd)) {
        slot->socket = fd;
        slot->address = peer;
        if (watch(fd, slot, EPOLLIN | EPOLLOUT | EPOLLRDHUP))
            accepted = true;
        else
            slot->socket = -1;
    }
    if (!accepted) {
        hookClosing(fd);
        ::close(fd);
        return false;
    }
    establish(slot);
    return true;
}

void ServerRecord::recycleSlot(ConnectionContext* slot)
{
    closeSlotSocket(slot);
    resetConnectionFlags(slot);
    slot->state = kStatePending;
    bool stalled;
    {
        std::lock_guard<std::mutex> guard(m_acceptLock);
        slot->nextIdle = m_idleHead;
        m_idleHead = slot;
        stalled = m_acceptStalled;
        m_acceptStalled = false;
    }
    if (stalled)
        post(&m_listener);
}

void ServerRecord::establishFailed(ConnectionContext* slot)
{
    slot->state = kStateIdle;
    slot->failed = true;
    recycleSlot(slot);
}

int ServerRecord::waitTimeout()
{
    const int64_t at = m_acceptRetryAt.load(std::memory_order_acquire);
    if (at == 0)
        return -1;
    return int(std::max<int64_t>(0, at - nowMs()));
}

void ServerRecord::onWaitTimeout()
{
    int64_t at = m_acceptRetryAt.load(std::memory_order_acquire);
    if (at != 0 && nowMs() >= at && m_acceptRetryAt.compare_exchange_strong(at, 0, std::memory_order_acq_rel))
        serviceListener();
}

void ServerRecord::clientInfo(ConnectionContext* slot, ClientInfo* out)
{
    pthread_mutex_lock(&slot->lock);
    if (slot->state != kStatePending) {
        out->address = addressText(slot->address);
        out->port = ntohs(slot->address.sin_port);
    }
    pthread_mutex_unlock(&slot->lock);
}

} // namespace socket_engine
