/*
 * Ties a page's start buttons to one BackgroundJob, parented to the job. A click runs its start
 * function only while the job is idle. A button whose start function makes the job report running
 * becomes the stop button and shows kStopCaption. While the job runs, the other buttons and the
 * listed inputs are disabled and Esc cancels. When it stops, the caption and enabled states come
 * back.
 */
#include "gui/common/job_buttons.h"

#include "base/background_job.h"

#include <QPushButton>
#include <QShortcut>
#include <QWidget>

const QString JobButtons::kStopCaption = QStringLiteral("停止");

JobButtons::JobButtons(QWidget* page, BackgroundJob& job)
    : QObject(&job)
    , m_job(job)
    , m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), page))
{
    // A window shortcut of a hidden page does not fire, so Esc reaches the page that is shown;
    // it is taken only while a run goes on, so Esc keeps its other uses meanwhile.
    m_escape->setContext(Qt::WindowShortcut);
    // Esc stays free for other uses until a run begins.
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &JobButtons::stop);
    connect(&m_job, &BackgroundJob::runningChanged, this, &JobButtons::runningChanged);
}

JobButtons::~JobButtons()
{
    delete m_escape;
}

void JobButtons::add(QPushButton* button, std::function<void()> start)
{
    m_buttons.append(button);
    connect(button, &QPushButton::clicked, this, [this, button, start = std::move(start)] { clicked(button, start); });
}

void JobButtons::disableWhileRunning(const QList<QWidget*>& widgets)
{
    for (QWidget* widget : widgets)
        m_inputs.append(widget);
}

void JobButtons::stop()
{
    m_job.cancel();
}

void JobButtons::clicked(QPushButton* button, const std::function<void()>& start)
{
    // While running, only the stop button acts; the others are disabled anyway.
    if (m_job.isRunning()) {
        if (button == m_stopButton)
            stop();
        return;
    }
    // If runningChanged(true) arrives during start(), this button becomes the stop button; a job
    // that starts later gets none.
    m_starting = button;
    start();
    m_starting = nullptr;
}

void JobButtons::runningChanged(bool running)
{
    if (running) {
        m_stopButton = m_starting;
        if (m_stopButton) {
            // Kept so the caption can be restored when the run ends.
            m_caption = m_stopButton->text();
            m_stopButton->setText(kStopCaption);
        }
    } else if (m_stopButton) {
        m_stopButton->setText(m_caption);
        m_stopButton = nullptr;
    }
    // Skips buttons already destroyed; only the stop button stays enabled during a run.
    for (const QPointer<QPushButton>& button : std::as_const(m_buttons)) {
        if (button)
            button->setEnabled(!running || button == m_stopButton);
    }
    for (const QPointer<QWidget>& input : std::as_const(m_inputs)) {
        if (input)
            input->setEnabled(!running);
    }
    m_escape->setEnabled(running);
}
