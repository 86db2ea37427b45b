// The "Json解析" page with a big document, as a user drives it: the file is dropped on
// JsonEdit, "解析" is pressed, the root and its largest array are opened and a node deep
// inside is selected; then Ctrl+F, a text typed and Enter, once for a text the document
// holds early and once for one only its last record holds. Prints how long each step took,
// the longest time the event loop was kept from turning (the window cannot paint meanwhile),
// and the peak resident memory against the file's size.
// With a second argument, the window is then shown as a user searching it would see it (paths
// in jq's notation, the third hit of "x-y" selected) and saved as that PNG.
// usage: json_page_bench FILE [SCREENSHOT.png]  (QT_QPA_PLATFORM=offscreen without a display)

#include "app/globals.h"
#include "app/main_window.h"
#include "gui/json/json_page.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

long statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size() + 1));
    }
    return 0;
}

// Processor time of the whole process (every thread) so far, in milliseconds.
qint64 processorMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

qint64 g_stepStart = 0; // processor time when the step being measured began

// Turns the event loop until the condition holds; measures the longest stretch between
// two turns of a 5 ms timer meanwhile.
qint64 runUntil(const std::function<bool()>& done, qint64* longestGapMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start(5);
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    ticker.stop();
    longest = std::max(longest, clock.elapsed() - last);
    if (longestGapMs)
        *longestGapMs = longest;
    return clock.elapsed();
}

