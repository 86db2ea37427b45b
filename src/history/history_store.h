#pragma once

#include "http/http_session.h"
#include "http/send_workflow.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CancelFlag;
class TextCodec;

namespace sqlite {
class Database;
}

// The most of an answer's body the history keeps of one send unless told otherwise; the rest
// is noted as cut.
constexpr qint64 kDefaultHistoryBodyBytes = qint64(16) << 20;

// One send as the history keeps it: the request as the composer held it, and the answer.
struct HistoryEntry {
    qint64 id = 0;
    QDateTime time; // when the send started, UTC
    QString source; // "page" or "cli"
    QString method; // the method sent: as typed, else GET or POST by the body
    QString url;
    QString headersText; // the header box, lines separated by CR LF
    QString body; // the body box
    bool forbidRedirects = true;
    bool ignoreErrors = true;
    bool multiStep = false;
    bool autoEncode = true;
    QString proxy; // SendInputs::proxy
    bool http1Only = false;
    std::optional<QByteArray> bodyBytes; // SendInputs::bodyBytes: exact bytes sent in place of body
    QString statusLine; // the answer's first line; empty when none came
    int statusCode = 0; // 0 when no answer came
    QString outcome; // the status-bar text: status line, time and size, or why the send failed
    QString responseHeaders; // the header block, as the page shows it
    QByteArray responseBody; // its Content-Encoding undone; at most the stored limit
    qint64 responseSize = 0; // bytes of the body the send received
    bool responseCut = false; // responseBody holds only the start of what came (or of the answer)
    double elapsedMs = 0; // from the start of the send to its end, as the caller measured it
    QString httpVersion; // of the answer: "HTTP/1.1", "HTTP/2"
    SendTiming timing; // the phases of the send
};

// What a send gives the history. started: when it began; maxBodyBytes: the most of the
// answer's body kept.
HistoryEntry historyEntryOf(const SendInputs& inputs, const SendOutcome& outcome, const QDateTime& started,
                            double elapsedMs, qint64 maxBodyBytes = kDefaultHistoryBodyBytes);
// The inputs that send the entry's request again as it was sent.
SendInputs sendInputsOf(const HistoryEntry& entry);
// The charset of the stored answer's body, found as a send finds it.
QString storedCharset(const HistoryEntry& entry);
// The stored answer's body as the page would show it (its charset found as a send finds it).
QString storedBodyText(const HistoryEntry& entry, const TextCodec& codec);

// The request history in SQLite, at $XDG_DATA_HOME/lanzhou/lanzhou.sqlite3 unless given
// another file. The file is the user's alone (mode 0600: it holds cookies and authorization
// headers); it is written in WAL mode, so that a process killed at any moment leaves it whole
// and several processes (two windows, a command) share it at once. A file that is damaged or
// that cannot be opened is moved aside, renamed with the date (nothing is deleted), and a new
// one made; openNote() says so once.
//
// Operations do not throw: they give 0, an empty list or false, and error() says why.
//
// Threads: the thread that made the store (each thread opens a store of its own).
class HistoryStore {
public:
    // The file at the default place.
    HistoryStore();
    explicit HistoryStore(const QString& path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // $XDG_DATA_HOME/lanzhou/lanzhou.sqlite3 (~/.local/share/lanzhou/...); empty when there is
    // no home.
    static QString defaultPath();

    QString path() const { return m_path; }
    // Opens the file (each operation opens it when needed); false with error() set.
    bool open();
    // What happened to a file that could not be used, once: the next call gives the empty text.
    QString takeOpenNote();
    QString error() const { return m_error; }

    // Adds a send; its id, or 0 when it could not be written.
    qint64 add(const HistoryEntry& entry);
    // The newest sends first, without headers and bodies; at most limit (all when limit <= 0).
    // search, when not empty, keeps the sends whose URL, method, status or request or answer
    // body holds it (any letter case for ASCII letters). cancel stops a long search: the list
    // is then empty.
    QList<HistoryEntry> list(const QString& search = {}, int limit = 0, const CancelFlag* cancel = nullptr);
    std::optional<HistoryEntry> get(qint64 id);
    bool remove(qint64 id);
    // Removes every send; how many, or -1 on failure. Their bytes are overwritten in the file.
    int clear();

private:
    bool openFile();
    bool moveAside();
    bool prepare();
    // The first column of the first row; empty when there is none.
    QString queryText(const char* sql);
    bool failed(const QString& what);
    // After a failure that says the file is damaged: moves it aside and opens a new one.
    bool recoverFromCorruption();

    QString m_path;
    std::unique_ptr<sqlite::Database> m_db;
    QString m_error;
    QString m_note;
};
