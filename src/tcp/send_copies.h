#pragma once

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

#include <mutex>

struct EngineEntries;

// The bytes of the sends the socket engine is still working on. The engine sends straight from
// the memory it is given, so a TCP object hands it a copy kept here from the write until the
// engine reports the end of that send (event 3 or -3) or is destroyed. It also counts, per
// connection, the bytes still waiting, so that a peer that reads nothing cannot make them pile
// up without bound.
//
// Threads: any. write() takes the connection's lock around the engine's write, so the end of a
// send (reported by a worker holding that lock) is never seen before its copy is kept.
class SendCopies {
public:
    explicit SendCopies(const EngineEntries& engine);
    SendCopies(const SendCopies&) = delete;
    SendCopies& operator=(const SendCopies&) = delete;

    // Sends a copy of the bytes on the connection; the send handle, or 0 when the engine
    // refuses (the copy is then dropped at once).
    quintptr write(quintptr connection, const QByteArray& bytes);
    // The send ended: its copy goes. The connection it went out on, 0 for a send not known.
    quintptr release(quintptr send);
    // The engine is gone and every send with it.
    void clear();
    // Sends still under way.
    int pending() const;
    // Bytes of the connection's sends still under way.
    qint64 waitingBytes(quintptr connection) const;

private:
    struct Copy {
        quintptr connection;
        QByteArray bytes;
    };
    const EngineEntries& m_engine;
    mutable std::mutex m_mutex;
    QHash<quintptr, Copy> m_copies;
    QHash<quintptr, qint64> m_waiting; // per connection
};
