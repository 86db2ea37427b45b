#pragma once

// Hands out locks that live until they are given back.
class LockObject
{
public:
    LockObject();
    ~LockObject();
    LockObject(const LockObject&) = delete;
    LockObject& operator=(const LockObject&) = delete;
};
