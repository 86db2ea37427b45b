#include "base/background_job.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

using testsupport::waitUntil;

namespace {

// Work that runs until its run is cancelled, counting how often it looked.
int untilCancelled(const CancelFlag& cancel, std::atomic<bool>& started)
{
    started = true;
    int looks = 0;
    while (!cancel.isCancelled()) {
        ++looks;
        QThread::yieldCurrentThread();
    }
    return looks;
}

} // namespace

TEST(BackgroundJob, WorkRunsOnOneWorkerAndItsResultComesBackOnTheOwnersThread)
{
    BackgroundJob job;
    QList<bool> running;
    QObject::connect(&job, &BackgroundJob::runningChanged, [&running](bool r) { running << r; });
    QList<Qt::HANDLE> workers;
    std::optional<int> result;
    for (int round = 0; round < 3; ++round) {
        result.reset();
        ASSERT_TRUE(job.start(
            [&workers, round](const CancelFlag&) {
                workers << QThread::currentThreadId();
                return round * 10;
            },
            [&result](int value) {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                result = value;
            }));
        EXPECT_TRUE(job.isRunning());
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, round * 10);
        EXPECT_FALSE(job.isRunning());
    }
    EXPECT_EQ(running, QList<bool>({true, false, true, false, true, false}));
    ASSERT_EQ(workers.size(), 3);
    EXPECT_NE(workers[0], QThread::currentThreadId());
    EXPECT_EQ(workers[1], workers[0]);
    EXPECT_EQ(workers[2], workers[0]);
}

TEST(BackgroundJob, ACancelledRunStillHandsBackItsResultAndTheNextMayStartThen)
{
    BackgroundJob job;
    std::atomic<bool> started {false};
    std::atomic<int> stops {0};
    std::optional<int> looks;
    bool nextStarted = false;
    ASSERT_TRUE(job.start([&started](const CancelFlag& cancel) { return untilCancelled(cancel, started); },
                          [&](int value) {
                              looks = value;
                              // The job is idle again when the result comes.
                              nextStarted = job.start([](const CancelFlag&) { return 0; }, [](int) {});
                          },
                          [&stops] { ++stops; }));
    // One run at a time.
    EXPECT_FALSE(job.start([](const CancelFlag&) { return 0; }, [](int) { FAIL(); }));
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    job.cancel();
    EXPECT_EQ(stops, 1);
    ASSERT_TRUE(waitUntil([&] { return looks.has_value(); }));
    EXPECT_TRUE(nextStarted);
    EXPECT_TRUE(waitUntil([&] { return !job.isRunning(); }));
    job.cancel(); // nothing runs: nothing happens
}

// A stop asked for before the work could see it (an engine that had not started its run) is
// asked again until the run ends.
TEST(BackgroundJob, TheStopActionIsRepeatedUntilTheRunEnds)
{
    BackgroundJob job;
    std::atomic<int> stops {0};
    bool done = false;
    ASSERT_TRUE(job.start(
        [&stops](const CancelFlag&) {
            // Deaf to the flag: only the third stop ends it.
            while (stops < 3)
                QThread::yieldCurrentThread();
            return true;
        },
        [&done](bool) { done = true; }, [&stops] { ++stops; }));
    job.cancel();
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

// Destroying the job (a closing window) stops the run and waits for it; nothing comes back.
TEST(BackgroundJob, DestroyingTheJobStopsTheRunAndDropsItsResult)
{
    auto job = std::make_unique<BackgroundJob>();
    std::atomic<bool> started {false};
    auto ended = std::make_shared<std::atomic<bool>>(false);
    bool delivered = false;
    ASSERT_TRUE(job->start(
        [&started, ended](const CancelFlag& cancel) {
            const int looks = untilCancelled(cancel, started);
            *ended = true;
            return looks;
        },
        [&delivered](int) { delivered = true; }));
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    job.reset();
    EXPECT_TRUE(ended->load());
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}
