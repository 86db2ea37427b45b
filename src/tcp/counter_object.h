#pragma once

#include <QtGlobal>

#include <atomic>

// Atomic operations on 32-bit counters shared between threads, and a spin lock of its own.
// Threads: any.
class CounterObject {
public:
    CounterObject();
    ~CounterObject();
    CounterObject(const CounterObject&) = delete;
    CounterObject& operator=(const CounterObject&) = delete;

    // Both give the new value.
    qint32 Decrement(std::atomic<qint32>* value);
    qint32 Increment(std::atomic<qint32>* value);
    // Spins until the object's own word goes from 0 to 1; SpinRelease sets it back to 0.
    void SpinAcquire();
    void SpinRelease();
    // Both give the value before.
    qint32 ExchangeAdd(std::atomic<qint32>* value, qint32 amount);
    qint32 Exchange(std::atomic<qint32>* value, qint32 newValue);

private:
    std::atomic<qint32> m_spin {0};
};
