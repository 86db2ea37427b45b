#pragma once

#include "base/cancel_flag.h"

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

class QThread;
class QTimer;

// Runs one piece of long work at a time off its owner's thread and hands the result back on
// the owner's thread: the one shape of every page's background work (a send, a conversion,
// a parse, a script run).
//
// The work runs on the job's own worker thread, the same one for every run, so an object
// that belongs to one thread (an HTTP session, a script host) can be used by run after run.
// Each run gets a fresh cancel flag. cancel() sets it and calls the run's stop action, for
// work that cannot look at a flag (a script engine); the action is asked again every 50 ms
// until the run ends, as an engine may lose a stop asked for just before its run starts.
// The work's result comes back to the owner's thread in a queued call, stopped or not;
// nothing comes back once the job is gone.
//
// The destructor cancels what runs and waits for it to end: work must look at its flag (or
// obey its stop action) often enough to end within a fraction of a second, so that a
// closing window ends the process at once.
//
// A job whose work uses its owner's members is declared after them, so that it is destroyed,
// and its run has ended, before they go.
//
// Threads: every member except the work itself belongs to the thread that made the job.
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    explicit BackgroundJob(QObject* parent = nullptr);
    ~BackgroundJob() override;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // work runs on the worker with the run's cancel flag and returns its result; done gets
    // the result on the owner's thread. stop, when given, is called on the owner's thread when
    // the run is cancelled. False, and nothing starts, while another run is in progress.
    template <typename Work, typename Done> bool start(Work work, Done done, std::function<void()> stop = {})
    {
        using Result = std::invoke_result_t<Work&, const CancelFlag&>;
        return startRun(
            [work = std::move(work),
             done = std::move(done)](const CancelFlag& cancel) mutable -> std::function<void()> {
                auto result = std::make_shared<Result>(work(cancel));
                return [done = std::move(done), result]() mutable { done(std::move(*result)); };
            },
            std::move(stop));
    }

    bool isRunning() const { return m_running; }
    // Asks the run in progress to stop; does nothing when none runs.
    void cancel();

signals:
    // Emitted on the owner's thread when a run starts (true) and when it has ended (false),
    // just before its result is handed over.
    void runningChanged(bool running);

private:
    using Deliver = std::function<void()>;
    bool startRun(std::function<Deliver(const CancelFlag&)> work, std::function<void()> stop);
    void finishRun(quint64 serial, const Deliver& deliver);

    QThread* m_thread = nullptr; // made at the first run
    QObject* m_context = nullptr; // lives on m_thread: runs are queued to it
    std::shared_ptr<CancelFlag> m_cancel;
    std::function<void()> m_stop;
    bool m_running = false;
    quint64 m_serial = 0;
    QTimer* m_stopRepeat = nullptr;
};
