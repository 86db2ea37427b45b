#include "app/globals.h"
#include "app/main_window.h"
#include "tcp/socket_engine.h"

#include <QApplication>
#include <QLocale>

#include <memory>

int main(int argc, char** argv)
{
    // A client pool of 1,024 connections plus the server's 100 do not fit the default limit
    // of 1,024 descriptors.
    SocketEngine_RaiseFileLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lanzhou"));
    // Lets the desktop match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("lanzhou"));
    MainWindow::applyApplicationLook();
    MainWindow::installQtTranslations(QLocale::system());

    auto globals = std::make_unique<Globals>();
    int result = 0;
    {
        MainWindow window(*globals);
        window.show();
        result = app.exec();
    }
    // The window and its pages go first: they hold references to the global objects.
    globals.reset();
    return result;
}
