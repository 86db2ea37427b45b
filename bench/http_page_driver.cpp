// The POST调试 page receiving one answer: the real main window (run it offscreen) sends to
// the URL given, as a user pressing 发送 would, with the body's tab (Content) open. Prints
// how long the answer took to be shown, the longest time the event loop did not turn in
// the meantime (a timer asks every 5 ms), and the process's peak resident memory (VmHWM)
// before and after, against the body's size. Run it for a small answer too: on a busy
// machine the event loop stalls for reasons of its own.
// Usage: http_page_driver URL BODY_BYTES
#include "app/globals.h"
#include "app/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

// A field of /proc/self/status, in KiB.
long statusKiB(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

template <class T> T* control(QWidget* window, const char* name)
{
    return window->findChild<T*>(QString::fromUtf8(name));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: http_page_driver URL BODY_BYTES\n");
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const double bodyBytes = QByteArray(argv[2]).toDouble();
    MainWindow::applyApplicationLook();
    Globals globals;
    MainWindow window(globals);
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 50);
    const long startHwm = statusKiB("VmHWM:");

    auto sendButton = control<QPushButton>(&window, "PostSendBtn");
    auto status = control<QLabel>(&window, "状态条1_text");
    control<QComboBox>(&window, "PostUrlCombox")->setEditText(url);
    control<QTabWidget>(&window, "选择夹2")->setCurrentIndex(3);

    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = qMax(longestStall, now - lastTick);
        lastTick = now;
    });
    ticker.start(5);
    clock.restart();
    lastTick = 0;
    sendButton->click();
    while (!sendButton->isEnabled() && clock.elapsed() < 120000)
        app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const qint64 shownMs = clock.elapsed();
    const qint64 stallWhileSending = longestStall;
    // The answer painted.
    while (clock.elapsed() < shownMs + 300)
        app.processEvents(QEventLoop::AllEvents, 20);
    ticker.stop();
    const long peak = statusKiB("VmHWM:");
    const QString firstRow
        = control<QPlainTextEdit>(&window, "PostRequestBodyEdit")->toPlainText().section(QLatin1Char('\n'), 0, 0);

    std::printf("status bar: %s\nfirst row shown: %s\n\n", status->text().toUtf8().constData(),
                firstRow.toUtf8().constData());
    std::printf(
        "| page | pressed to shown, ms | longest event-loop stall until shown / in all, ms | peak RSS before, KiB | peak RSS after, KiB | peak / body |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::printf("| POST调试 (offscreen) | %lld | %lld / %lld | %ld | %ld | %.2f |\n", shownMs, stallWhileSending,
                longestStall, startHwm, peak, peak * 1024.0 / (bodyBytes > 0 ? bodyBytes : 1));
    return 0;
}
