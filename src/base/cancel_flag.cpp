#include "base/cancel_flag.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

static_assert(std::atomic<bool>::is_always_lock_free, "cancel() must be safe in a signal handler");

CancelFlag::CancelFlag()
    : m_descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CancelFlag::~CancelFlag()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

void CancelFlag::cancel()
{
    m_cancelled.store(true);
    if (m_descriptor >= 0) {
        const std::uint64_t one = 1;
        // A full counter (which never happens with one write per cancel) still reads as set.
        [[maybe_unused]] const ssize_t written = write(m_descriptor, &one, sizeof(one));
    }
}

bool CancelFlag::isCancelled() const
{
    return m_cancelled.load();
}

int CancelFlag::descriptor() const
{
    return m_descriptor;
}
