#include "history/history_store.h"

#include "base/cancel_flag.h"
#include "convert/text_codec.h"
#include "history/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kFileName[] = "lanzhou.sqlite3";

// Version 1 of the layout; user_version says which one a file holds.
constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS sends(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  time INTEGER NOT NULL,
  source TEXT NOT NULL DEFAULT '',
  method TEXT NOT NULL DEFAULT '',
  url TEXT NOT NULL DEFAULT '',
  request_headers TEXT NOT NULL DEFAULT '',
  request_body TEXT NOT NULL DEFAULT '',
  forbid_redirects INTEGER NOT NULL DEFAULT 1,
  ignore_errors INTEGER NOT NULL DEFAULT 1,
  multi_step INTEGER NOT NULL DEFAULT 0,
  auto_encode INTEGER NOT NULL DEFAULT 1,
  proxy TEXT NOT NULL DEFAULT '',
  http1_only INTEGER NOT NULL DEFAULT 0,
  request_body_bytes BLOB,
  status_line TEXT NOT NULL DEFAULT '',
  status_code INTEGER NOT NULL DEFAULT 0,
  outcome TEXT NOT NULL DEFAULT '',
  response_headers TEXT NOT NULL DEFAULT '',
  response_body BLOB NOT NULL DEFAULT x'',
  response_size INTEGER NOT NULL DEFAULT 0,
  response_cut INTEGER NOT NULL DEFAULT 0,
  elapsed_ms REAL NOT NULL DEFAULT 0,
  http_version TEXT NOT NULL DEFAULT '',
  name_lookup_ms REAL NOT NULL DEFAULT 0,
  connect_ms REAL NOT NULL DEFAULT 0,
  tls_ms REAL NOT NULL DEFAULT 0,
  first_byte_ms REAL NOT NULL DEFAULT 0,
  total_ms REAL NOT NULL DEFAULT 0
);
PRAGMA user_version = 1;
)sql";

// listEntry reads these by index 0 to 10, and get appends its own columns from index 11. Changing
// this list shifts every index in both.
constexpr char kListColumns[] = "id, time, source, method, url, status_line, status_code, outcome, response_size, "
                                "response_cut, elapsed_ms";

// The status-bar text of an answer begins with its status line: "HTTP/1.1 200 OK | 12 ms | ...".
QString statusLineOf(const QString& status)
{
    // Keeps the text before the first " | ", or the whole text when there is none. For example,
    // "HTTP/1.1 200 OK | 12 ms" gives "HTTP/1.1 200 OK".
    return status.section(QStringLiteral(" | "), 0, 0);
}

int statusCodeOf(const QString& statusLine)
{
    // "HTTP/1.1 200 OK", "HTTP/2 404"
    const QStringList parts = statusLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Gives 0 when the first word does not start with "HTTP/", as in an error message, or when the
    // second word is not a number.
    return parts.size() >= 2 && parts[0].startsWith(QLatin1String("HTTP/")) ? parts[1].toInt() : 0;
}

