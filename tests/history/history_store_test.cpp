/*
 * Exercises the request history store and its export helpers against real SQLite files in
 * temporary folders. Entries built by sampleEntry go in through add and come back through list,
 * get, remove and clear. Some checks then reopen the same file with the sqlite3 command-line
 * program to see what the store left on disk. Other tests cover file modes, two stores sharing one
 * file, a damaged file being moved aside, a folder that cannot be made, turning a send into an
 * entry and back, and HAR output.
 */
#include "history/history_export.h"
#include "history/history_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Builds a filled-in entry whose method follows the body: an empty body gives GET and anything
// else POST, so a search for "post" later matches only the entry made with a body.
HistoryEntry sampleEntry(const QString& url, const QString& body, int status, const QByteArray& answer)
{
    HistoryEntry e;
    e.source = QStringLiteral("page");
    e.method = body.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST");
    e.url = url;
    // Non-ASCII header text checks that the stored text comes back character for character, not
    // only ASCII.
    e.headersText = QStringLiteral("Cookie: sid=1\r\nX-Test: 中文\r\n");
    e.body = body;
    e.statusLine = QStringLiteral("HTTP/1.1 %1 X").arg(status);
    e.statusCode = status;
    // The outcome is the status line plus a timing suffix, so status 404 gives "HTTP/1.1 404 X | 3
    // ms".
    e.outcome = e.statusLine + QStringLiteral(" | 3 ms");
    e.responseHeaders = QStringLiteral("Content-Type: text/plain; charset=utf-8\r\n\r\n");
    e.responseBody = answer;
    // The size is taken from the answer bytes, so an empty answer gives 0.
    e.responseSize = answer.size();
    // A fractional value, so the EXPECT_DOUBLE_EQ after get shows that the timing is not rounded
    // to a whole number of milliseconds.
    e.timing.totalMs = 3.5;
    return e;
}

// The file's mode bits, as ls -l shows them.
int modeOf(const QString& path)
{
    struct stat info = {};
    // Gives -1 when stat fails, as for a journal file that is absent. Masking with 0777 drops the
    // file-type and special bits, so the result compares directly with 0600.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

QString sqlite3(const QString& path, const QString& sql)
{
    // Runs the sqlite3 shell with the database path and one statement and returns its trimmed
    // standard output, so the file is read without going through HistoryStore.
    return QString::fromUtf8(testsupport::runProgram(QStringLiteral("sqlite3"), {path, sql}).out).trimmed();
}

TEST(HistoryStore, RecordsListsSearchesAndRemoves)
{
    QTemporaryDir dir;
    // The "h" subfolder does not exist yet, so the add below succeeds only if the store makes
    // missing parent folders.
    HistoryStore store(dir.filePath(QStringLiteral("h/lanzhou.sqlite3")));
    const qint64 a = store.add(sampleEntry(QStringLiteral("http://a.test/login"), QStringLiteral("user=zhang"), 200,
                                           QByteArray("welcome 欢迎")));
    const qint64 b
        = store.add(sampleEntry(QStringLiteral("http://b.test/list"), QString(), 404, QByteArray("missing")));
    const qint64 c = store.add(sampleEntry(QStringLiteral("http://c.test/"), QString(), 500, QByteArray()));
    // A failed add returns 0 (see UnwritablePlaceFailsInOneLine), so a positive id means the row
    // was written; ids must also grow with each add.
    ASSERT_GT(a, 0) << qPrintable(store.error());
    ASSERT_TRUE(a < b && b < c);

    // Each search must match without regard to letter case across the address, method, status,
    // request body and answer body, and must list matches newest first; the empty search matches
    // every entry.
    const struct {
        const char* search;
        QList<qint64> ids;
    } cases[] = {
        {"", {c, b, a}}, // newest first
        {"B.TEST", {b}}, // the address, any letter case
        {"post", {a}}, // the method
        {"404", {b}}, // the status
        {"zhang", {a}}, // the request body
        {"欢迎", {a}}, // the answer's body
        {"missing", {b}}, {"nothing like it", {}},
    };
    for (const auto& t : cases) {
        QList<qint64> ids;
        for (const HistoryEntry& e : store.list(QString::fromUtf8(t.search)))
            ids.append(e.id);
        EXPECT_EQ(ids, t.ids) << t.search;
    }
    // The second argument caps the count: three entries are stored, and a cap of 2 gives two.
    EXPECT_EQ(store.list({}, 2).size(), 2);

    const std::optional<HistoryEntry> got = store.get(a);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->url, QStringLiteral("http://a.test/login"));
    EXPECT_EQ(got->headersText, QStringLiteral("Cookie: sid=1\r\nX-Test: 中文\r\n"));
    EXPECT_EQ(got->body, QStringLiteral("user=zhang"));
    EXPECT_EQ(got->responseBody, QByteArray("welcome 欢迎"));
    EXPECT_EQ(got->statusCode, 200);
    EXPECT_DOUBLE_EQ(got->timing.totalMs, 3.5);

    // remove reports true only while the row exists, so a second remove of the same id gives
    // false.
    EXPECT_TRUE(store.remove(b));
    EXPECT_FALSE(store.remove(b));
    EXPECT_FALSE(store.get(b));
    // clear returns the number of rows deleted: three added less the one removed leaves 2.
    EXPECT_EQ(store.clear(), 2);
    EXPECT_TRUE(store.list().isEmpty());
}

