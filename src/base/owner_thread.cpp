/*
 * Records the first thread that uses an object, and in debug builds aborts on use from any other
 * thread.
 */
#include "base/owner_thread.h"

#include <QtGlobal>

bool OwnerThread::isOwner() const
{
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id owner {};
    // When no owner is set, this claims ownership. On failure, compare_exchange loads the current
    // owner into owner for the comparison.
    return m_owner.compare_exchange_strong(owner, self) || owner == self;
}

void OwnerThread::check([[maybe_unused]] const char* object) const
{
#ifndef QT_NO_DEBUG
    if (!isOwner())
        qFatal("%s used on a thread that does not own it", object);
#endif
}
