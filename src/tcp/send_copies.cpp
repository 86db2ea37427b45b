/*
 * Keeps a private copy of each send's bytes from write() until release() or clear(), and counts
 * per connection how many bytes are still waiting. write() holds the engine's connection lock
 * across both the engine write and the bookkeeping, so a worker that reports the send's end under
 * that lock always finds the copy already stored. m_mutex guards both hashes against release() and
 * the other calls made from other threads.
 */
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
    // No lock means the engine knows no slot for this connection, and nothing is sent.
    pthread_mutex_t* lock = m_engine.getCriticalSection(connection);
    if (!lock)
        return 0;
    // A deep copy: the caller's array may share memory it does not own (fromRawData).
    QByteArray copy(bytes.constData(), bytes.size());
    pthread_mutex_lock(lock);
    const quintptr send = m_engine.write(connection, copy.constData(), quint32(copy.size()));
    if (send) {
        std::lock_guard guard(m_mutex);
        m_waiting[connection] += copy.size();
        m_copies.insert(send, Copy {connection, copy});
    }
    pthread_mutex_unlock(lock);
    return send;
}

quintptr SendCopies::release(quintptr send)
{
    std::lock_guard guard(m_mutex);
    const auto found = m_copies.constFind(send);
    if (found == m_copies.constEnd())
        return 0;
    const quintptr connection = found->connection;
    const auto waiting = m_waiting.find(connection);
    // For example, two 10-byte sends leave 20 waiting; releasing one leaves 10, releasing the
    // other reaches 0 and drops the entry, so waitingBytes() then returns 0 for that connection.
    if (waiting != m_waiting.end() && (*waiting -= found->bytes.size()) <= 0)
        m_waiting.erase(waiting);
    m_copies.erase(found);
    return connection;
}

void SendCopies::clear()
{
    std::lock_guard guard(m_mutex);
    m_copies.clear();
    m_waiting.clear();
}

int SendCopies::pending() const
{
    std::lock_guard guard(m_mutex);
    return int(m_copies.size());
}

qint64 SendCopies::waitingBytes(quintptr connection) const
{
    std::lock_guard guard(m_mutex);
    return m_waiting.value(connection);
}