void report(const char* step, qint64 ms, qint64 gapMs)
{
    const qint64 processor = processorMs();
    std::printf("| %s | %lld | %lld | %lld | %ld |\n", step, static_cast<long long>(ms),
                static_cast<long long>(processor - g_stepStart), static_cast<long long>(gapMs),
                statusKiB("VmHWM:") / 1024);
    g_stepStart = processor;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: json_page_bench FILE [SCREENSHOT.png]\n");
        return 2;
    }
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const qint64 fileBytes = QFileInfo(file).size();
    MainWindow::applyApplicationLook();
    auto globals = std::make_unique<Globals>();
    auto window = std::make_unique<MainWindow>(*globals);
    window->show();
    window->findChild<QTabWidget*>(QStringLiteral("选择夹1"))->setCurrentIndex(4);
    auto edit = window->findChild<QPlainTextEdit*>(QStringLiteral("JsonEdit"));
    auto parse = window->findChild<QPushButton*>(QStringLiteral("JsonParseBtn"));
    auto tree = window->findChild<QTreeView*>(QStringLiteral("JsonTreeList"));
    auto path = window->findChild<QLineEdit*>(QStringLiteral("JsonPathEdit"));
    auto page = window->findChild<JsonPage*>();
    QAbstractItemModel* model = tree->model();
    runUntil([] { return true; }, nullptr);
    const long baseKiB = statusKiB("VmRSS:");

    std::printf(
        "file: %s, %lld bytes\n\n| step | ms | processor, ms | longest stall, ms | peak so far, MiB |\n|---|---:|---:|---:|---:|\n",
        argv[1], static_cast<long long>(fileBytes));
    qint64 gap = 0;
    g_stepStart = processorMs();

    // Dropped on the edit box, as from a file manager.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    const QPoint at = edit->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    const QString before = edit->toPlainText();
    QApplication::sendEvent(edit->viewport(), &drop);
    const qint64 dropMs = runUntil([&] { return edit->toPlainText() != before && parse->isEnabled(); }, &gap);
    report("drop the file on JsonEdit until it shows", dropMs, gap);

    parse->click();
    const qint64 parseMs = runUntil([&] { return !page->isParsing() && model->rowCount() == 1; }, &gap);
    report("\"解析\" until the tree shows", parseMs, gap);

    const QModelIndex root = model->index(0, 0);
    QElapsedTimer clock;
    clock.start();
    tree->expand(root);
    runUntil([&] { return model->rowCount(root) > 0; }, nullptr);
    const qint64 firstLevelMs = clock.elapsed();
    report("open the root: its first level shows", firstLevelMs, 0);
    std::printf("| (parsed and first level shown: %lld ms) | | | | |\n",
                static_cast<long long>(parseMs + firstLevelMs));
    tree->collapse(root);
    clock.restart();
    tree->expand(root);
    runUntil([&] { return model->rowCount(root) > 0; }, &gap);
    int largest = 0;
    for (int row = 1; row < model->rowCount(root); ++row) {
        if (model->rowCount(model->index(row, 0, root)) > model->rowCount(model->index(largest, 0, root)))
            largest = row;
    }
    const QModelIndex list = model->index(largest, 0, root);
    runUntil([&] { return model->rowCount(list) > 0; }, nullptr);
    report("open the root, its arrays open with it", clock.elapsed(), 0);
    std::printf("| (largest array: %d elements) | | | | |\n", model->rowCount(list));

    clock.restart();
    const QModelIndex last = model->index(model->rowCount(list) - 1, 0, list);
    tree->scrollTo(last);
    tree->expand(last);
    runUntil([&] { return model->rowCount(last) > 0; }, &gap);
    const QModelIndex deep = model->index(model->rowCount(last) - 1, 0, last);
    tree->setCurrentIndex(deep.isValid() ? deep : last);
    QApplication::processEvents();
    report("scroll to its last element, open it, select its last member", clock.elapsed(), 0);
    std::printf("| (selected: %s) | | | | |\n", qPrintable(path->text()));

    clock.restart();
    tree->setCurrentIndex(root);
    QApplication::processEvents();
    report("select the root (its value, cut to its beginning)", clock.elapsed(), 0);

    // The last record's name, held by no other node.
    tree->setCurrentIndex(model->index(1, 0, last));
    QApplication::processEvents();
    const QString lastName
        = window->findChild<QPlainTextEdit*>(QStringLiteral("JsonValueEdit"))->toPlainText().remove(QLatin1Char('"'));
    auto count = window->findChild<QLabel*>(QStringLiteral("JsonSearchCount"));
    auto search = window->findChild<QLineEdit*>(QStringLiteral("JsonSearchEdit"));
    for (const QString& text : {QStringLiteral("X-Y"), lastName}) {
        for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
            if (shortcut->key() == QKeySequence(QKeySequence::Find) && shortcut->parent() == page->parent())
                emit shortcut->activated(); // Ctrl+F
        }
        search->setText(text);
        clock.restart();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(search, &enter);
        const qint64 searchMs = runUntil([&] { return count->text().startsWith(QStringLiteral("第 1 /")); }, &gap);
        const QByteArray step = QStringLiteral("Ctrl+F, \"%1\", Enter: the first hit selected").arg(text).toUtf8();
        report(step.constData(), searchMs, gap);
        const QString selected = path->text();
        const qint64 allMs = runUntil([&] { return !count->text().contains(QStringLiteral("…")); }, &gap);
        report("... and every hit counted", searchMs + allMs, gap);
        std::printf("| (%s, selected: %s) | | | | |\n", qPrintable(count->text()), qPrintable(selected));
    }

    const long peakKiB = statusKiB("VmHWM:");
    if (argc == 3) {
        window->findChild<QComboBox*>(QStringLiteral("JsonPathNotationCombo"))->setCurrentIndex(3);
        search->setText(QStringLiteral("x-y"));
        for (int i = 0; i < 3; ++i) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(search, &enter);
            runUntil([&] { return !count->text().contains(QStringLiteral("…")) && !page->isParsing(); }, nullptr);
        }
        QElapsedTimer settle;
        settle.start();
        runUntil([&] { return settle.elapsed() > 1000; }, nullptr);
        window->grab().save(QString::fromLocal8Bit(argv[2]));
    }
    std::printf("\npeak resident memory: %ld KiB (window alone %ld KiB), %.1fx the file\n", peakKiB, baseKiB,
                double(peakKiB) * 1024.0 / double(fileBytes));
    window.reset();
    globals.reset();
    return 0;
}
