#include "tcp/socket_engine_p.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace socket_engine {

namespace {

// Reads of one slot before a worker turns to the others; the slot is re-posted to go on.
constexpr int kReadsPerPass = 32;
// Sends written by one system call.
constexpr int kGatherCount = 16;
// Finished send operations a slot keeps for its next sends instead of freeing them.
constexpr uint32_t kSpareSendLimit = 16;

// The slot this thread is serving (its lock held), if it is a worker. Sends and closes made
// from inside that slot's callbacks need no re-post: the worker looks at the slot again
// as soon as the callback returns.
thread_local ConnectionContext* t_servicing = nullptr;

class SlotLock {
public:
    explicit SlotLock(ConnectionContext* slot)
        : m_slot(slot)
    {
        pthread_mutex_lock(&slot->lock);
    }
    ~SlotLock() { pthread_mutex_unlock(&m_slot->lock); }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;

private:
    ConnectionContext* m_slot;
};

} // namespace

SlotService::SlotService(ConnectionContext* slot)
    : m_slot(slot)
    , m_previous(t_servicing)
{
    pthread_mutex_lock(&slot->lock);
    t_servicing = slot;
}

SlotService::~SlotService()
{
    t_servicing = m_previous;
    pthread_mutex_unlock(&m_slot->lock);
}

TcpOwner::TcpOwner(Kind kind, SocketHook hook, EventCallback callback, uintptr_t userValue)
    : EngineOwner(kind)
    , m_hook(hook)
    , m_callback(callback)
    , m_userValue(userValue)
{
}

TcpOwner::~TcpOwner() = default;

ConnectionContext* TcpOwner::slotOf(uintptr_t handle)
{
    auto* record = reinterpret_cast<EngineRecord*>(handle);
    if (!record || (record->kind != RecordKind::Slot && record->kind != RecordKind::Send))
        return nullptr;
    return static_cast<ConnectionContext*>(record->owner);
}

bool TcpOwner::insideEvent()
{
    return t_servicing != nullptr;
}

bool TcpOwner::makeSlots(uint32_t count)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    bool made = true;
    try {
        m_slots.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto* slot = new ConnectionContext;
            slot->tcpOwner = this;
            pthread_mutex_init(&slot->lock, &attributes);
            m_slots.push_back(slot);
        }
    } catch (...) {
        made = false;
    }
    pthread_mutexattr_destroy(&attributes);
    return made;
}

void TcpOwner::releaseSlots()
{
    for (ConnectionContext* slot : m_slots) {
        closeSlotSocket(slot);
        free(slot->buffer);
        slot->sends.clear();
        slot->finished.clear();
        slot->spares.clear();
        pthread_mutex_destroy(&slot->lock);
        delete slot;
    }
    m_slots.clear();
}

bool TcpOwner::hookCreated(int fd)
{
    return !m_hook || m_hook(1, fd) != 0;
}

void TcpOwner::hookClosing(int fd)
{
    if (m_hook)
        m_hook(0, fd);
}

bool TcpOwner::openSocket(ConnectionContext* slot)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return false;
    if (!hookCreated(fd)) {
        hookClosing(fd);
        ::close(fd);
        return false;
    }
    slot->socket = fd;
    return true;
}

void TcpOwner::closeSlotSocket(ConnectionContext* slot)
{
    if (slot->socket < 0)
        return;
    hookClosing(slot->socket);
    ::close(slot->socket);
    slot->socket = -1;
}

void TcpOwner::resetConnectionFlags(ConnectionContext* slot)
{
    slot->failed = false;
    slot->receiveEnded = false;
    slot->recyclePending = false;
    slot->readReady = false;
    slot->writeReady = false;
    slot->hangup = false;
}

void TcpOwner::raise(ConnectionContext* slot, int event, EngineRecord* handle, uint32_t bytes)
{
    m_callback(m_recordValue, event, reinterpret_cast<uintptr_t>(handle), bytes, m_userValue, slot->boundValue);
}

void TcpOwner::service(EngineRecord* record, uint32_t events)
{
    if (record->kind == RecordKind::Listener) {
        serviceListener();
        return;
    }
    auto* slot = static_cast<ConnectionContext*>(record);
    SlotService serving(slot);
    // Epoll's report is a hint about the socket the slot has now (a report harvested before
    // the slot was recycled may concern the one before); every step below checks by trying.
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
        slot->readReady = true;
    if (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))
        slot->hangup = true;
    if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR))
        slot->writeReady = true;
    switch (slot->state) {
    case kStateIdle:
        if (slot->recyclePending)
            recycleSlot(slot);
        break;
    case kStatePending:
        servicePending(slot);
        break;
    case kStateConnected:
        serviceConnection(slot);
        break;
    default:
        break;
    }
}

void TcpOwner::establish(ConnectionContext* slot)
{
    slot->buffer = static_cast<char*>(malloc(kReceiveBufferSize));
    if (!slot->buffer) {
        establishFailed(slot);
        return;
    }
    resetConnectionFlags(slot);
    // Whatever the peer sent before the connection was taken is read right away.
    slot->readReady = true;
    slot->writeReady = true;
    slot->state = kStateConnected;
    raise(slot, kEngineConnected, slot, 0);
    serviceConnection(slot);
}