QString headerValue(const QString& headers, const QString& name)
{
    // Lines are split on LF only, and trimming drops the CR of a CRLF line. The first matching
    // name wins, and the lookup is empty when none matches.
    for (const QString& line : headers.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The file is made before SQLite opens it, so that it is never readable by others, even for
// a moment; a file made earlier with a wider mode is narrowed. SQLite gives its -wal and -shm
// files the mode of the database.
bool makePrivateFile(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    // Without O_EXCL an existing file is opened as it is, and the 0600 mode applies only to a file
    // made here. The fstat check below narrows an existing file's mode. Only a failed open returns
    // false, with the system's error text.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

// The method a send without one typed uses: a body makes a POST.
QString defaultMethod(const SendInputs& inputs)
{
    if (!inputs.method.isEmpty())
        return inputs.method;
    // Raw body bytes, when present, decide by their emptiness alone. Otherwise the body text
    // decides, and a body of only white space still gives GET.
    const bool body = inputs.bodyBytes ? !inputs.bodyBytes->isEmpty() : !inputs.body.trimmed().isEmpty();
    return body ? QStringLiteral("POST") : QStringLiteral("GET");
}

HistoryEntry listEntry(const sqlite::Statement& s)
{
    HistoryEntry e;
    e.id = s.integer(0);
    // Times are stored as milliseconds since the epoch and read back in UTC.
    e.time = QDateTime::fromMSecsSinceEpoch(s.integer(1), QTimeZone::utc());
    e.source = s.text(2);
    e.method = s.text(3);
    e.url = s.text(4);
    e.statusLine = s.text(5);
    e.statusCode = int(s.integer(6));
    e.outcome = s.text(7);
    e.responseSize = s.integer(8);
    e.responseCut = s.integer(9) != 0;
    e.elapsedMs = s.real(10);
    return e;
}

} // namespace

HistoryEntry historyEntryOf(const SendInputs& inputs, const SendOutcome& outcome, const QDateTime& started,
                            double elapsedMs, qint64 maxBodyBytes)
{
    // A new entry has no id; the id comes from add().
    HistoryEntry e;
    e.time = started.toUTC();
    e.source = QStringLiteral("page");
    e.method = defaultMethod(inputs);
    e.url = inputs.url;
    e.headersText = inputs.headersText;
    e.body = inputs.body;
    e.forbidRedirects = inputs.forbidRedirects;
    e.ignoreErrors = inputs.ignoreErrors;
    e.multiStep = inputs.multiStep;
    e.autoEncode = inputs.autoEncode;
    e.proxy = inputs.proxy;
    e.http1Only = inputs.http1Only;
    e.bodyBytes = inputs.bodyBytes;
    e.outcome = outcome.status;
    // Answer fields are filled only for an answered send. Otherwise the status code stays 0 and
    // the body empty, while outcome still holds the status text.
    if (outcome.answered) {
        e.statusLine = statusLineOf(outcome.status);
        e.statusCode = statusCodeOf(e.statusLine);
        e.responseHeaders = outcome.responseHeaders;
        e.responseSize = outcome.body.size();
        // A negative limit keeps nothing. Example: a 10-byte body with a limit of 4 stores 4
        // bytes, with responseSize 10 and responseCut true. bodyLimitReached marks the body cut
        // even when every received byte fits.
        e.responseBody = outcome.body.left(std::max<qint64>(0, maxBodyBytes));
        e.responseCut = outcome.bodyLimitReached || e.responseBody.size() < outcome.body.size();
    }
    e.elapsedMs = elapsedMs;
    e.httpVersion = outcome.httpVersion;
    e.timing = outcome.timing;
    return e;
}

SendInputs sendInputsOf(const HistoryEntry& entry)
{
    // Copies back every request field that historyEntryOf took from the inputs, and no answer
    // field.
    SendInputs inputs;
    inputs.url = entry.url;
    inputs.headersText = entry.headersText;
    inputs.body = entry.body;
    inputs.forbidRedirects = entry.forbidRedirects;
    inputs.ignoreErrors = entry.ignoreErrors;
    inputs.multiStep = entry.multiStep;
    inputs.autoEncode = entry.autoEncode;
    inputs.proxy = entry.proxy;
    inputs.http1Only = entry.http1Only;
    inputs.bodyBytes = entry.bodyBytes;
    // A method that the body would give anyway stays unset, as the user left it.
    if (entry.method != defaultMethod(inputs))
        inputs.method = entry.method;
    return inputs;
}

QString storedCharset(const HistoryEntry& entry)
{
    const QString contentType = headerValue(entry.responseHeaders, QStringLiteral("Content-Type"));
    // The charset comes from the stored answer's Content-Type, its stored bytes and its headers.
    return detectCharset(contentType, entry.responseBody, entry.responseHeaders);
}

QString storedBodyText(const HistoryEntry& entry, const TextCodec& codec)
{
    // Decodes the bytes as stored, which are only the first part of the body when responseCut is
    // set.
    return decodeBody(codec, entry.responseBody, storedCharset(entry), entry.autoEncode);
}

HistoryStore::HistoryStore()
    : HistoryStore(defaultPath())
{
}

// Only remembers the path; the file is opened on the first call that needs it.
HistoryStore::HistoryStore(const QString& path)
    : m_path(path)
{
}

HistoryStore::~HistoryStore() = default;

QString HistoryStore::defaultPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Gives an empty path when no writable data folder is known, and open() then fails with its
    // own message.
    if (data.isEmpty())
        return {};
    return QDir(data).filePath(QStringLiteral("lanzhou/") + QLatin1String(kFileName));
}

QString HistoryStore::takeOpenNote()
{
    // The note is cleared as it is read, so each moved-aside file is reported only once.
    return std::exchange(m_note, QString());
}

bool HistoryStore::failed(const QString& what)
{
    // Always returns false so that callers can `return failed(...)`. The database's own error text
    // is added only when there is one.
    m_error = what + (m_db && !m_db->error().isEmpty() ? QStringLiteral("：") + m_db->error() : QString());
    return false;
}

bool HistoryStore::open()
{
    // An open file is kept, so the calls after the first skip the setup.
    if (m_db && m_db->isOpen())
        return true;
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("没有存放历史记录的文件夹");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        m_error = QStringLiteral("无法创建文件夹 ") + QFileInfo(m_path).absolutePath();
        return false;
    }
    // After a failed openFile, m_db is either reset (the file could not be made) or closed but
    // kept, which lets the code below read its error code.
    if (openFile())
        return true;
    // A file that is not a database, a damaged one, or one that cannot be opened at all is
    // kept under another name and a new one is made; a busy or full disk is not its fault.
    const int code = m_db ? m_db->errorCode() : 0;
    if (!m_db || !(m_db->errorIsCorruption() || code == 14 /* SQLITE_CANTOPEN */ || code == 8 /* SQLITE_READONLY */))
        return false;
    // With no file at the path there is nothing to move aside, and the error from openFile stands.
    if (!QFileInfo::exists(m_path))
        return false;
    return recoverFromCorruption();
}

