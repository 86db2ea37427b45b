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

#include <QTemporaryDir>

int main(int argc, char** argv)
{
    // Windows and fonts are made headless; CTest sets this too, a direct run of the binary should not need it.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The user's own history and settings are never read or written: each test program keeps
    // them, and the lanzhou-cli runs it starts, in a folder of its own.
    const QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
