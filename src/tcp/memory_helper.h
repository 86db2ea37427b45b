#pragma once

// Reads and writes values at raw addresses for the TCP server object.
class MemoryHelper
{
public:
    MemoryHelper();
    ~MemoryHelper();
    MemoryHelper(const MemoryHelper&) = delete;
    MemoryHelper& operator=(const MemoryHelper&) = delete;
};
