#pragma once

#include "app/globals.h"
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace testsupport {

// Answers every modal window (message box, input box, file dialog) that opens while it lives,
// from inside the window's own event loop: with the next answer given, or, when none is left,
// a message box with OK and any other window with Cancel. It sees each window as it is shown,
// so none is missed however soon it closes, and nothing waits for a time to pass.
class ModalWatcher : public QObject {
public:
    using Answer = std::function<void(QWidget* modal)>;

    ModalWatcher();
    ~ModalWatcher() override;

    // Answers the next modal window that opens with this.
    void answerNextWith(Answer answer);
    // Forgets the windows seen so far.
    void clear();

    // Every modal window seen, in order: its title, and its text when it is a message box.
    QStringList titles;
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<Answer> m_answers;
};

// The real main window with its global objects, shown offscreen, for tests that drive a page
// as a user would.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // The control with that object name; a missing one fails the test.
    template <class T = QWidget> T* control(const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    Globals globals;
    std::unique_ptr<MainWindow> window;
};

} // namespace testsupport
