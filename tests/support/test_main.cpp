// Which application object a test executable gets is chosen by its build (tests/CMakeLists.txt):
// core tests run on Qt Core alone, or on Qt Gui where they paint or lay out text; tests of
// widgets get a QApplication.
#if defined(LANZHOU_TEST_APPLICATION_Widgets)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(LANZHOU_TEST_APPLICATION_Gui)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Windows and fonts are made headless; CTest sets this too, a direct run of the binary should not need it.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
