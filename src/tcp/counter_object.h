#pragma once

// Atomic counter operations.
class CounterObject
{
public:
    CounterObject();
    ~CounterObject();
    CounterObject(const CounterObject&) = delete;
    CounterObject& operator=(const CounterObject&) = delete;
};
