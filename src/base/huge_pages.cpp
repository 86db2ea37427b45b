/*
 * Reserves memory that starts on a 2 MiB boundary and advises the kernel to back it with huge
 * pages. adviseHugePages trims a given range to the whole aligned huge pages inside it.
 * HugePageBuffer maps one huge page more than it needs, so that its data can start on a boundary.
 */
#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;

std::uintptr_t roundUp(std::uintptr_t value)
{
    // Rounds up to a multiple of 2 MiB: 3 MiB + 1 becomes 4 MiB, while 4 MiB stays 4 MiB.
    return (value + kHuge - 1) & ~(kHuge - 1);
}

} // namespace

void adviseHugePages(void* data, std::size_t bytes)
{
    const std::uintptr_t begin = roundUp(reinterpret_cast<std::uintptr_t>(data));
    // The start is rounded up and the end rounded down. For example, data at 1 MiB with 4 MiB of
    // bytes gives a begin of 2 MiB and an end of 4 MiB, so one huge page is advised.
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

HugePageBuffer::HugePageBuffer(std::size_t size)
{
    // One huge page more than the rounded size, so that an aligned start always fits.
    const std::size_t length = std::size_t(roundUp(size)) + std::size_t(kHuge);
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // On failure every member keeps its null or zero default.
    if (mapping == MAP_FAILED)
        return;
    m_mapping = mapping;
    m_mappingSize = length;
    m_data = reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(mapping)));
    m_size = size;
    if (size > 0)
        madvise(m_data, std::size_t(roundUp(size)), MADV_HUGEPAGE);
}

HugePageBuffer::~HugePageBuffer()
{
    if (m_mapping)
        munmap(m_mapping, m_mappingSize);
}