bool HistoryStore::openFile()
{
    QString error;
    if (!makePrivateFile(m_path, &error)) {
        m_db.reset();
        m_error = QStringLiteral("无法创建 ") + m_path + QStringLiteral("：") + error;
        return false;
    }
    // Each try gets a new connection, so no state is carried over from a failed one.
    m_db = std::make_unique<sqlite::Database>();
    if (!m_db->open(m_path))
        return failed(QStringLiteral("无法打开 ") + m_path);
    if (prepare())
        return true;
    m_db->close();
    return false;
}

bool HistoryStore::prepare()
{
    // Another process may be writing: wait for it rather than fail. WAL keeps the file whole
    // through a kill at any moment; NORMAL loses at most the last sends to a power cut, never
    // the file. Deleted sends are overwritten, not left in free pages.
    if (!m_db->exec("PRAGMA busy_timeout = 5000"))
        return failed(QStringLiteral("无法打开 ") + m_path);
    if (queryText("PRAGMA journal_mode = WAL") != QLatin1String("wal"))
        return failed(QStringLiteral("无法使用 ") + m_path);
    if (!m_db->exec("PRAGMA synchronous = NORMAL; PRAGMA secure_delete = ON"))
        return failed(QStringLiteral("无法使用 ") + m_path);
    const QString version = queryText("PRAGMA user_version");
    // An empty answer means the query itself failed. A new file reads 0.
    if (version.isEmpty())
        return failed(QStringLiteral("无法读取 ") + m_path);
    if (version.toInt() >= 1)
        return true;
    // A new file: made in one transaction, so that two processes making it at once agree.
    return m_db->exec((QByteArray("BEGIN IMMEDIATE;") + kSchema + "COMMIT;").constData())
           || (m_db->exec("ROLLBACK"), failed(QStringLiteral("无法写入 ") + m_path));
}

QString HistoryStore::queryText(const char* sql)
{
    sqlite::Statement s(*m_db, sql);
    // The first column of the first row, or empty when there is no row or the query fails.
    return s.next() ? s.text(0) : QString();
}