void TcpOwner::serviceConnection(ConnectionContext* slot)
{
    int reads = 0;
    for (;;) {
        deliverFinishedSends(slot);
        if (slot->state != kStateConnected)
            return;
        if (slot->socket < 0) {
            // Closed by TCP_CloseSocket: what is still unsent can no longer go.
            slot->receiveEnded = true;
            slot->failed = true;
        }
        if (!slot->sends.empty() && !slot->failed && slot->writeReady)
            flushSends(slot);
        if (!slot->sends.empty() && slot->failed)
            failSends(slot);
        if (!slot->finished.empty())
            continue;
        if (slot->receiveEnded) {
            // The end is raised only once no send of the slot is pending; a send still
            // going out to a peer that only stopped sending waits for the socket to drain.
            if (slot->sends.empty())
                endConnection(slot);
            return;
        }
        if (!slot->readReady)
            return;
        if (reads == kReadsPerPass) {
            post(slot);
            return;
        }
        ++reads;
        const ssize_t received = recv(slot->socket, slot->buffer, kReceiveBufferSize, 0);
        if (received > 0) {
            // A short read emptied the socket; a later arrival is reported by epoll again.
            // After a hang-up report the end itself must still be read.
            if (size_t(received) < kReceiveBufferSize && !slot->hangup)
                slot->readReady = false;
            raise(slot, kEngineReceived, slot, uint32_t(received));
        } else if (received == 0) {
            slot->receiveEnded = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            slot->readReady = false;
            slot->hangup = false;
        } else if (errno != EINTR) {
            slot->receiveEnded = true;
            slot->failed = true;
        }
    }
}

void TcpOwner::endConnection(ConnectionContext* slot)
{
    slot->state = kStateIdle;
    raise(slot, kEngineClosed, slot, 0);
    slot->boundValue = 0;
    free(slot->buffer);
    slot->buffer = nullptr;
    recycleSlot(slot);
}

bool TcpOwner::flushSends(ConnectionContext* slot)
{
    while (!slot->sends.empty()) {
        iovec pieces[kGatherCount];
        int count = 0;
        size_t total = 0;
        for (SendOperation* op = slot->sends.head; op && count < kGatherCount; op = op->next) {
            pieces[count].iov_base = const_cast<char*>(op->data + op->sent);
            pieces[count].iov_len = op->length - op->sent;
            total += pieces[count].iov_len;
            ++count;
        }
        size_t written = 0;
        if (total > 0) {
            msghdr message {};
            message.msg_iov = pieces;
            message.msg_iovlen = size_t(count);
            const ssize_t result = sendmsg(slot->socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (result < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    slot->writeReady = false;
                    return true;
                }
                slot->failed = true;
                return false;
            }
            written = size_t(result);
        }
        // Whole operations go to the finished list in order; a partly written one stays
        // first and goes on from where it stopped.
        while (SendOperation* op = slot->sends.head) {
            const size_t rest = op->length - op->sent;
            if (written < rest) {
                op->sent += uint32_t(written);
                break;
            }
            written -= rest;
            op->sent = op->length;
            slot->finished.push(slot->sends.pop());
        }
    }
    return true;
}

void TcpOwner::failSends(ConnectionContext* slot)
{
    for (SendOperation* op = slot->sends.head; op; op = op->next)
        op->failed = true;
    slot->finished.take(slot->sends);
}

void TcpOwner::deliverFinishedSends(ConnectionContext* slot)
{
    while (SendOperation* op = slot->finished.pop()) {
        if (op->failed)
            raise(slot, kEngineSendFailed, op, 0);
        else
            raise(slot, kEngineSent, op, op->length);
        --slot->pendingSends;
        releaseSend(slot, op);
    }
}

SendOperation* TcpOwner::acquireSend(ConnectionContext* slot)
{
    SendOperation* op = slot->spares.pop();
    if (op) {
        --slot->spareCount;
    } else {
        op = new (std::nothrow) SendOperation;
        if (!op)
            return nullptr;
    }
    op->state = kStateSend;
    op->owner = slot;
    op->sent = 0;
    op->failed = false;
    return op;
}

void TcpOwner::releaseSend(ConnectionContext* slot, SendOperation* op)
{
    if (slot->spareCount >= kSpareSendLimit) {
        delete op;
        return;
    }
    slot->spares.push(op);
    ++slot->spareCount;
}

uintptr_t TcpOwner::write(ConnectionContext* slot, EngineRecord* handle, const void* data, uint32_t length)
{
    SlotLock lock(slot);
    if (handle->state != kStateConnected || slot->socket < 0 || slot->failed)
        return 0;
    SendOperation* op = acquireSend(slot);
    if (!op)
        return 0;
    op->data = static_cast<const char*>(data);
    op->length = length;
    ++slot->pendingSends;
    const bool first = slot->sends.empty();
    slot->sends.push(op);
    if (!first)
        return reinterpret_cast<uintptr_t>(op);

    // Nothing ahead of it: it goes out now, as far as the socket takes it.
    slot->writeReady = true;
    if (!flushSends(slot) && op->sent == 0) {
        // Failed at once: no event for it, and the worker ends the connection.
        slot->sends.pop();
        --slot->pendingSends;
        releaseSend(slot, op);
        if (t_servicing != slot)
            post(slot);
        return 0;
    }
    if ((!slot->finished.empty() || slot->failed) && t_servicing != slot)
        post(slot);
    return reinterpret_cast<uintptr_t>(op);
}

void TcpOwner::closeSocket(ConnectionContext* slot)
{
    SlotLock lock(slot);
    if (slot->socket < 0)
        return;
    closeSlotSocket(slot);
    // The socket left epoll with its close: the worker learns of it through the queue.
    if ((slot->state == kStatePending || slot->state == kStateConnected) && t_servicing != slot)
        post(slot);
}

} // namespace socket_engine
