#include "base/background_job.h"

#include <QThread>
#include <QTimer>

namespace {

constexpr int kStopRepeatMs = 50;

} // namespace

BackgroundJob::BackgroundJob(QObject* parent)
    : QObject(parent)
    , m_stopRepeat(new QTimer(this))
{
    m_stopRepeat->setInterval(kStopRepeatMs);
    connect(m_stopRepeat, &QTimer::timeout, this, [this] {
        if (m_running && m_stop)
            m_stop();
    });
}

BackgroundJob::~BackgroundJob()
{
    if (!m_thread)
        return;
    cancel();
    // The quit is seen once the run in progress has returned.
    m_thread->quit();
    while (!m_thread->wait(kStopRepeatMs)) {
        if (m_stop)
            m_stop();
    }
    delete m_context;
    delete m_thread;
}

bool BackgroundJob::startRun(std::function<Deliver(const CancelFlag&)> work, std::function<void()> stop)
{
    if (m_running)
        return false;
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("BackgroundJob worker"));
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        m_thread->start();
    }
    m_running = true;
    m_cancel = std::make_shared<CancelFlag>();
    m_stop = std::move(stop);
    const quint64 serial = ++m_serial;
    emit runningChanged(true);
    QMetaObject::invokeMethod(
        m_context,
        [this, serial, cancel = m_cancel, work = std::move(work)]() mutable {
            Deliver deliver = work(*cancel);
            // The job outlives its worker's runs: its destructor waits for them.
            QMetaObject::invokeMethod(
                this, [this, serial, deliver = std::move(deliver)] { finishRun(serial, deliver); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void BackgroundJob::finishRun(quint64 serial, const Deliver& deliver)
{
    if (serial != m_serial || !m_running)
        return;
    m_running = false;
    m_cancel.reset();
    m_stop = nullptr;
    m_stopRepeat->stop();
    // Not running any more before the result is shown, so what shows it may start the next run.
    emit runningChanged(false);
    deliver();
}

void BackgroundJob::cancel()
{
    if (!m_running)
        return;
    m_cancel->cancel();
    if (m_stop) {
        m_stop();
        m_stopRepeat->start();
    }
}
