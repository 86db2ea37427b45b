/*
 * Drives the history subcommands of lanzhou-cli against a local test HTTP server. Each test gets a
 * temporary XDG_DATA_HOME, so the recording database starts empty. The fixture's helpers list
 * recorded sends, locate the database file and query it with the sqlite3 program. The tests cover
 * recording only with --history, listing, searching, showing, clearing, replaying and exporting as
 * curl or HAR. They also cover the file's integrity after processes are killed mid-send and the
 * renaming of a damaged file.
 */
#include "http/test_http_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

using testsupport::runCli;
using testsupport::TestHttpServer;

namespace {

// Each test has a data folder of its own: XDG_DATA_HOME, inherited by every lanzhou-cli run.
class CliHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves the old value for TearDown. Child processes inherit the environment when they
        // start, so setting it here reaches every run in the test.
        m_old = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_old); }

    // Used both for direct sqlite3 queries and for planting a damaged file in the place the CLI
    // reads.
    QString database() const { return m_data.filePath(QStringLiteral("lanzhou/lanzhou.sqlite3")); }
    // Returns one entry per non-empty line of "history list" with any extra switches. A non-zero
    // exit is reported as a failure, but the parsed lines are still returned.
    QStringList listLines(const QStringList& extra = {}) const
    {
        const auto r = runCli(QStringList {"history", "list"} + extra);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString sqlite3(const QString& sql) const
    {
        // Trimmed so that a one-word answer, such as the integrity check's, compares equal to a
        // bare literal.
        return QString::fromUtf8(testsupport::runProgram(QStringLiteral("sqlite3"), {database(), sql}).out).trimmed();
    }

    // Created on construction and removed with its contents on destruction, so no test sees
    // another's database.
    QTemporaryDir m_data;
    QByteArray m_old;
};

