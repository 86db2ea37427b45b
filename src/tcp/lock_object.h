#pragma once

#include <QHash>
#include <QtGlobal>

#include <memory>
#include <mutex>

// Hands out re-entrant locks that live until they are given back. A lock is a number; every
// operation first checks that the number names a live lock and does nothing otherwise, so a
// lock given back, or a number that never was one, cannot be used by mistake.
//
// Threads: any; a lock is held by one thread at a time, as often as that thread enters it.
class LockObject {
public:
    using Lock = quintptr;

    LockObject();
    ~LockObject();
    LockObject(const LockObject&) = delete;
    LockObject& operator=(const LockObject&) = delete;

    Lock NewLock();
    // Gives the lock back; a lock that a thread holds is kept.
    void FreeLock(Lock lock);
    void Enter(Lock lock);
    void Leave(Lock lock);
    bool TryEnter(Lock lock);

private:
    struct Record;
    std::shared_ptr<Record> find(Lock lock) const;

    mutable std::mutex m_mutex;
    QHash<Lock, std::shared_ptr<Record>> m_locks;
    Lock m_next = 1;
};
