#pragma once

#include <cstddef>

// Asks the kernel to back the 2 MiB-aligned part of a large, not yet touched buffer with huge
// pages. Touching fresh memory a 4 KiB page at a time costs about 10 us a page on the virtual
// machines this runs on, a noticeable share of formatting or decoding megabytes. Only a hint:
// nothing changes where huge pages are unavailable.
void adviseHugePages(void* data, std::size_t bytes);