TEST(HistoryStore, FileIsPrivateInWalMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lanzhou.sqlite3"));
    {
        // The modes are checked while the store is still open, because the -wal journal only sits
        // beside the file then.
        HistoryStore store(path);
        ASSERT_GT(store.add(sampleEntry(QStringLiteral("http://a.test/"), {}, 200, "x")), 0);
        EXPECT_EQ(modeOf(path), 0600);
        // The journal beside it while the store is open is as private.
        EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600);
    }
    // Read after the store is closed: WAL mode is kept in the file itself, and the committed row
    // is visible to another program.
    EXPECT_EQ(sqlite3(path, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(sqlite3(path, QStringLiteral("SELECT url FROM sends")), QStringLiteral("http://a.test/"));
    // A file made earlier with a wider mode is narrowed.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // The file was widened to 0604 just above, so opening it again must narrow it back to 0600 and
    // keep its one row.
    HistoryStore again(path);
    EXPECT_EQ(again.list().size(), 1);
    EXPECT_EQ(modeOf(path), 0600);
}

// Two windows (or a window and a command) each hold a store of the same file.
TEST(HistoryStore, TwoStoresShareOneFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lanzhou.sqlite3"));
    HistoryStore one(path);
    HistoryStore two(path);
    // Writers alternate on each pass, and the store that did not write must already count i + 1
    // rows, so each list has to see the other store's commits.
    for (int i = 0; i < 20; ++i) {
        HistoryStore& store = i % 2 ? two : one;
        ASSERT_GT(store.add(sampleEntry(QStringLiteral("http://a.test/%1").arg(i), {}, 200, "x")), 0)
            << qPrintable(store.error());
        EXPECT_EQ((i % 2 ? one : two).list().size(), i + 1);
    }
    // Newest first, so the head of the list is the last one added, number 19.
    EXPECT_EQ(one.list().first().url, QStringLiteral("http://a.test/19"));
    EXPECT_EQ(two.clear(), 20);
    EXPECT_TRUE(one.list().isEmpty());
}

TEST(HistoryStore, DamagedFileIsMovedAsideAndANewOneMade)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lanzhou.sqlite3"));
    // 8192 bytes of 'G' cannot be read as an SQLite database, which sends the store down its
    // move-aside path.
    const QByteArray garbage(8192, 'G');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    HistoryStore store(path);
    EXPECT_GT(store.add(sampleEntry(QStringLiteral("http://a.test/"), {}, 200, "x")), 0) << qPrintable(store.error());
    // The note must name the file the damaged one was renamed to; takeOpenNote hands it over once
    // and then returns empty.
    const QString note = store.takeOpenNote();
    EXPECT_TRUE(note.contains(QStringLiteral("已改名为 lanzhou.sqlite3.damaged-"))) << qPrintable(note);
    EXPECT_TRUE(store.takeOpenNote().isEmpty()); // said once
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("lanzhou.sqlite3.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile old(dir.filePath(aside.first()));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The renamed file still holds every original byte.
    EXPECT_EQ(old.readAll(), garbage); // nothing deleted
    EXPECT_EQ(store.list().size(), 1);
    // The fresh file made in place of the damaged one must pass SQLite's own check.
    EXPECT_EQ(sqlite3(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST(HistoryStore, UnwritablePlaceFailsInOneLine)
{
    QTemporaryDir dir;
    // A folder that cannot be made (a file is in the way) stands for a read-only or full disk.
    const QString blocker = testsupport::writeTempFile(QStringLiteral("blocker"), "file");
    // writeTempFile made a regular file, so using it as a folder makes creating the database's
    // folder fail.
    HistoryStore store(blocker + QStringLiteral("/lanzhou.sqlite3"));
    // Failure shows as id 0, an error of one line with no line break, and an empty list.
    EXPECT_EQ(store.add(sampleEntry(QStringLiteral("http://a.test/"), {}, 200, "x")), 0);
    EXPECT_FALSE(store.error().isEmpty());
    EXPECT_FALSE(store.error().contains(QLatin1Char('\n')));
    EXPECT_TRUE(store.list().isEmpty());
}

TEST(HistoryStore, EntryOfASendKeepsTheBodyUpToTheLimit)
{
    SendInputs inputs;
    inputs.url = QStringLiteral("http://a.test/");
    // A body of blanks only counts as no body, which gives GET below.
    inputs.body = QStringLiteral("  ");
    SendOutcome out;
    out.answered = true;
    out.status = QStringLiteral("HTTP/1.1 201 Created | 5 ms | 10 字节");
    out.body = QByteArray("0123456789");
    // With a limit of 4 bytes the 10-byte answer is kept as "0123", marked as cut, and its full
    // size of 10 is recorded.
    const HistoryEntry e = historyEntryOf(inputs, out, QDateTime::currentDateTimeUtc(), 5, 4);
    EXPECT_EQ(e.method, QStringLiteral("GET")); // a blank body is no body
    EXPECT_EQ(e.statusCode, 201);
    // The status text is split at its first " | ": the part before it is the status line, and its
    // number, 201, becomes the status code.
    EXPECT_EQ(e.statusLine, QStringLiteral("HTTP/1.1 201 Created"));
    EXPECT_EQ(e.responseBody, QByteArray("0123"));
    EXPECT_TRUE(e.responseCut);
    EXPECT_EQ(e.responseSize, 10);

    // A method typed that the body would not give comes back; one it would give stays unset.
    inputs.method = QStringLiteral("PUT");
    // PUT differs from what the body implies (a blank body gives GET), so it survives the trip
    // into an entry and back into inputs.
    EXPECT_EQ(sendInputsOf(historyEntryOf(inputs, out, {}, 0)).method, QStringLiteral("PUT"));
    inputs.method = QString();
    inputs.body = QStringLiteral("a=1");
    // With no method typed and a body present, the entry stores POST. Going back, sendInputsOf
    // leaves the method empty, because the body gives POST again.
    EXPECT_EQ(historyEntryOf(inputs, out, {}, 0).method, QStringLiteral("POST"));
    EXPECT_TRUE(sendInputsOf(historyEntryOf(inputs, out, {}, 0)).method.isEmpty());
}

TEST(HistoryStore, HarHoldsTheRequestAndTheAnswer)
{
    HistoryEntry e = sampleEntry(QStringLiteral("http://a.test/p?q=1"), QStringLiteral("a=1"), 200, "body");
    // historyHar returns JSON bytes laid out as log.entries; the single entry is at index 0.
    const QJsonObject entry = QJsonDocument::fromJson(historyHar(e))
                                  .object()[QStringLiteral("log")][QStringLiteral("entries")][0]
                                  .toObject();
    const QJsonObject request = entry[QStringLiteral("request")].toObject();
    EXPECT_EQ(request[QStringLiteral("method")].toString(), QStringLiteral("POST"));
    EXPECT_EQ(request[QStringLiteral("url")].toString(), QStringLiteral("http://a.test/p?q=1"));
    EXPECT_EQ(request[QStringLiteral("postData")][QStringLiteral("text")].toString(), QStringLiteral("a=1"));
    // The query string is split out of the address, so "?q=1" gives one pair whose value is "1".
    EXPECT_EQ(request[QStringLiteral("queryString")][0][QStringLiteral("value")].toString(), QStringLiteral("1"));
    const QJsonObject response = entry[QStringLiteral("response")].toObject();
    EXPECT_EQ(response[QStringLiteral("status")].toInt(), 200);
    // The answer body is stored in content.text as Base64, so it is decoded before comparing.
    EXPECT_EQ(QByteArray::fromBase64(response[QStringLiteral("content")][QStringLiteral("text")].toString().toLatin1()),
              QByteArray("body"));
}

} // namespace