bool HistoryStore::moveAside()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    // A name already taken gets a counter, so "-1", "-2" and so on are added to the stamp until
    // the name is free.
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_path, aside)) {
        m_error = QStringLiteral("历史记录文件无法使用，也无法改名：") + m_path;
        return false;
    }
    // The journal of the old file goes with it: beside a new file it would be read as its own.
    for (const char* suffix : {"-wal", "-shm"}) {
        if (QFileInfo::exists(m_path + QLatin1String(suffix)))
            QFile::rename(m_path + QLatin1String(suffix), aside + QLatin1String(suffix));
    }
    m_note = QStringLiteral("历史记录文件已损坏或无法打开，已改名为 ") + QFileInfo(aside).fileName()
             + QStringLiteral("，并新建了一个");
    return true;
}

bool HistoryStore::recoverFromCorruption()
{
    // The connection is closed and dropped before the rename, so no handle is left on the old
    // file.
    if (m_db)
        m_db->close();
    m_db.reset();
    if (!moveAside())
        return false;
    return openFile();
}

qint64 HistoryStore::add(const HistoryEntry& e)
{
    // A second try runs only when the first insert failed with corruption and the file was moved
    // aside and made anew. Any other failure ends the loop at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!open())
            return 0;
        sqlite::Statement s(*m_db, "INSERT INTO sends(time, source, method, url, request_headers, request_body, "
                                   "forbid_redirects, ignore_errors, multi_step, auto_encode, status_line, "
                                   "status_code, outcome, response_headers, response_body, response_size, "
                                   "response_cut, elapsed_ms, proxy, http1_only, request_body_bytes, http_version, "
                                   "name_lookup_ms, connect_ms, tls_ms, first_byte_ms, total_ms) "
                                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
                                   "?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)");
        // An entry without a valid time is stored with the current time.
        const QDateTime time = e.time.isValid() ? e.time : QDateTime::currentDateTimeUtc();
        s.bind(1, time.toMSecsSinceEpoch());
        s.bind(2, e.source);
        s.bind(3, e.method);
        s.bind(4, e.url);
        s.bind(5, e.headersText);
        s.bind(6, e.body);
        s.bind(7, qint64(e.forbidRedirects));
        s.bind(8, qint64(e.ignoreErrors));
        s.bind(9, qint64(e.multiStep));
        s.bind(10, qint64(e.autoEncode));
        s.bind(11, e.statusLine);
        s.bind(12, qint64(e.statusCode));
        s.bind(13, e.outcome);
        s.bind(14, e.responseHeaders);
        s.bindBlob(15, e.responseBody);
        s.bind(16, e.responseSize);
        s.bind(17, qint64(e.responseCut));
        s.bind(18, e.elapsedMs);
        s.bind(19, e.proxy);
        s.bind(20, qint64(e.http1Only));
        // When no raw body bytes are given, ?21 stays unbound, and SQLite stores NULL for it.
        if (e.bodyBytes)
            s.bindBlob(21, *e.bodyBytes);
        s.bind(22, e.httpVersion);
        s.bind(23, e.timing.nameLookupMs);
        s.bind(24, e.timing.connectMs);
        s.bind(25, e.timing.tlsMs);
        s.bind(26, e.timing.firstByteMs);
        s.bind(27, e.timing.totalMs);
        // Returns the new row's id. AUTOINCREMENT ids start at 1, so the 0 returned on failure can
        // never be a real id.
        if (s.isValid() && s.run())
            return m_db->lastInsertId();
        if (attempt > 0 || !m_db->errorIsCorruption() || !recoverFromCorruption())
            break;
    }
    failed(QStringLiteral("无法写入历史记录"));
    return 0;
}

