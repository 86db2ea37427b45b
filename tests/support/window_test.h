#pragma once

#include "app/globals.h"
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// The real main window with its global objects, shown offscreen, for tests that drive a page
// as a user would.
class WindowTest : public ::testing::Test
{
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
