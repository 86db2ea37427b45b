#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class CancelFlag;
struct sqlite3;
struct sqlite3_stmt;

// A small owner of one SQLite connection and its statements: what the history needs of the
// library, with every handle closed by its destructor.
//
// Threads: a connection and its statements belong to the thread that opened it.
namespace sqlite {

class Statement;

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (and creates) the file; false with error() set when it cannot be.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs statements without results; false with error() set on failure.
    bool exec(const char* sql);
    // The last error's text and SQLite's primary result code of it.
    QString error() const { return m_error; }
    int errorCode() const { return m_errorCode; }
    // The last failure says the file is no database, or a damaged one.
    bool errorIsCorruption() const;

    qint64 lastInsertId() const;
    int changes() const;
    // While set, a long statement of this connection looks at the flag and stops when it is.
    void setCancelFlag(const CancelFlag* cancel);

    sqlite3* handle() const { return m_db; }
    void noteError(int code);

private:
    sqlite3* m_db = nullptr;
    QString m_error;
    int m_errorCode = 0;
};

// One prepared statement; bind from 1, read columns from 0.
class Statement {
public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bind(int index, const QString& text);
    void bindBlob(int index, const QByteArray& bytes);
    // Steps once: true while a row is there; done() tells a finished statement from a failed one.
    bool next();
    bool done() const { return m_done; }
    // Runs a statement without results to its end.
    bool run();

    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_done = false;
};

} // namespace sqlite
