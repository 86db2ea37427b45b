#pragma once

#include <atomic>
#include <thread>

// The thread that owns an object which is not safe across threads. The first thread that
// uses the object becomes its owner (an object built on one thread and handed to a worker
// before its first use belongs to the worker); a copy is a new object with no owner yet.
//
// In a debug build, check() stops the program with a message naming the object when any
// other thread uses it, so that a use from a second thread shows at once instead of as
// corrupted state later. A release build checks nothing.
class OwnerThread {
public:
    OwnerThread() = default;
    OwnerThread(const OwnerThread&) { }
    OwnerThread& operator=(const OwnerThread&) { return *this; }

    // Whether the calling thread owns the object; the first caller becomes the owner.
    bool isOwner() const;
    // Debug builds: stops the program when the calling thread does not own the object.
    void check(const char* object) const;

private:
    mutable std::atomic<std::thread::id> m_owner {};
};
