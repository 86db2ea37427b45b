#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace beautify {

// A growing array of plain items for the megabytes a bundle's text and layout take. Large
// arrays get memory of their own, mapped in whole 2 MiB pages on a 2 MiB boundary with the
// kernel asked for huge pages: on the virtual machines this runs on, the first touch of a
// 4 KiB page costs about 10 us, a fifth of the whole run for a bundle when the buffers were
// plain heap memory, while a 2 MiB page costs about the same as one 4 KiB page. Small
// arrays stay on the heap, where a whole huge page per array would cost more than it saves.
template <typename T> class HugeArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    HugeArray() = default;
    HugeArray(const HugeArray&) = delete;
    HugeArray& operator=(const HugeArray&) = delete;
    ~HugeArray() { release(); }

    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    void reserve(std::size_t n)
    {
        if (n > m_capacity)
            reallocate(n);
    }

    // Items past the old size are left as the memory had them.
    void resize(std::size_t n)
    {
        reserve(n);
        m_size = n;
    }

    void push_back(const T& item)
    {
        if (m_size == m_capacity)
            reallocate(std::max<std::size_t>(64, m_capacity * 2));
        m_data[m_size++] = item;
    }

    void pop_back() { --m_size; }

private:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    void reallocate(std::size_t n)
    {
        T* data = nullptr;
        std::size_t bytes = n * sizeof(T);
        bool mapped = false;
        if (bytes >= kHugePage / 2) {
            bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
            // One huge page more than needed, so that a 2 MiB boundary lies inside; what lies
            // before and after it goes back at once.
            void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (raw != MAP_FAILED) {
                const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
                const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
                if (begin > start)
                    munmap(raw, begin - start);
                const std::uintptr_t end = begin + bytes;
                if (start + bytes + kHugePage > end)
                    munmap(reinterpret_cast<void*>(end), start + bytes + kHugePage - end);
                madvise(reinterpret_cast<void*>(begin), bytes, MADV_HUGEPAGE);
                data = reinterpret_cast<T*>(begin);
                mapped = true;
            }
        }
        if (!data) {
            bytes = n * sizeof(T);
            data = static_cast<T*>(std::malloc(bytes));
            if (!data)
                throw std::bad_alloc();
        }
        if (m_size > 0)
            std::memcpy(static_cast<void*>(data), m_data, m_size * sizeof(T));
        release();
        m_data = data;
        m_capacity = bytes / sizeof(T);
        m_bytes = bytes;
        m_mapped = mapped;
    }

    void release()
    {
        if (m_mapped)
            munmap(m_data, m_bytes);
        else
            std::free(m_data);
        m_data = nullptr;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_bytes = 0;
    bool m_mapped = false;
};

} // namespace beautify