TEST_F(CliHistory, HttpRecordsOnlyWhenAskedAndHistoryListsShowsAndSearches)
{
    TestHttpServer server;
    ASSERT_EQ(runCli({"http", server.url("/echo/none"), "--print", "status"}).exitCode, 0);
    // The first send had no --history, so nothing was recorded.
    EXPECT_TRUE(listLines().isEmpty()); // not without --history
    ASSERT_EQ(runCli({"http", server.url("/echo/one"), "-H", "X-One: 1", "--history"}).exitCode, 0);
    ASSERT_EQ(runCli({"http", server.url("/status/404"), "--history", "--print", "status"}).exitCode, 0);
    ASSERT_EQ(runCli({"http", server.url("/echo/post"), "-d", "name=张三", "--history", "--print", "status"}).exitCode,
              0);

    const QStringList lines = listLines();
    ASSERT_EQ(lines.size(), 3);
    // Newest first: number, date and time, method, status, URL.
    const QStringList newest = lines[0].split(QLatin1Char('\t'));
    ASSERT_EQ(newest.size(), 5);
    // Numbers follow recording order. The POST was recorded third, so it is number 3 and is listed
    // first.
    EXPECT_EQ(newest[0], QStringLiteral("3"));
    EXPECT_TRUE(QDateTime::fromString(newest[1], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        << qPrintable(newest[1]);
    EXPECT_EQ(newest.mid(2), (QStringList {"POST", "200", server.url("/echo/post")}));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\tGET\t404\t") + server.url("/status/404")));

    EXPECT_EQ(listLines({"--search", "404"}).size(), 1);
    // The name appears only in the POST's form data, so one hit shows that the search reaches
    // bodies.
    EXPECT_EQ(listLines({"--search", "张三"}).size(), 1); // in the bodies
    EXPECT_EQ(listLines({"--limit", "2"}).size(), 2);

    const auto show = runCli({"history", "show", "1"});
    ASSERT_EQ(show.exitCode, 0) << show.err.constData();
    const QString text = QString::fromUtf8(show.out);
    EXPECT_TRUE(text.contains("地址：" + server.url("/echo/one"))) << qPrintable(text);
    EXPECT_TRUE(text.contains("X-One: 1"));
    // The echo endpoint answers with the request line, so the stored answer body holds it.
    EXPECT_TRUE(text.contains("GET /echo/one\r\n")) << qPrintable(text); // the stored answer

    const auto missing = runCli({"history", "show", "99"});
    EXPECT_EQ(missing.exitCode, 1);
    // An unknown number exits 1 with exactly one line of error text. A non-numeric number or a
    // missing subcommand is a usage error, exit 2.
    EXPECT_EQ(missing.err.count('\n'), 1);
    EXPECT_EQ(runCli({"history", "show", "x"}).exitCode, 2);
    EXPECT_EQ(runCli({"history"}).exitCode, 2);
    EXPECT_EQ(runCli({"history", "--help"}).exitCode, 0);

    const auto cleared = runCli({"history", "clear"});
    EXPECT_EQ(cleared.exitCode, 0);
    EXPECT_TRUE(listLines().isEmpty());
}

TEST_F(CliHistory, ReplayAndTheExportedCurlSendTheSameRequest)
{
    TestHttpServer server;
    ASSERT_EQ(runCli({"http", server.url("/echo/x?q=1"), "-H", "X-Token: abc", "-H", "Content-Type: text/plain", "-d",
                      "中文 body", "--history", "--print", "status"})
                  .exitCode,
              0);
    // The request as the server saw it is the reference for both the replay and the curl export.
    const TestHttpServer::RecordedRequest first = server.lastRequest();

    // Only the method, target, body, and headers named X-*, Content-Type or Cookie are compared.
    // Other headers may be sent differently by curl than by the CLI.
    const auto same = [&first](const TestHttpServer::RecordedRequest& again) {
        EXPECT_EQ(again.method, first.method);
        EXPECT_EQ(again.target, first.target);
        EXPECT_EQ(again.body, first.body);
        for (const auto& [name, value] : first.headers) {
            if (name.startsWith("X-") || name == "Content-Type" || name == "Cookie") {
                EXPECT_TRUE(again.headers.contains({name, value})) << name.constData();
            }
        }
    };

    const auto replay = runCli({"history", "replay", "1", "--print", "body"});
    ASSERT_EQ(replay.exitCode, 0) << replay.err.constData();
    EXPECT_TRUE(replay.out.startsWith("POST /echo/x?q=1\r\n")) << replay.out.constData();
    same(server.lastRequest());

    const auto exported = runCli({"history", "export", "1", "--format", "curl"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.constData();
    // The exported command runs in bash with -s and -o /dev/null appended, so curl prints nothing.
    // The server then records what curl sent.
    const auto curl = testsupport::runProgram(QStringLiteral("bash"),
                                              {"-c", QString::fromUtf8(exported.out).trimmed() + " -s -o /dev/null"});
    ASSERT_EQ(curl.exitCode, 0) << exported.out.constData() << curl.err.constData();
    same(server.lastRequest());

    const auto har = runCli({"history", "export", "1", "--format", "har"});
    ASSERT_EQ(har.exitCode, 0);
    // Follows log.entries[0].request. A missing member yields an empty object, and the URL check
    // below then fails instead of crashing.
    const QJsonObject request = QJsonDocument::fromJson(har.out)
                                    .object()["log"]
                                    .toObject()["entries"]
                                    .toArray()
                                    .at(0)
                                    .toObject()["request"]
                                    .toObject();
    EXPECT_EQ(request["url"].toString(), server.url("/echo/x?q=1"));
    EXPECT_EQ(runCli({"history", "export", "1", "--format", "xml"}).exitCode, 2);
}

// Recording processes killed at random moments leave a whole file that lists every send
// that finished.
TEST_F(CliHistory, KillNineNeverDamagesTheFile)
{
    TestHttpServer server;
    const QString program = QStringLiteral(LANZHOU_CLI_PATH);
    int finished = 0;
    // 12 rounds of 4 simultaneous sends, 48 in all.
    constexpr int kRounds = 12;
    constexpr int kAtOnce = 4;
    for (int round = 0; round < kRounds; ++round) {
        QList<QProcess*> processes;
        for (int i = 0; i < kAtOnce; ++i) {
            auto process = new QProcess;
            // A 200000-byte answer makes each send last long enough to be caught partway through.
            process->start(program, {"http", server.url("/bytes/200000"), "--history", "--print", "status"});
            processes.append(process);
        }
        // Some are killed before they start, some while sending or writing, some after.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 120));
        for (QProcess* process : processes) {
            // About two of every three still-running processes get SIGKILL. It cannot be caught,
            // so no cleanup in the CLI runs.
            if (process->state() != QProcess::NotRunning && QRandomGenerator::global()->bounded(3) != 0)
                ::kill(pid_t(process->processId()), SIGKILL);
            process->waitForFinished(30000);
            // Only a normal exit with status 0 counts as finished. Each of these must be in the
            // list.
            if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0)
                ++finished;
            delete process;
        }
    }
    EXPECT_EQ(sqlite3(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // Killed sends may or may not have been recorded. The list holds at least every finished send
    // and at most every started one.
    EXPECT_GE(listLines().size(), finished);
    EXPECT_LE(listLines().size(), kRounds * kAtOnce);
    std::printf("%d of %d sends finished before their kill\n", finished, kRounds * kAtOnce);
}

TEST_F(CliHistory, DamagedFileIsMovedAsideOnce)
{
    QDir().mkpath(QFileInfo(database()).absolutePath());
    // 10000 random bytes at the database path, which does not form a valid SQLite file.
    testsupport::runProgram(QStringLiteral("sh"), {"-c", "head -c 10000 /dev/urandom > '" + database() + "'"});
    TestHttpServer server;
    const auto r = runCli({"http", server.url("/echo"), "--history", "--print", "status"});
    EXPECT_EQ(r.exitCode, 0);
    // The send still succeeds. Standard error names the new name of the damaged file, a fresh
    // database holds this one entry, and exactly one renamed copy exists.
    EXPECT_TRUE(QString::fromUtf8(r.err).contains("已改名为 lanzhou.sqlite3.damaged-")) << r.err.constData();
    EXPECT_EQ(listLines().size(), 1);
    EXPECT_EQ(QDir(QFileInfo(database()).absolutePath()).entryList({"lanzhou.sqlite3.damaged-*"}).size(), 1);
}

} // namespace
