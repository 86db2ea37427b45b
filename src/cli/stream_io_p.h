#pragma once

#include "tcp/data_form.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

struct TcpReceivedPiece;

// What the tcp and udp commands share: standard output written a whole line at a time from
// any thread, a wake-up for the main thread's poll, and standard input read as lines.
namespace cli::stream {

// Standard output, a whole line at a time from the workers and the main thread, each
// flushed as it is written. Any thread.
class LineOutput {
public:
    void line(const QString& text);
    // Whether a line break ending a received piece is printed as one more line break: a TCP
    // stream's pieces end anywhere, a datagram's text is whole.
    enum class FinalBreak { Kept, Dropped };
    // Received text as the page's receive box gets it, its line breaks as line feeds.
    void received(const QList<TcpReceivedPiece>& pieces, FinalBreak finalBreak);

private:
    std::mutex m_mutex;
};

// Wakes the main thread's poll from a worker.
class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    void wake();
    void drain();
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// SIGINT and SIGTERM as a descriptor. Made before the engine starts its workers, which
// inherit the blocked mask, so that no thread dies of them.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

class InputLines;

// One wait of a listening command: for a stop signal, a wake-up from a worker, or input
// while readInput (read then, inputOpen false at its end). False once a stop signal came.
bool waitWhileListening(const StopSignals& stop, Wakeup& wakeup, InputLines& input, bool readInput, bool* inputOpen);

// Standard input split into lines, read as it comes. With a bound, a line is kept only up to
// one byte past it (what is longer is refused anyway), so input without line breaks cannot
// fill the memory.
class InputLines {
public:
    explicit InputLines(qsizetype maxLineBytes = 0);
    // Reads what is there; false at the end of input.
    bool readSome();
    bool ended() const { return m_ended && m_pending.isEmpty(); }
    // The next whole line without its line break; at the end of input, the last piece too.
    std::optional<QString> next();

private:
    QByteArray m_pending;
    qsizetype m_maxLineBytes;
    bool m_dropping = false; // the rest of an over-long line is being skipped
    bool m_ended = false;
};

// "hex", "text", "list" or "escaped"; nullopt for anything else.
std::optional<DataForm> parseDataForm(const QString& text);

// A line of input read in the form as the page reads the send box; nullopt, with the page's
// log line given to log, for a line that is not valid in the form.
std::optional<QByteArray> sendBytes(const QString& line, DataForm form, const QString& charset,
                                    const std::function<void(const QString&)>& log);

} // namespace cli::stream
