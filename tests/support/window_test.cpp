/*
 * ModalWatcher filters the events of every object in the application to catch each modal top-level
 * window as it is shown. It records the window's title, and its text when it is a message box,
 * then posts an answer to it. Answers queued with answerNextWith are used first in, first out, and
 * the default answer follows once they run out. WindowTest removes the saved page state and builds
 * and shows a fresh MainWindow for each test.
 */
#include "support/window_test.h"

#include "gui/common/page_state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace testsupport {

namespace {

void answerAsUserMostOftenDoes(QWidget* modal)
{
    if (auto box = qobject_cast<QMessageBox*>(modal)) {
        // Clicking OK fires the button's signals as a user's click would; a box without OK is
        // accepted.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->accept();
    } else if (auto dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else {
        modal->close();
    }
}

} // namespace

ModalWatcher::ModalWatcher()
{
    qApp->installEventFilter(this);
}

ModalWatcher::~ModalWatcher()
{
    qApp->removeEventFilter(this);
}

void ModalWatcher::answerNextWith(Answer answer)
{
    m_answers.append(std::move(answer));
}

void ModalWatcher::clear()
{
    titles.clear();
    texts.clear();
}

bool ModalWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Always returns false, so the window is still shown; the watcher only observes.
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto modal = static_cast<QWidget*>(watched);
    if (!modal->isWindow() || !modal->isModal())
        return false;
    titles.append(modal->windowTitle());
    auto box = qobject_cast<QMessageBox*>(modal);
    // An empty entry keeps texts aligned with titles for windows that are not message boxes.
    texts.append(box ? box->text() : QString());
    // Every modal window shown uses up one queued answer, a nested one included.
    const Answer answer = m_answers.isEmpty() ? Answer(answerAsUserMostOftenDoes) : m_answers.takeFirst();
    // Posted, so that it runs in the window's own event loop once that has started.
    QTimer::singleShot(0, modal, [answer, target = QPointer<QWidget>(modal)] {
        if (target)
            answer(target);
    });
    return false;
}

void WindowTest::SetUpTestSuite()
{
    // Runs once for the whole suite, before any window is built.
    MainWindow::applyApplicationLook();
}

void WindowTest::SetUp()
{
    // Every test starts from the window's defaults, not from what the last one left.
    QFile::remove(ui::stateFilePath());
    window = std::make_unique<MainWindow>(globals);
    window->show();
    // Stops the test if the window is never exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

} // namespace testsupport