QList<HistoryEntry> HistoryStore::list(const QString& search, int limit, const CancelFlag* cancel)
{
    QList<HistoryEntry> rows;
    if (!open())
        return rows;
    // An empty search matches every row. Otherwise a row matches when its URL, method, status
    // code, status line, request body or response body (read as text) contains the search,
    // ignoring case for all but the code. Rows come newest first.
    const QByteArray sql = QByteArray("SELECT ") + kListColumns
                           + " FROM sends WHERE ?1 = '' OR instr(lower(url), lower(?1)) OR instr(lower(method), "
                             "lower(?1)) OR instr(CAST(status_code AS TEXT), ?1) OR instr(lower(status_line), "
                             "lower(?1)) OR instr(lower(request_body), lower(?1)) OR instr(lower(CAST(response_body "
                             "AS TEXT)), lower(?1)) ORDER BY id DESC LIMIT ?2";
    // The cancel flag applies only while this query runs, and it is cleared before the result is
    // checked.
    m_db->setCancelFlag(cancel);
    sqlite::Statement s(*m_db, sql.constData());
    s.bind(1, search);
    // A limit of 0 or less is bound as -1, which SQLite takes as no limit.
    s.bind(2, qint64(limit > 0 ? limit : -1));
    while (s.next())
        rows.append(listEntry(s));
    m_db->setCancelFlag(nullptr);
    // Stepping that stopped before the end, through an error or a cancel, gives no rows at all
    // rather than a partial list.
    if (!s.done()) {
        failed(QStringLiteral("无法读取历史记录"));
        rows.clear();
    }
    return rows;
}

std::optional<HistoryEntry> HistoryStore::get(qint64 id)
{
    if (!open())
        return std::nullopt;
    // The added columns start at index 11, after kListColumns, and the reads below depend on this
    // order.
    const QByteArray sql
        = QByteArray("SELECT ") + kListColumns
          + ", request_headers, request_body, forbid_redirects, ignore_errors, multi_step, "
            "auto_encode, response_headers, response_body, proxy, http1_only, request_body_bytes IS NOT NULL, "
            "request_body_bytes, http_version, name_lookup_ms, connect_ms, tls_ms, first_byte_ms, "
            "total_ms FROM sends WHERE id = ?1";
    sqlite::Statement s(*m_db, sql.constData());
    s.bind(1, id);
    // Telling "done" from a failed step separates a missing id from an error in reading.
    if (!s.next()) {
        if (s.done())
            m_error = QStringLiteral("没有编号为 %1 的历史记录").arg(id);
        else
            failed(QStringLiteral("无法读取历史记录"));
        return std::nullopt;
    }
    HistoryEntry e = listEntry(s);
    e.headersText = s.text(11);
    e.body = s.text(12);
    e.forbidRedirects = s.integer(13) != 0;
    e.ignoreErrors = s.integer(14) != 0;
    e.multiStep = s.integer(15) != 0;
    e.autoEncode = s.integer(16) != 0;
    e.responseHeaders = s.text(17);
    e.responseBody = s.blob(18);
    e.proxy = s.text(19);
    e.http1Only = s.integer(20) != 0;
    // Column 21 is the IS NOT NULL flag, which restores the unset optional apart from an empty
    // blob.
    if (s.integer(21) != 0)
        e.bodyBytes = s.blob(22);
    e.httpVersion = s.text(23);
    // The five marks are read back in the order add binds them: name lookup, connect, TLS, first
    // byte and total.
    e.timing = SendTiming {s.real(24), s.real(25), s.real(26), s.real(27), s.real(28)};
    return e;
}

bool HistoryStore::remove(qint64 id)
{
    if (!open())
        return false;
    sqlite::Statement s(*m_db, "DELETE FROM sends WHERE id = ?1");
    s.bind(1, id);
    if (!s.run())
        return failed(QStringLiteral("无法删除历史记录"));
    // A delete that changed no row means the id was not there. It fails with its own message and
    // no database error text.
    if (m_db->changes() == 0) {
        m_error = QStringLiteral("没有编号为 %1 的历史记录").arg(id);
        return false;
    }
    return true;
}

int HistoryStore::clear()
{
    if (!open())
        return -1;
    sqlite::Statement s(*m_db, "DELETE FROM sends");
    if (!s.run()) {
        failed(QStringLiteral("无法清空历史记录"));
        return -1;
    }
    // The count of deleted rows is returned, and -1 above stands for a failure.
    const int removed = m_db->changes();
    // The WAL still holds the pages the sends were in until it is checkpointed.
    m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return removed;
}
