#pragma once

// A keyed table of 16-byte records kept for the utility modules; no page uses it.
class KeyedTable
{
public:
    KeyedTable();
    ~KeyedTable();
    KeyedTable(const KeyedTable&) = delete;
    KeyedTable& operator=(const KeyedTable&) = delete;
};
