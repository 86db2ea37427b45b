#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class BackgroundJob;
class QPushButton;
class QShortcut;
class QWidget;

// The buttons of a page that start its background work, tied to the page's job: while a run
// goes on, the button that started it reads "停止" and stops the run when clicked, Esc stops
// it while the page is shown, and the page's other job buttons (and any widget added with
// disableWhileRunning) are disabled. When the run has ended everything is as before.
//
// The object belongs to the job (it goes when the job goes), its Esc shortcut to the page.
//
// Threads: the GUI thread only.
class JobButtons : public QObject {
    Q_OBJECT
public:
    JobButtons(QWidget* page, BackgroundJob& job);
    ~JobButtons() override;

    // Clicking button calls start while nothing runs; start starts the run or not.
    void add(QPushButton* button, std::function<void()> start);
    // Widgets that take no input while a run goes on.
    void disableWhileRunning(const QList<QWidget*>& widgets);
    // Stops the run in progress, as "停止" and Esc do; nothing when none runs.
    void stop();

    static const QString kStopCaption; // "停止"

private:
    void clicked(QPushButton* button, const std::function<void()>& start);
    void runningChanged(bool running);

    BackgroundJob& m_job;
    QPointer<QShortcut> m_escape;
    QList<QPointer<QPushButton>> m_buttons;
    QList<QPointer<QWidget>> m_inputs;
    QPushButton* m_starting = nullptr; // the button whose click is starting a run now
    QPointer<QPushButton> m_stopButton; // the button that started the run in progress
    QString m_caption; // its own caption
};
