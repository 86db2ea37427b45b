/*
 * Tests the small threading and text helpers: LockObject's reentrant, handle-checked locks,
 * CounterObject's atomic calls and spin lock, tcptext's log saving and formatting, and
 * RepeatSchedule's timing of repeated sends. Several threads raise shared counters inside the
 * locks, so a lock that lets two threads in would leave the final totals short.
 */
#include "tcp/counter_object.h"
#include "tcp/lock_object.h"
#include "tcp/repeat_schedule.h"
#include "tcp/tcp_texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

// Runs TryEnter on a separate thread and waits for it, leaving at once on success, so the result
// tells whether a thread other than the holder could take the lock.
bool tryFromAnotherThread(LockObject& locks, LockObject::Lock lock)
{
    return std::async(std::launch::async,
                      [&] {
                          const bool taken = locks.TryEnter(lock);
                          if (taken)
                              locks.Leave(lock);
                          return taken;
                      })
        .get();
}

TEST(LockObject, LocksAreReentrantAndCheckedAsLive)
{
    LockObject locks;
    const LockObject::Lock lock = locks.NewLock();
    locks.Enter(lock);
    EXPECT_TRUE(locks.TryEnter(lock)); // the holder enters again
    EXPECT_FALSE(tryFromAnotherThread(locks, lock));
    locks.Leave(lock);
    EXPECT_FALSE(tryFromAnotherThread(locks, lock));
    // Freeing a lock that is still held keeps it alive, so after the last Leave another thread can
    // still take it.
    locks.FreeLock(lock); // held: kept
    locks.Leave(lock);
    EXPECT_TRUE(tryFromAnotherThread(locks, lock));

    // Freed while no thread holds it, the handle stops being a lock: Enter and Leave on it are
    // ignored, and an unknown number fails TryEnter the same way.
    locks.FreeLock(lock);
    EXPECT_FALSE(locks.TryEnter(lock)); // given back: no longer a lock
    locks.Enter(lock); // does nothing, and does not block
    locks.Leave(lock);
    EXPECT_FALSE(locks.TryEnter(12345));
    // A new lock gets a handle different from the one just freed.
    EXPECT_NE(locks.NewLock(), lock);
}

TEST(LockObject, KeepsThreadsApart)
{
    LockObject locks;
    const LockObject::Lock lock = locks.NewLock();
    int shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each add 10000 under the lock, and any lost update would leave the total
        // below 40000.
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                locks.Enter(lock);
                ++shared;
                locks.Leave(lock);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared, 40000);
}

TEST(CounterObject, AtomicOperations)
{
    CounterObject counter;
    std::atomic<qint32> value {5};
    EXPECT_EQ(counter.Increment(&value), 6);
    EXPECT_EQ(counter.Decrement(&value), 5);
    // ExchangeAdd and Exchange return the old value: 5 plus 10 leaves 15, which Exchange then
    // swaps for 1 and returns.
    EXPECT_EQ(counter.ExchangeAdd(&value, 10), 5);
    EXPECT_EQ(counter.Exchange(&value, 1), 15);
    EXPECT_EQ(value, 1);

    int shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                counter.SpinAcquire();
                ++shared;
                counter.SpinRelease();
                // Increment runs outside the spin lock, so its own atomicity must hold: starting
                // from 1, 40000 increments end at 40001.
                counter.Increment(&value);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared, 40000);
    EXPECT_EQ(value, 40001);
}

TEST(TcpTexts, ALogIsSavedWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QString reason;
    const QString log = QStringLiteral("2024-05-06 07:08:09.123 -> 客户进入 [127.0.0.1:5000]\r\n");
    ASSERT_TRUE(tcptext::saveLog(path, log, &reason)) << reason.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), log);
    // A folder that is not there: the reason, and no file.
    EXPECT_FALSE(tcptext::saveLog(dir.filePath(QStringLiteral("none/log.txt")), log, &reason));
    EXPECT_FALSE(reason.isEmpty());
    // Passing true adds the milliseconds padded to three digits, so 12 ms shows as ".012".
    EXPECT_EQ(tcptext::logLine(QStringLiteral("m"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 12)), true),
              QStringLiteral("2024-05-06 07:08:09.012 -> m"));
    // aboutPeer appends the peer in square brackets after a space.
    EXPECT_EQ(tcptext::aboutPeer(QStringLiteral("客户进入"), QStringLiteral("127.0.0.1:1")),
              QStringLiteral("客户进入 [127.0.0.1:1]"));
}

TEST(RepeatSchedule, SendsAreDueOneIntervalApartAsOftenAsAsked)
{
    const auto start = RepeatSchedule::Clock::now();
    // Three sends, one every 60000 ms, timed from start.
    RepeatSchedule three(60000, 3, start);
    EXPECT_EQ(three.msUntilDue(start), 0); // the first at once
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(three.active());
        // After each send the next one is due a further interval after start; the 1000 ms lower
        // bound allows for the time the test itself takes.
        three.sent();
        if (i < 2) {
            const int left = three.msUntilDue(start);
            EXPECT_GT(left, (i + 1) * 60000 - 1000);
            EXPECT_LE(left, (i + 1) * 60000);
        }
    }
    EXPECT_FALSE(three.active());
    // Once all three are sent the schedule is inactive, and msUntilDue gives -1.
    EXPECT_EQ(three.msUntilDue(), -1);
    EXPECT_EQ(three.sentCount(), 3);

    RepeatSchedule untilStopped(10, 0, start); // 0: until stopped
    for (int i = 0; i < 100; ++i)
        untilStopped.sent();
    EXPECT_TRUE(untilStopped.active());
    // A schedule with no send limit keeps going until stop, after which nothing is due.
    untilStopped.stop();
    EXPECT_EQ(untilStopped.msUntilDue(), -1);
}

} // namespace
