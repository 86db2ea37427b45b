#pragma once

#include <cstddef>

// Asks the kernel to back the 2 MiB-aligned part of a large, not yet touched buffer with huge
// pages. Touching fresh memory a 4 KiB page at a time costs about 10 us a page on the virtual
// machines this runs on, a noticeable share of formatting or decoding megabytes. Only a hint:
// nothing changes where huge pages are unavailable.
void adviseHugePages(void* data, std::size_t bytes);

// A large buffer of fresh memory that starts on a 2 MiB boundary and is advised for huge
// pages from end to end, so that filling 10 MB costs five faults instead of 2,500. Uses no Qt
// type: lanzhou-cli's byte path reads its input into one.
class HugePageBuffer
{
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
