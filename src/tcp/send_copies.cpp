#include "tcp/send_copies.h"

#include "tcp/engine_entries_p.h"

#include <mutex>

SendCopies::SendCopies(const EngineEntries& engine)
    : m_engine(engine)
{
}

quintptr SendCopies::write(quintptr connection, const QByteArray& bytes)
{
    if (!m_engine.getCriticalSection || !m_engine.write)
        return 0;
    pthread_mutex_t* lock = m_engine.getCriticalSection(connection);
    if (!lock)
        return 0;
    // A deep copy: the caller's array may share memory it does not own (fromRawData).
    QByteArray copy(bytes.constData(), bytes.size());
    pthread_mutex_lock(lock);
    const quintptr send = m_engine.write(connection, copy.constData(), quint32(copy.size()));
    if (send) {
        std::lock_guard guard(m_mutex);
        m_copies.insert(send, copy);
    }
    pthread_mutex_unlock(lock);
    return send;
}

void SendCopies::release(quintptr send)
{
    std::lock_guard guard(m_mutex);
    m_copies.remove(send);
}

void SendCopies::clear()
{
    std::lock_guard guard(m_mutex);
    m_copies.clear();
}

int SendCopies::pending() const
{
    std::lock_guard guard(m_mutex);
    return int(m_copies.size());
}
