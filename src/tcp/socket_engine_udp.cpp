#include "tcp/socket_engine_p.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace socket_engine {

namespace {

// Datagrams one worker takes before it turns to the rest of its work.
constexpr int kReceivesPerPass = 32;

} // namespace

UdpRecord::UdpRecord(SocketHook hook, UdpEventCallback callback, uintptr_t userValue)
    : EngineOwner(Kind::Udp)
    , m_hook(hook)
    , m_callback(callback)
    , m_userValue(userValue)
{
    m_recordValue = reinterpret_cast<uintptr_t>(static_cast<EngineOwner*>(this));
    m_socketRecord.owner = &m_socketRecord;
    m_sendsRecord.owner = &m_sendsRecord;
}

UdpRecord::~UdpRecord() = default;

bool UdpRecord::create(const sockaddr_in& local, uint32_t threadCount)
{
    if (!openLoop())
        return false;
    try {
        m_receives.reserve(threadCount);
        for (uint32_t i = 0; i < threadCount; ++i) {
            auto* op = new UdpOperation(RecordKind::UdpReceive);
            m_receives.push_back(op);
            op->udp = this;
            op->state = kStateConnected;
            op->buffer = static_cast<char*>(malloc(kUdpReceiveBufferSize));
            if (!op->buffer)
                return false;
        }
    } catch (...) {
        return false;
    }
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_socket < 0)
        return false;
    if (m_hook && !m_hook(1, m_socket))
        return false;
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return false;
    if (!watch(m_socket, &m_socketRecord, EPOLLIN | EPOLLOUT))
        return false;
    return startWorkers(threadCount);
}

void UdpRecord::destroy()
{
    stopWorkers();
    if (m_socket >= 0) {
        if (m_hook)
            m_hook(0, m_socket);
        ::close(m_socket);
        m_socket = -1;
    }
    for (UdpOperation* op : m_receives) {
        free(op->buffer);
        delete op;
    }
    m_receives.clear();
    m_sends.clear();
    m_finished.clear();
    closeLoop();
}

uintptr_t UdpRecord::write(const void* data, uint32_t length, const sockaddr_in& target)
{
    auto* op = new (std::nothrow) UdpOperation(RecordKind::UdpSend);
    if (!op)
        return 0;
    op->udp = this;
    op->state = kStateSend;
    op->peer = target;
    op->data = static_cast<const char*>(data);
    op->length = length;
    bool finished = false;
    {
        std::lock_guard<std::mutex> guard(m_sendLock);
        if (m_sends.empty()) {
            // Nothing waits ahead of it: try it now.
            ssize_t sent;
            do
                sent = sendto(m_socket, op->data, op->length, MSG_DONTWAIT,
                              reinterpret_cast<const sockaddr*>(&op->peer), sizeof op->peer);
            while (sent < 0 && errno == EINTR);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                delete op;
                return 0;
            }
            finished = sent >= 0;
        }
        if (finished)
            m_finished.push(op);
        else
            m_sends.push(op);
    }
    if (finished)
        post(&m_sendsRecord);
    return reinterpret_cast<uintptr_t>(static_cast<EngineRecord*>(op));
}

bool UdpRecord::flushSends()
{
    bool finished = false;
    while (UdpOperation* op = m_sends.head) {
        const ssize_t sent = sendto(m_socket, op->data, op->length, MSG_DONTWAIT,
                                    reinterpret_cast<const sockaddr*>(&op->peer), sizeof op->peer);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break; // the socket says when it takes more
            op->failed = true;
        }
        m_finished.push(m_sends.pop());
        finished = true;
    }
    return finished;
}

void UdpRecord::deliverFinishedSends()
{
    for (;;) {
        UdpOperation* op;
        {
            std::lock_guard<std::mutex> guard(m_sendLock);
            op = m_finished.pop();
        }
        if (!op)
            return;
        // The callback runs without the send lock, so it may send again.
        if (op->failed)
            m_callback(m_recordValue, kEngineSendFailed, reinterpret_cast<uintptr_t>(static_cast<EngineRecord*>(op)), 0,
                       m_userValue);
        else
            m_callback(m_recordValue, kEngineSent, reinterpret_cast<uintptr_t>(static_cast<EngineRecord*>(op)),
                       op->length, m_userValue);
        delete op;
    }
}

void UdpRecord::receive()
{
    UdpOperation* op = m_receives[t_workerIndex];
    for (int taken = 0; taken < kReceivesPerPass; ++taken) {
        socklen_t length = sizeof op->peer;
        const ssize_t received = recvfrom(m_socket, op->buffer, kUdpReceiveBufferSize, MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&op->peer), &length);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // An error queued on the socket (a port unreachable answer to an earlier send)
            // is consumed by this receive; the next datagram is still there.
            continue;
        }
        if (received == 0)
            continue;
        op->length = uint32_t(received);
        m_callback(m_recordValue, kEngineReceived, reinterpret_cast<uintptr_t>(static_cast<EngineRecord*>(op)),
                   uint32_t(received), m_userValue);
    }
    post(&m_socketRecord);
}

void UdpRecord::service(EngineRecord* record, uint32_t events)
{
    if (record == &m_sendsRecord) {
        deliverFinishedSends();
        return;
    }
    if (events & (EPOLLOUT | EPOLLERR)) {
        bool finished;
        {
            std::lock_guard<std::mutex> guard(m_sendLock);
            finished = flushSends();
        }
        if (finished)
            deliverFinishedSends();
    }
    if (events == 0 || (events & (EPOLLIN | EPOLLERR)))
        receive();
}

} // namespace socket_engine
