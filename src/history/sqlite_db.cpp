/*
 * Wraps one SQLite connection and its prepared statements so that callers see booleans and a
 * stored error instead of result codes. Database owns the handle, and each Statement borrows a
 * Database and prepares against its handle. Any failure, whether in the connection or a statement,
 * is written back into that Database through noteError, so the caller reads it from the Database.
 * A Statement is bound, then stepped with next() or run(), then read by column while a row is
 * current. setCancelFlag installs a progress callback that lets a long statement end early with an
 * error.
 */
#include "history/sqlite_db.h"

#include "base/cancel_flag.h"

#include <sqlite3.h>

namespace sqlite {

namespace {

// SQLite asks this every few thousand steps of a statement; not zero stops it.
int stopWhenCancelled(void* flag)
{
    return static_cast<const CancelFlag*>(flag)->isCancelled() ? 1 : 0;
}

} // namespace

Database::~Database()
{
    close();
}

bool Database::open(const QString& path)
{
    // Opening again drops any earlier connection first, so one Database never holds two handles.
    close();
    const QByteArray name = path.toUtf8();
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        m_errorCode = code & 0xff;
        // SQLite can hand back a handle even when opening fails; its message is more specific than
        // the bare code text, and it is closed below either way.
        m_error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 0);
    // A short-lived process (lanzhou-cli http --history) would otherwise copy the journal into
    // the file, and wait for the disk, at every close; the next connection takes it as it is,
    // and the journal is checkpointed as it grows.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return true;
}

void Database::close()
{
    // sqlite3_close_v2 lets the connection linger until its remaining statements are finalized
    // instead of failing while they exist.
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool Database::exec(const char* sql)
{
    if (!m_db)
        return false;
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        noteError(code);
        return false;
    }
    return true;
}

bool Database::errorIsCorruption() const
{
    return m_errorCode == SQLITE_CORRUPT || m_errorCode == SQLITE_NOTADB;
}

qint64 Database::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

void Database::setCancelFlag(const CancelFlag* cancel)
{
    if (!m_db)
        return;
    // SQLite calls the callback every 1000 virtual-machine steps, and a non-zero return aborts the
    // statement; next() then records that interrupt as the error. The cast only satisfies the
    // void* parameter, since the flag is only read.
    if (cancel)
        sqlite3_progress_handler(m_db, 1000, stopWhenCancelled, const_cast<CancelFlag*>(cancel));
    else
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

void Database::noteError(int code)
{
    // Only the low byte is kept, so an extended code such as 266 (an I/O read error) becomes its
    // primary 10; errorIsCorruption compares against primary codes.
    m_errorCode = code & 0xff;
    m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
}

Statement::Statement(Database& db, const char* sql)
    : m_db(db)
{
    if (!db.handle())
        return;
    const int code = sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr);
    if (code != SQLITE_OK) {
        db.noteError(code);
        // A failed prepare leaves m_stmt null, which turns every bind and step into a no-op. The
        // failure then shows only through isValid() and the Database's error.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, qint64 value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
}

void Statement::bind(int index, double value)
{
    if (m_stmt)
        sqlite3_bind_double(m_stmt, index, value);
}

void Statement::bind(int index, const QString& text)
{
    if (!m_stmt)
        return;
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the UTF-8 array is freed when this
    // returns.
    sqlite3_bind_text64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::bindBlob(int index, const QByteArray& bytes)
{
    if (m_stmt)
        // An empty array still binds an empty blob, not NULL.
        sqlite3_bind_blob64(m_stmt, index, bytes.isEmpty() ? "" : bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_TRANSIENT);
}

bool Statement::next()
{
    if (!m_stmt || m_done)
        return false;
    const int code = sqlite3_step(m_stmt);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        m_done = true;
    else
        m_db.noteError(code);
    return false;
}

bool Statement::run()
{
    while (next()) { }
    // This is true only when the statement reached its end; an invalid or failed statement gives
    // false.
    return m_done;
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The byte count keeps any zero characters inside the text, and a NULL column gives the empty
    // string.
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArray Statement::blob(int column) const
{
    const auto data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
}

} // namespace sqlite
