#include "tcp/counter_object.h"

#include <thread>

CounterObject::CounterObject() = default;
CounterObject::~CounterObject() = default;

qint32 CounterObject::Decrement(std::atomic<qint32>* value)
{
    return value->fetch_sub(1) - 1;
}

qint32 CounterObject::Increment(std::atomic<qint32>* value)
{
    return value->fetch_add(1) + 1;
}

void CounterObject::SpinAcquire()
{
    qint32 expected = 0;
    while (!m_spin.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        std::this_thread::yield();
    }
}

void CounterObject::SpinRelease()
{
    m_spin.exchange(0, std::memory_order_release);
}

qint32 CounterObject::ExchangeAdd(std::atomic<qint32>* value, qint32 amount)
{
    return value->fetch_add(amount);
}

qint32 CounterObject::Exchange(std::atomic<qint32>* value, qint32 newValue)
{
    return value->exchange(newValue);
}
