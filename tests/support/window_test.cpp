#include "support/window_test.h"

#include <QTest>

namespace testsupport {

void WindowTest::SetUpTestSuite()
{
    MainWindow::applyApplicationLook();
}

void WindowTest::SetUp()
{
    window = std::make_unique<MainWindow>(globals);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

} // namespace testsupport
