#include "tcp/memory_helper.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

MemoryHelper::MemoryHelper() = default;
MemoryHelper::~MemoryHelper() = default;

bool MemoryHelper::IsReadableAddress(quintptr address) const
{
    if (address == 0 || address == quintptr(-1))
        return false;
    // The kernel copies the byte and reports an address that cannot be read, where touching it
    // here would crash.
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(address), 1};
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (copied == 1)
        return true;
    // Where the call itself is not allowed, an address is all there is to go by.
    return errno == ENOSYS || errno == EPERM;
}
