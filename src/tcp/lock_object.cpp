#include "tcp/lock_object.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct LockObject::Record {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;
};

LockObject::LockObject() = default;
LockObject::~LockObject() = default;

std::shared_ptr<LockObject::Record> LockObject::find(Lock lock) const
{
    std::lock_guard guard(m_mutex);
    return m_locks.value(lock);
}

LockObject::Lock LockObject::NewLock()
{
    std::lock_guard guard(m_mutex);
    const Lock lock = m_next++;
    m_locks.insert(lock, std::make_shared<Record>());
    return lock;
}

void LockObject::FreeLock(Lock lock)
{
    std::lock_guard guard(m_mutex);
    const auto found = m_locks.constFind(lock);
    if (found == m_locks.constEnd())
        return;
    {
        std::lock_guard<std::mutex> recordGuard((*found)->mutex);
        if ((*found)->depth > 0)
            return;
    }
    m_locks.erase(found);
}

void LockObject::Enter(Lock lock)
{
    // The record stays alive while this call holds it, even if the lock is given back meanwhile.
    const std::shared_ptr<Record> record = find(lock);
    if (!record)
        return;
    std::unique_lock<std::mutex> guard(record->mutex);
    const std::thread::id self = std::this_thread::get_id();
    record->released.wait(guard, [&] { return record->depth == 0 || record->owner == self; });
    record->owner = self;
    ++record->depth;
}

void LockObject::Leave(Lock lock)
{
    const std::shared_ptr<Record> record = find(lock);
    if (!record)
        return;
    std::lock_guard<std::mutex> guard(record->mutex);
    if (record->depth == 0 || record->owner != std::this_thread::get_id())
        return;
    if (--record->depth == 0) {
        record->owner = std::thread::id();
        record->released.notify_one();
    }
}

bool LockObject::TryEnter(Lock lock)
{
    const std::shared_ptr<Record> record = find(lock);
    if (!record)
        return false;
    std::lock_guard<std::mutex> guard(record->mutex);
    const std::thread::id self = std::this_thread::get_id();
    if (record->depth > 0 && record->owner != self)
        return false;
    record->owner = self;
    ++record->depth;
    return true;
}
