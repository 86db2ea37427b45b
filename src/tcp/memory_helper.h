#pragma once

#include <QtGlobal>

// Questions about raw addresses, for code that holds only an address, such as a connection
// handle taken from a list entry. Threads: any.
class MemoryHelper
{
public:
    MemoryHelper();
    ~MemoryHelper();
    MemoryHelper(const MemoryHelper&) = delete;
    MemoryHelper& operator=(const MemoryHelper&) = delete;

    // True when a byte can be read at the address in this process: never for 0 or -1, the
    // values a list entry gives for "no connection".
    bool IsReadableAddress(quintptr address) const;
};
