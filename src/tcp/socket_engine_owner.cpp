#include "tcp/socket_engine_p.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace socket_engine {

namespace {

constexpr int kEventBatch = 64;

} // namespace

thread_local unsigned EngineOwner::t_workerIndex = 0;

EngineOwner::EngineOwner(Kind kind)
    : m_kind(kind)
{
}

EngineOwner::~EngineOwner()
{
    closeLoop();
}

bool EngineOwner::openLoop()
{
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        return false;
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        return false;
    // Level-triggered: once stopping, nobody reads it, so every worker sees it.
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.ptr = &m_wakeRecord;
    return epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &event) == 0;
}

void EngineOwner::closeLoop()
{
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    if (m_epoll >= 0)
        close(m_epoll);
    m_wakeFd = -1;
    m_epoll = -1;
}

bool EngineOwner::watch(int fd, EngineRecord* record, uint32_t events)
{
    epoll_event event {};
    event.events = events | EPOLLET;
    event.data.ptr = record;
    return epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

bool EngineOwner::startWorkers(uint32_t count)
{
    // Workers take no asynchronous signals: the program's own threads decide what a signal
    // means (lanzhou-cli stops on SIGINT), and a handler running on a worker could find a
    // slot lock held.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // Faults stay deliverable, so a crash on a worker is still reported where it happened.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
        m_workers.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            m_workers.emplace_back([this, i] { run(i); });
    } catch (...) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

bool EngineOwner::onOwnWorker() const
{
    for (const std::thread& worker : m_workers)
        if (worker.get_id() == std::this_thread::get_id())
            return true;
    return false;
}

void EngineOwner::stopWorkers()
{
    m_stopping.store(true, std::memory_order_release);
    wake();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

void EngineOwner::wake()
{
    const uint64_t one = 1;
    ssize_t written;
    do
        written = ::write(m_wakeFd, &one, sizeof one);
    while (written < 0 && errno == EINTR);
}

void EngineOwner::post(EngineRecord* record)
{
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        if (record->queued)
            return;
        record->queued = true;
        record->queueNext = nullptr;
        wasEmpty = m_queueHead == nullptr;
        if (wasEmpty)
            m_queueHead = record;
        else
            m_queueTail->queueNext = record;
        m_queueTail = record;
    }
    if (wasEmpty)
        wake();
}

void EngineOwner::drainQueue(std::vector<EngineRecord*>& taken)
{
    uint64_t count;
    while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) { }
    // Only what is queued now: a record that re-posts itself while being served waits for
    // the next round, after the sockets epoll has reported meanwhile. The records are taken
    // out whole, so a record posted again at once is linked anew without disturbing this round.
    taken.clear();
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        for (EngineRecord* record = m_queueHead; record; record = record->queueNext) {
            record->queued = false;
            taken.push_back(record);
        }
        m_queueHead = m_queueTail = nullptr;
    }
    for (EngineRecord* record : taken) {
        if (m_stopping.load(std::memory_order_acquire))
            break;
        service(record, 0);
    }
}

void EngineOwner::run(unsigned index)
{
    t_workerIndex = index;
    epoll_event events[kEventBatch];
    std::vector<EngineRecord*> taken;
    while (!m_stopping.load(std::memory_order_acquire)) {
        const int timeout = waitTimeout();
        const int count = epoll_wait(m_epoll, events, kEventBatch, timeout);
        if (count < 0 && errno != EINTR)
            break;
        if (timeout >= 0)
            onWaitTimeout();
        for (int i = 0; i < count && !m_stopping.load(std::memory_order_acquire); ++i) {
            auto* record = static_cast<EngineRecord*>(events[i].data.ptr);
            if (record == &m_wakeRecord)
                drainQueue(taken);
            else
                service(record, events[i].events);
        }
    }
    // Another worker may have read the wake-up meant for the stop: pass it on.
    wake();
}

const char* addressText(const sockaddr_in& address)
{
    thread_local char text[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
        text[0] = '\0';
    return text;
}

bool parseAddress(const char* text, uint16_t port, sockaddr_in* out)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, text, &address.sin_addr) != 1)
        return false;
    *out = address;
    return true;
}

} // namespace socket_engine
