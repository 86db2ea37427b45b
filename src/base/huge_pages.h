#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

// Asks the kernel to back the 2 MiB-aligned part of a large, not yet touched buffer with huge
// pages. Touching fresh memory a 4 KiB page at a time costs about 10 us a page on the virtual
// machines this runs on, a noticeable share of formatting or decoding megabytes. Only a hint:
// nothing changes where huge pages are unavailable.
void adviseHugePages(void* data, std::size_t bytes);

// A large buffer of fresh memory that starts on a 2 MiB boundary and is advised for huge
// pages from end to end, so that filling 10 MB costs five faults instead of 2,500. Uses no Qt
// type: lanzhou-cli's byte path reads its input into one.
class HugePageBuffer {
public:
    // data() is null when the memory cannot be had.
    explicit HugePageBuffer(std::size_t size);
    ~HugePageBuffer();
    HugePageBuffer(const HugePageBuffer&) = delete;
    HugePageBuffer& operator=(const HugePageBuffer&) = delete;

    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    void* m_mapping = nullptr;
    std::size_t m_mappingSize = 0;
    char* m_data = nullptr;
    std::size_t m_size = 0;
};

// A growing array of plain items for the megabytes a bundle's text and layout take. Large
// arrays live in a HugePageBuffer of their own; small ones stay on the heap, where a whole
// huge page per array would cost more than it saves.
template <typename T> class HugeArray {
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
        std::size_t bytes = n * sizeof(T);
        std::unique_ptr<HugePageBuffer> pages;
        T* data = nullptr;
        if (bytes >= kHugePage / 2) {
            // The mapping holds whole huge pages; the array may use all of them.
            bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
            pages = std::make_unique<HugePageBuffer>(bytes);
            data = reinterpret_cast<T*>(pages->data());
            if (!data)
                pages.reset();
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
        m_pages = std::move(pages);
        m_data = data;
        m_capacity = bytes / sizeof(T);
    }

    void release()
    {
        if (m_pages)
            m_pages.reset();
        else
            std::free(m_data);
        m_data = nullptr;
    }

    std::unique_ptr<HugePageBuffer> m_pages;
    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
