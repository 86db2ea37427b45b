#include "app/globals.h"
#include "app/main_window.h"
#include "convert/ansi.h"
#include "gui/common/edit_text.h"
#include "gui/script/code_editor_list.h"
#include "gui/script/code_pages_p.h"
#include "gui/script/script_page.h"
#include "script/script_host.h"
#include "script/script_snippet.h"

#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using testsupport::waitUntil;
using Sci = QsciScintillaBase;

namespace {

// A script with Chinese names and text, as a server sends it, and as the page shows it.
const QString kChineseScript = QStringLiteral("function 问候(名字){return '你好，'+名字}");
const QString kChineseScriptFormatted = QStringLiteral("function 问候(名字) {\r\n    return '你好，' + 名字\r\n}");

// Serves scripts on 127.0.0.1 from its own thread: /gbk.js and /utf8.js (the Chinese script
// in those charsets, no charset named), /deep.js (100,000 "{").
class ScriptServer {
public:
    ScriptServer()
    {
        auto script = [](const QByteArray& body) {
            return [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body.toStdString(), "application/javascript");
            };
        };
        m_server.Get("/gbk.js", script(AnsiBytes(kChineseScript)));
        m_server.Get("/utf8.js", script(kChineseScript.toUtf8()));
        m_server.Get("/deep.js", script(QByteArray(100000, '{')));
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] {
            m_server.listen_after_bind();
            m_listenEnded = true;
        });
        // stop() only ends a server that runs: wait until the thread has it running.
        while (!m_server.is_running() && !m_listenEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::atomic<bool> m_listenEnded {false};
    std::thread m_thread;
};

// A listening socket on 127.0.0.1 that never answers: a client connects and sends its
// request (the system completes the connection), then waits for ever. Or, with hangUp, one
// that closes every connection at once, so no answer comes.
class SilentServer {
public:
    explicit SilentServer(bool hangUp = false)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_fd, 8);
        socklen_t length = sizeof(address);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (hangUp) {
            m_thread = std::thread([this] {
                for (int client; (client = accept(m_fd, nullptr, nullptr)) >= 0;)
                    close(client);
            });
        }
    }
    ~SilentServer()
    {
        shutdown(m_fd, SHUT_RDWR); // wakes the accepting thread
        if (m_thread.joinable())
            m_thread.join();
        close(m_fd);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/script.js").arg(m_port); }

    // Takes every connection that reached the server and tells whether each client has hung
    // up without an answer: a stopped fetch ends its connection instead of waiting on.
    bool everyClientHungUp()
    {
        fcntl(m_fd, F_SETFL, O_NONBLOCK);
        bool hungUp = true;
        for (int client; (client = accept(m_fd, nullptr, nullptr)) >= 0;) {
            char buffer[4096];
            ssize_t n = 1;
            for (pollfd p {client, POLLIN, 0}; n > 0 && poll(&p, 1, 30000) == 1;)
                n = recv(client, buffer, sizeof(buffer), 0);
            hungUp = hungUp && n == 0;
            close(client);
        }
        return hungUp;
    }

private:
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

class ScriptPageTest : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window->outerTabs()->setCurrentIndex(2);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        page = window->findChild<ScriptPage*>();
        ASSERT_NE(page, nullptr);
        tabs = control<QTabBar>("TabControl");
        log = control<QPlainTextEdit>("DebugEdit");
        expression = control<QLineEdit>("JsFunctionEdit");
        findEdit = control<QLineEdit>("FindEdit");
        findMode = control<QComboBox>("组合框2");
        functions = control<QComboBox>("FuncCombox");
        address = control<QComboBox>("AddressCombox");
        // No modal dialog in a test: a changed page closes unsaved unless a test answers
        // otherwise.
        page->codePages()->setDialogs(CodePageDialogs {
            .openPath = [] { return QString(); },
            .charset = [](const QString&, bool) { return QStringLiteral("UTF-8"); },
            .savePath = [](const QString&) { return QString(); },
            .askClose = [](const QString&) { return CloseAnswer::Discard; },
        });
    }

    QsciScintilla* editor(int k) const { return globals.codeEditorList->at(k); }
    QsciScintilla* current() const { return page->CurrentCodeEditor(); }
    static QString textOf(QsciScintilla* e) { return e->text(); }
    static long caretOf(QsciScintilla* e) { return e->SendScintilla(Sci::SCI_GETCURRENTPOS); }
    static QPair<long, long> selectionOf(QsciScintilla* e)
    {
        return {e->SendScintilla(Sci::SCI_GETSELECTIONSTART), e->SendScintilla(Sci::SCI_GETSELECTIONEND)};
    }
    QString logText() const { return ui::editText(log); }
    QStringList titles() const
    {
        QStringList t;
        for (int i = 0; i < tabs->count(); ++i)
            t << tabs->tabText(i);
        return t;
    }
    int visibleEditors() const
    {
        int n = 0;
        for (qsizetype k = 0; k < globals.codeEditorList->size(); ++k)
            n += editor(int(k)) && editor(int(k))->isVisible();
        return n;
    }
    static QString sampleFile()
    {
        QFile file(QStringLiteral(LANZHOU_TEST_DATA_DIR "/sample.js"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    // Clicks a page button and waits until the page is idle again; returns what the log gained.
    QString pressAndWait(const char* button)
    {
        const qsizetype before = logText().size();
        control<QPushButton>(button)->click();
        EXPECT_TRUE(waitUntil([&] { return !page->isBusy(); }, 60000)) << button;
        return logText().mid(before);
    }
    QString run(const QString& text)
    {
        expression->setText(text);
        return pressAndWait("RunCodeBtn");
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Shortcuts reach the active window only, which a message box took for a while.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key(k),
                        modifiers);
    }
    void pressFindMode(int index) { findMode->setCurrentIndex(index); }

    ScriptPage* page = nullptr;
    QTabBar* tabs = nullptr;
    QPlainTextEdit* log = nullptr;
    QLineEdit* expression = nullptr;
    QLineEdit* findEdit = nullptr;
    QComboBox* findMode = nullptr;
    QComboBox* functions = nullptr;
    QComboBox* address = nullptr;
};

TEST_F(ScriptPageTest, StartsWithThreePagesAndTheSampleInPageOne)
{
    EXPECT_EQ(titles(), (QStringList {"页面1", "页面2", "页面3"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    ASSERT_EQ(globals.codeEditorList->size(), 3);
    EXPECT_EQ(current(), editor(0));
    EXPECT_TRUE(editor(0)->isVisible());
    EXPECT_FALSE(editor(1)->isVisible());
    EXPECT_FALSE(editor(2)->isVisible());
    EXPECT_EQ(textOf(editor(0)), ScriptPage::sampleScript());
    EXPECT_EQ(textOf(editor(0)), sampleFile());
    EXPECT_EQ(caretOf(editor(0)), editor(0)->SendScintilla(Sci::SCI_GETLENGTH));
    EXPECT_TRUE(textOf(editor(1)).isEmpty());
    EXPECT_TRUE(textOf(editor(2)).isEmpty());
    EXPECT_FALSE(control("分组框1")->isVisible());
    EXPECT_EQ(findMode->currentText(), QStringLiteral("区分大小写"));
    EXPECT_TRUE(control<QRadioButton>("单选框1")->isChecked());
    // The editors are laid over the tab bar's body, just below its tabs, and grow with the window.
    const QRect bar = tabs->geometry();
    const int strip = tabs->tabRect(0).bottom() + 1;
    EXPECT_EQ(editor(0)->geometry(), QRect(bar.x() + 1, bar.y() + strip, bar.width() - 2, bar.height() - strip - 1));
    const QSize before = editor(0)->size();
    window->resize(1100, 800);
    ASSERT_TRUE(waitUntil([&] { return editor(0)->width() == before.width() + 200; }));
    EXPECT_EQ(editor(0)->height(), before.height() + 100);

    // Scintilla's settings: the C-family lexer with folding, margins, colours, word wrap.
    QsciScintilla* e = editor(1);
    const struct {
        const char* what;
        long value;
        long expected;
    } settings[] = {
        {"lexer", e->SendScintilla(Sci::SCI_GETLEXER), Sci::SCLEX_CPP},
        {"margin 0 width", e->SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0), 30},
        {"margin 0 type", e->SendScintilla(Sci::SCI_GETMARGINTYPEN, 0), Sci::SC_MARGIN_NUMBER},
        {"margin 2 mask", e->SendScintilla(Sci::SCI_GETMARGINMASKN, 2), long(int(Sci::SC_MASK_FOLDERS))},
        {"fold marker", e->SendScintilla(Sci::SCI_MARKERSYMBOLDEFINED, int(Sci::SC_MARKNUM_FOLDER)),
         Sci::SC_MARK_BOXPLUS},
        {"keyword colour", e->SendScintilla(Sci::SCI_STYLEGETFORE, 5), 0x800000},
        {"operator colour", e->SendScintilla(Sci::SCI_STYLEGETFORE, 10), 0x641928},
        {"brace size", e->SendScintilla(Sci::SCI_STYLEGETSIZE, int(Sci::STYLE_BRACELIGHT)), 12},
        {"wrap", e->SendScintilla(Sci::SCI_GETWRAPMODE), Sci::SC_WRAP_WORD},
        {"horizontal bar", e->SendScintilla(Sci::SCI_GETHSCROLLBAR), 0},
        {"UTF-8", e->SendScintilla(Sci::SCI_GETCODEPAGE), Sci::SC_CP_UTF8},
    };
    for (const auto& s : settings)
        EXPECT_EQ(s.value, s.expected) << s.what;
    // The brace on the sample's second line opens a block that folds.
    QsciScintilla* sample = editor(0);
    sample->SendScintilla(Sci::SCI_COLOURISE, 0, -1);
    EXPECT_TRUE(sample->SendScintilla(Sci::SCI_GETFOLDLEVEL, 1) & Sci::SC_FOLDLEVELHEADERFLAG);
    sample->SendScintilla(Sci::SCI_TOGGLEFOLD, 1);
    EXPECT_FALSE(sample->SendScintilla(Sci::SCI_GETLINEVISIBLE, 2));
}

TEST_F(ScriptPageTest, PagesAreAddedClosedAndNumberedOnToTheLimit)
{
    control<QPushButton>("CloseBtn")->click(); // closes the selected page, 页面1
    tabs->setCurrentIndex(0);
    control<QPushButton>("CloseBtn")->click(); // 页面2
    EXPECT_EQ(titles(), QStringList {"页面3"});
    EXPECT_EQ(globals.codeEditorList->size(), 1);
    auto add = control<QPushButton>("AddPageBtn");
    add->click();
    EXPECT_EQ(titles(), (QStringList {"页面3", "页面4"}));
    EXPECT_EQ(tabs->currentIndex(), 1); // a new page is selected
    EXPECT_EQ(visibleEditors(), 1);
    EXPECT_EQ(current(), editor(1));
    for (int i = 0; i < 12; ++i)
        add->click();
    EXPECT_EQ(tabs->count(), 11);
    EXPECT_EQ(globals.codeEditorList->size(), 11);
    EXPECT_EQ(tabs->tabText(10), QStringLiteral("页面13"));

    // Switching pages shows exactly the selected page's editor, with its own text.
    editor(3)->setText(QStringLiteral("three"));
    editor(4)->setText(QStringLiteral("four"));
    for (int k : {3, 4, 3}) {
        tabs->setCurrentIndex(k);
        EXPECT_EQ(visibleEditors(), 1);
        EXPECT_TRUE(editor(k)->isVisible());
        EXPECT_EQ(textOf(current()), k == 3 ? QStringLiteral("three") : QStringLiteral("four"));
    }

    // With every page closed, the page's operations and the close button do nothing.
    while (tabs->count() > 0)
        control<QPushButton>("CloseBtn")->click();
    EXPECT_EQ(current(), nullptr);
    control<QPushButton>("CloseBtn")->click();
    for (const char* button : {"LoadCodeBtn", "FormatCodeBtn", "ReadJsBtn", "FindBtn"})
        control<QPushButton>(button)->click();
    page->ClearCodePage();
    page->CopyScriptAsConstant();
    EXPECT_FALSE(page->isBusy());
    add->click();
    EXPECT_EQ(titles(), QStringList {"页面14"});
    EXPECT_EQ(visibleEditors(), 1);
}

TEST_F(ScriptPageTest, FindsForwardsInEachModeOnTheSample)
{
    QsciScintilla* e = editor(0);
    findEdit->setText(QStringLiteral("function"));
    // From the caret at the end nothing is found and the caret goes to the start; the next
    // step finds the first occurrence.
    EXPECT_FALSE(page->FindInCode(false));
    EXPECT_EQ(caretOf(e), 0);
    EXPECT_TRUE(page->FindInCode(false));
    EXPECT_EQ(selectionOf(e), qMakePair(0L, 8L));
    EXPECT_EQ(caretOf(e), 8);

    // Each occurrence of "this" in turn, then back to the start.
    findEdit->setText(QStringLiteral("this"));
    e->SendScintilla(Sci::SCI_GOTOPOS, 0);
    const QByteArray bytes = ScriptPage::sampleScript().toUtf8();
    QList<long> starts;
    for (qsizetype at = bytes.indexOf("this"); at >= 0; at = bytes.indexOf("this", at + 1))
        starts << long(at);
    ASSERT_EQ(starts.size(), 7);
    for (long start : starts) {
        EXPECT_TRUE(page->FindInCode(false));
        EXPECT_EQ(selectionOf(e), qMakePair(start, start + 4));
    }
    EXPECT_FALSE(page->FindInCode(false));
    EXPECT_EQ(caretOf(e), 0);

    const struct {
        int mode;
        const char* text;
        bool found;
    } cases[] = {
        {0, "Function", false}, // letter case must match
        {0, "OXOX", true},        {1, "men", false}, // only part of men1, men2, men3
        {1, "FUCKALL", true}, // a whole word, letter case ignored
        {2, "sb\\.[a-z]+", true}, {2, "^ return", true},
    };
    for (const auto& c : cases) {
        pressFindMode(c.mode);
        findEdit->setText(QString::fromUtf8(c.text));
        e->SendScintilla(Sci::SCI_GOTOPOS, 0);
        EXPECT_EQ(page->FindInCode(false), c.found) << c.text;
    }
    EXPECT_EQ(e->selectedText(), QStringLiteral(" return"));
}

TEST_F(ScriptPageTest, FindsBackwardsFromTheCaretOrSelection)
{
    tabs->setCurrentIndex(1);
    QsciScintilla* e = current();
    e->setText(QStringLiteral("ab x ab x ab x"));
    e->SendScintilla(Sci::SCI_GOTOPOS, 10); // at the third "ab"
    findEdit->setText(QStringLiteral("ab"));
    // The first step in a new editor already finds the hit before the caret.
    EXPECT_TRUE(page->FindInCode(true));
    EXPECT_EQ(selectionOf(e), qMakePair(5L, 7L));
    EXPECT_EQ(caretOf(e), 5);
    EXPECT_TRUE(page->FindInCode(true));
    EXPECT_EQ(selectionOf(e), qMakePair(0L, 2L));
    // Nothing earlier: the selection stays.
    EXPECT_FALSE(page->FindInCode(true));
    EXPECT_EQ(selectionOf(e), qMakePair(0L, 2L));
    // The find button follows the direction buttons.
    control<QRadioButton>("单选框2")->setChecked(true);
    e->SendScintilla(Sci::SCI_GOTOPOS, 14);
    control<QPushButton>("FindBtn")->click();
    EXPECT_EQ(selectionOf(e), qMakePair(10L, 12L));
}

// Ctrl+F then Ctrl+A and typing must change the find text, never the code.
TEST_F(ScriptPageTest, TheFindBarTakesTheTypingAndAnswersEnterShiftEnterAndEsc)
{
    QsciScintilla* e = current();
    const QString code = QStringLiteral("ab x ab x ab x");
    e->setText(code);
    e->SendScintilla(Sci::SCI_GOTOPOS, 0);
    findEdit->setText(QStringLiteral("old"));
    e->setFocus();
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), findEdit);
    EXPECT_EQ(findEdit->selectedText(), QStringLiteral("old"));
    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    EXPECT_EQ(findEdit->text(), QStringLiteral("ab"));
    EXPECT_EQ(textOf(e), code);

    const struct {
        Qt::KeyboardModifiers modifiers;
        QPair<long, long> selection;
    } steps[] = {{Qt::NoModifier, {0, 2}},
                 {Qt::NoModifier, {5, 7}},
                 {Qt::NoModifier, {10, 12}},
                 {Qt::ShiftModifier, {5, 7}},
                 {Qt::ShiftModifier, {0, 2}}};
    for (const auto& step : steps) {
        key(Qt::Key_Return, step.modifiers);
        EXPECT_EQ(selectionOf(e), step.selection);
    }
    EXPECT_EQ(QApplication::focusWidget(), findEdit);
    EXPECT_EQ(window->statusText()->text(), QStringLiteral(" "));

    // A search without a hit says so; the next hit takes that back.
    findEdit->setText(QStringLiteral("zz"));
    key(Qt::Key_Return);
    EXPECT_TRUE(window->statusText()->text().startsWith(QStringLiteral("找不到")))
        << window->statusText()->text().toStdString();
    findEdit->setText(QStringLiteral("x"));
    key(Qt::Key_Return);
    EXPECT_EQ(window->statusText()->text(), QStringLiteral(" "));

    key(Qt::Key_Escape);
    EXPECT_FALSE(control("分组框1")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_EQ(textOf(e), code);
}

TEST_F(ScriptPageTest, MouseSelectionGoesIntoTheFindBox)
{
    QsciScintilla* e = editor(0);
    const QByteArray bytes = ScriptPage::sampleScript().toUtf8();
    auto pointAt = [&](long position) {
        return QPoint(int(e->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0, position)) + 2,
                      int(e->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0, position)) + 5);
    };
    findEdit->setText(QStringLiteral("before"));
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, pointAt(bytes.indexOf("fuckall") + 1));
    EXPECT_EQ(findEdit->text(), QStringLiteral("before")); // a plain click selects nothing
    // A double click is a click and a second press at the same place.
    const QPoint word = pointAt(bytes.indexOf("MyObj") + 1);
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, word);
    QTest::mouseDClick(e->viewport(), Qt::LeftButton, {}, word);
    QTest::mouseRelease(e->viewport(), Qt::LeftButton, {}, word);
    EXPECT_EQ(findEdit->text(), QStringLiteral("MyObj"));
}

TEST_F(ScriptPageTest, LoadListsTheFunctionsAndSelectingOneFillsItsTemplate)
{
    EXPECT_EQ(pressAndWait("LoadCodeBtn"), QStringLiteral("----> 代码加载成功！\r\n"));
    QStringList names;
    for (int i = 0; i < functions->count(); ++i)
        names << functions->itemText(i);
    EXPECT_EQ(names, (QStringList {"MyObj", "fuckall", "OX", "OXOX"}));
    EXPECT_EQ(functions->currentIndex(), -1);

    const struct {
        int index;
        const char* declaration;
        const char* call;
    } cases[] = {{2, "function OX", "OX (what,time,temp)"},
                 {1, "function fuckall", "fuckall ()"},
                 {3, "function OXOX", "OXOX (what,time,temp)"}};
    for (const auto& c : cases) {
        functions->setCurrentIndex(c.index);
        emit functions->activated(c.index);
        EXPECT_EQ(findEdit->text(), QString::fromUtf8(c.declaration));
        EXPECT_EQ(editor(0)->selectedText(), QString::fromUtf8(c.declaration));
        EXPECT_EQ(expression->text(), QString::fromUtf8(c.call));
    }
}

TEST_F(ScriptPageTest, LoadErrorPutsTheCaretOnTheErrorsLineAndKeepsTheList)
{
    pressAndWait("LoadCodeBtn");
    ASSERT_EQ(functions->count(), 4);
    tabs->setCurrentIndex(1);
    current()->setText(QStringLiteral("function a() {}\r\nvar b = 2;\r\nvar c = ;\r\nvar d = 4;\r\n"));
    EXPECT_EQ(pressAndWait("LoadCodeBtn"), QStringLiteral("----> 发生错误：SyntaxError: Unexpected token ';'\r\n"
                                                          "             错误号：1002\r\n"
                                                          "             行：3\r\n"
                                                          "             字符：9\r\n"
                                                          "             代码：var c = ;\r\n"));
    EXPECT_EQ(current()->SendScintilla(Sci::SCI_LINEFROMPOSITION, caretOf(current())), 2);
    EXPECT_EQ(functions->count(), 4);
}

TEST_F(ScriptPageTest, RunShowsTheTypedResultOrTheError)
{
    pressAndWait("LoadCodeBtn");
    const struct {
        const char* expression;
        const char* log;
    } cases[] = {
        {"OXOX(\"a\",1,\"b\")", "----> 执行成功\r\n----> 返回类型：文本型\r\n              a1b\r\n"},
        {"OX(1,2,3)", "----> 执行成功\r\n"},
        {"1/4", "----> 执行成功\r\n----> 返回类型：整数型\r\n              0.25\r\n"},
        {"2>1", "----> 执行成功\r\n----> 返回类型：逻辑性\r\n              -1\r\n"},
        {"null", "----> 执行成功\r\n              \r\n"},
        {"fuckall.call({men1:1,men2:2,men3:3})", "----> 执行成功\r\n----> 返回类型：文本型\r\n              123\r\n"},
        {"missing()",
         "----> 执行出错\r\n---> 发生错误：ReferenceError: Can't find variable: missing\r\n"
         "             错误号：5009\r\n             行：1\r\n             字符：8\r\n             代码：missing()\r\n"},
        // A function called for its effect, right after that failure: an empty value.
        {"(function(){})()", "----> 执行成功\r\n              \r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(QString::fromUtf8(c.expression)), QString::fromUtf8(c.log)) << c.expression;
}

TEST_F(ScriptPageTest, ARunawayScriptIsStoppedByItsButtonOrByEsc)
{
    auto runButton = control<QPushButton>("RunCodeBtn");
    for (bool byEsc : {false, true}) {
        const qsizetype before = logText().size();
        expression->setText(QStringLiteral("(function(){for(;;){}})()"));
        runButton->click();
        ASSERT_TRUE(page->isBusy());
        EXPECT_EQ(runButton->text(), QStringLiteral("停止"));
        EXPECT_TRUE(runButton->isEnabled());
        for (const char* other : {"ReadJsBtn", "LoadCodeBtn", "FormatCodeBtn"})
            EXPECT_FALSE(control<QPushButton>(other)->isEnabled()) << other;
        if (byEsc)
            QTest::keyClick(window.get(), Qt::Key_Escape);
        else
            runButton->click();
        ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }, 30000));
        const QString added = logText().mid(before);
        EXPECT_TRUE(added.startsWith(
            QStringLiteral("----> 执行出错\r\n---> 发生错误：Script stopped: the run was stopped on request\r\n")))
            << added.toStdString();
        EXPECT_EQ(runButton->text(), QStringLiteral("执行代码"));
        for (const char* button : {"ReadJsBtn", "LoadCodeBtn", "RunCodeBtn", "FormatCodeBtn"})
            EXPECT_TRUE(control<QPushButton>(button)->isEnabled()) << button;
    }
    // The host is whole again.
    EXPECT_EQ(run(QStringLiteral("1+1")),
              QStringLiteral("----> 执行成功\r\n----> 返回类型：整数型\r\n              2\r\n"));
}

// A signing script copied from a web page loads and answers once "浏览器环境" is ticked; before
// that, the error names the switch.
TEST_F(ScriptPageTest, BrowserEnvironmentSwitchRunsAPageScript)
{
    auto browser = control<QCheckBox>("BrowserEnvCheck");
    EXPECT_FALSE(browser->isChecked());
    EXPECT_EQ(control<QSpinBox>("TimeLimitSpin")->value(), 10);
    editor(0)->setText(QStringLiteral("function sign(data) { return btoa(navigator.userAgent + '|' + data); }\r\n"
                                      "document.cookie = 'sid=1'; document.cookie = 'lang=zh';\r\n"
                                      "setTimeout(function () { console.log('ready', document.cookie); }, 100);"));
    EXPECT_TRUE(pressAndWait("LoadCodeBtn")
                    .startsWith(QStringLiteral("----> 发生错误：ReferenceError: Can't find variable: document"
                                               "（这是浏览器里的名字：勾选“浏览器环境”")));
    browser->setChecked(true);
    control<QLineEdit>("UserAgentEdit")->setText(QStringLiteral("TestAgent/1.0"));
    EXPECT_EQ(pressAndWait("LoadCodeBtn"),
              QStringLiteral("----> console.log：ready sid=1; lang=zh\r\n----> 代码加载成功！\r\n"));
    EXPECT_EQ(control<QComboBox>("FuncCombox")->count(), 1);
    EXPECT_EQ(run(QStringLiteral("sign('x')")),
              QStringLiteral("----> 执行成功\r\n----> 返回类型：文本型\r\n              ")
                  + QString::fromLatin1(QByteArray("TestAgent/1.0|x").toBase64()) + QStringLiteral("\r\n"));
    // Switched off again, the next load has the plain engine.
    browser->setChecked(false);
    editor(0)->setText(QStringLiteral("var w = typeof window;"));
    pressAndWait("LoadCodeBtn");
    EXPECT_EQ(run(QStringLiteral("w")),
              QStringLiteral("----> 执行成功\r\n----> 返回类型：文本型\r\n              undefined\r\n"));
}

// A function loaded once and run again and again: every run ends on "停止", on Esc and at the
// time limit, however many runs came before, and the page is whole after each.
TEST_F(ScriptPageTest, AnEndlessFunctionIsStoppedEveryRunEachWay)
{
    auto runButton = control<QPushButton>("RunCodeBtn");
    editor(0)->setText(QStringLiteral("function spin(){while(true){}}"));
    ASSERT_EQ(pressAndWait("LoadCodeBtn"), QStringLiteral("----> 代码加载成功！\r\n"));
    enum Way { Button, Esc, TimeLimit };
    for (int i = 0; i < 9; ++i) {
        const Way way = Way(i % 3);
        // The page's time limit: one second, or none ("不限").
        control<QSpinBox>("TimeLimitSpin")->setValue(way == TimeLimit ? 1 : 0);
        const qsizetype before = logText().size();
        expression->setText(QStringLiteral("spin()"));
        runButton->click();
        ASSERT_TRUE(page->isBusy());
        ASSERT_EQ(runButton->text(), QStringLiteral("停止"));
        if (way == Button)
            runButton->click();
        else if (way == Esc)
            QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }, 30000)) << i;
        const QString added = logText().mid(before);
        const QString why = way == TimeLimit ? QStringLiteral("it ran longer than the time limit of 1000 ms")
                                             : QStringLiteral("the run was stopped on request");
        EXPECT_TRUE(added.startsWith(QStringLiteral("----> 执行出错\r\n---> 发生错误：Script stopped: ") + why))
            << i << added.toStdString();
        EXPECT_EQ(runButton->text(), QStringLiteral("执行代码"));
        for (const char* button : {"ReadJsBtn", "LoadCodeBtn", "RunCodeBtn", "FormatCodeBtn"})
            EXPECT_TRUE(control<QPushButton>(button)->isEnabled()) << button;
    }
    // The last run is not stopped but by the closing window.
    control<QSpinBox>("TimeLimitSpin")->setValue(0);
    runButton->click();
    ASSERT_TRUE(page->isBusy());
    window.reset();
    EXPECT_EQ(globals.scriptHost->Eval(QStringLiteral("6*7")).toText(), QStringLiteral("42"));
}

TEST_F(ScriptPageTest, ClosingTheWindowStopsARun)
{
    control<QSpinBox>("TimeLimitSpin")->setValue(0); // nothing but the window's closing ends this run
    expression->setText(QStringLiteral("for(;;){}"));
    control<QPushButton>("RunCodeBtn")->click();
    ASSERT_TRUE(page->isBusy());
    window.reset();
    // The host was left idle: a new call runs at once.
    EXPECT_EQ(globals.scriptHost->Eval(QStringLiteral("6*7")).toText(), QStringLiteral("42"));
}

TEST_F(ScriptPageTest, FetchesGbkAndUtf8ScriptsFormatted)
{
    ScriptServer server;
    auto utf8 = control<QCheckBox>("IsUtf8");
    const struct {
        const char* path;
        bool utf8;
        bool readable;
    } cases[] = {{"/gbk.js", false, true}, {"/utf8.js", false, false}, {"/utf8.js", true, true}};
    for (const auto& c : cases) {
        editor(0)->setText(QStringLiteral("before"));
        address->setEditText(server.url(c.path));
        utf8->setChecked(c.utf8);
        EXPECT_EQ(pressAndWait("ReadJsBtn"), QString()) << c.path;
        EXPECT_EQ(textOf(editor(0)) == kChineseScriptFormatted, c.readable)
            << c.path << textOf(editor(0)).toStdString();
        EXPECT_EQ(caretOf(editor(0)), 0);
        // One undo brings the page's text back.
        editor(0)->undo();
        EXPECT_EQ(textOf(editor(0)), QStringLiteral("before"));
    }
    // Text too deeply nested to lay out is shown as it came, and the log says so.
    address->setEditText(server.url("/deep.js"));
    EXPECT_EQ(pressAndWait("ReadJsBtn"),
              QStringLiteral("----> 读取的代码嵌套过深或排版后过大，未格式化，按原样显示\r\n"));
    EXPECT_EQ(textOf(editor(0)), QString(100000, u'{'));
}

TEST_F(ScriptPageTest, AFailedFetchKeepsThePageAndSaysWhy)
{
    SilentServer server(true);
    address->setEditText(server.url());
    const QString added = pressAndWait("ReadJsBtn");
    EXPECT_TRUE(added.startsWith(QStringLiteral("----> 读取失败："))) << added.toStdString();
    EXPECT_GT(added.size(), 12);
    EXPECT_EQ(textOf(editor(0)), ScriptPage::sampleScript());
}

TEST_F(ScriptPageTest, AFetchIsStoppedAtOnceAndEndsWhenTheWindowCloses)
{
    SilentServer server;
    address->setEditText(server.url());
    auto read = control<QPushButton>("ReadJsBtn");
    read->click();
    ASSERT_TRUE(page->isBusy());
    EXPECT_EQ(read->text(), QStringLiteral("停止"));
    EXPECT_FALSE(control<QPushButton>("RunCodeBtn")->isEnabled());
    read->click();
    // The send wakes on the cancel and ends without waiting for the server.
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
    EXPECT_TRUE(logText().endsWith(QStringLiteral("----> 读取已停止\r\n")));
    EXPECT_EQ(read->text(), QStringLiteral("读取"));
    EXPECT_EQ(textOf(editor(0)), ScriptPage::sampleScript());
    EXPECT_TRUE(server.everyClientHungUp());

    // Closing the window does not wait for the server, which never answers; the fetch ends.
    read->click();
    ASSERT_TRUE(page->isBusy());
    window.reset();
    EXPECT_TRUE(server.everyClientHungUp());
}

TEST_F(ScriptPageTest, FormatReplacesTheTextAsOneEditOrSaysWhyNot)
{
    QsciScintilla* e = editor(0);
    e->setText(QStringLiteral("function f(a){var b=a;return b}"));
    pressAndWait("FormatCodeBtn");
    EXPECT_EQ(textOf(e), QStringLiteral("function f(a) {\r\n    var b = a;\r\n    return b\r\n}"));
    EXPECT_EQ(caretOf(e), 0);
    e->undo();
    EXPECT_EQ(textOf(e), QStringLiteral("function f(a){var b=a;return b}"));

    const QString deep(100000, u'{');
    e->setText(deep);
    EXPECT_EQ(pressAndWait("FormatCodeBtn"),
              QStringLiteral("----> 格式化失败：代码嵌套过深或排版后过大，代码保持原样\r\n"));
    EXPECT_EQ(textOf(e), deep);
    e->setText(QString());
    pressAndWait("FormatCodeBtn");
    EXPECT_TRUE(textOf(e).isEmpty());
}

// "还原转义" beside "格式化" (off at start) makes formatting write string literals' escapes as
// their characters, keeping those that would change the string.
TEST_F(ScriptPageTest, FormatUnescapesStringsWhenTheSwitchIsOn)
{
    QsciScintilla* e = editor(0);
    auto unescape = control<QCheckBox>("UnescapeCheck");
    EXPECT_FALSE(unescape->isChecked());
    const QString escaped = QStringLiteral("var s='\\u4f60\\x41\\x27'");
    e->setText(escaped);
    pressAndWait("FormatCodeBtn");
    EXPECT_EQ(textOf(e), QStringLiteral("var s = '\\u4f60\\x41\\x27'"));
    unescape->setChecked(true);
    e->setText(escaped);
    pressAndWait("FormatCodeBtn");
    EXPECT_EQ(textOf(e), QStringLiteral("var s = '你A\\x27'"));
}

// Code pages read from and saved to files in UTF-8 or GBK, with the file's name and a mark
// for unsaved changes in the title; closing a changed page asks; closed pages come back.
TEST_F(ScriptPageTest, CodePagesOpenSaveCloseAndReopenFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString utf8Path = dir.filePath(QStringLiteral("utf8.js"));
    const QString gbkPath = dir.filePath(QStringLiteral("gbk.js"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    write(utf8Path, "\xEF\xBB\xBFvar s='\xE4\xB8\xAD\xE6\x96\x87'");
    write(gbkPath, "var s='\xD6\xD0\xCE\xC4'"); // 中文 in GBK
    QString openAnswer;
    QString charsetAnswer;
    QList<bool> utf8Seen;
    QString saveAnswer;
    QList<CloseAnswer> closeAnswers;
    QStringList askedAbout;
    page->codePages()->setDialogs(CodePageDialogs {
        .openPath = [&] { return openAnswer; },
        .charset =
            [&](const QString&, bool utf8) {
                utf8Seen.append(utf8);
                return charsetAnswer;
            },
        .savePath = [&](const QString&) { return saveAnswer; },
        .askClose =
            [&](const QString& title) {
                askedAbout.append(title);
                return closeAnswers.takeFirst();
            },
    });

    // Page 1 holds the sample: the file goes to a new page, its byte-order mark dropped.
    openAnswer = utf8Path;
    charsetAnswer = QStringLiteral("UTF-8");
    page->OpenCodeFile();
    EXPECT_EQ(titles(), (QStringList {"页面1", "页面2", "页面3", "utf8.js"}));
    EXPECT_EQ(textOf(current()), QStringLiteral("var s='中文'"));
    current()->append(QStringLiteral(";"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("utf8.js *"));
    page->SaveCodePage();
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("utf8.js"));
    EXPECT_EQ(read(utf8Path), QByteArray("var s='\xE4\xB8\xAD\xE6\x96\x87';"));

    // An empty page takes the file itself; GBK is read and written as GBK.
    tabs->setCurrentIndex(1);
    openAnswer = gbkPath;
    charsetAnswer = QStringLiteral("GBK");
    page->OpenCodeFile();
    EXPECT_EQ(utf8Seen, (QList<bool> {true, false}));
    EXPECT_EQ(titles(), (QStringList {"页面1", "gbk.js", "页面3", "utf8.js"}));
    EXPECT_EQ(textOf(editor(1)), QStringLiteral("var s='中文'"));
    editor(1)->append(QStringLiteral("+'码'"));
    page->SaveCodePage();
    EXPECT_EQ(read(gbkPath), QByteArray("var s='\xD6\xD0\xCE\xC4'+'\xC2\xEB'"));
    // A character GBK cannot hold is not saved as "?".
    editor(1)->append(QStringLiteral("+'😀'"));
    page->SaveCodePage();
    EXPECT_TRUE(logText().endsWith(QStringLiteral("----> 有1个字符不能用GBK保存，未保存；请另存为UTF-8\r\n")));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("gbk.js *"));

    // Closing the changed page asks: cancel keeps it, discard closes it unsaved.
    closeAnswers = {CloseAnswer::Cancel, CloseAnswer::Discard};
    control<QPushButton>("CloseBtn")->click();
    EXPECT_EQ(tabs->count(), 4);
    control<QPushButton>("CloseBtn")->click();
    EXPECT_EQ(askedAbout, (QStringList {"gbk.js", "gbk.js"}));
    EXPECT_EQ(titles(), (QStringList {"页面1", "页面3", "utf8.js"}));
    EXPECT_EQ(read(gbkPath), QByteArray("var s='\xD6\xD0\xCE\xC4'+'\xC2\xEB'"));

    // A page of no file saved on closing asks where; an unchanged page closes unasked.
    tabs->setCurrentIndex(1);
    editor(1)->setText(QStringLiteral("x=1"));
    closeAnswers = {CloseAnswer::Save};
    saveAnswer = dir.filePath(QStringLiteral("new.js"));
    control<QPushButton>("CloseBtn")->click();
    EXPECT_EQ(read(saveAnswer), QByteArray("x=1"));
    tabs->setCurrentIndex(1);
    control<QPushButton>("CloseBtn")->click();
    EXPECT_EQ(askedAbout.size(), 3);
    EXPECT_EQ(titles(), QStringList {"页面1"});

    // Closed pages come back from the Edit menu's list, the last closed first, as they were.
    auto reopen = window->findChild<QMenu*>(QStringLiteral("重新打开关闭的页面"));
    ASSERT_NE(reopen, nullptr);
    emit reopen->aboutToShow();
    QStringList listed;
    for (QAction* a : reopen->actions())
        listed << a->text();
    EXPECT_EQ(listed, (QStringList {"utf8.js", "new.js", "gbk.js"}));
    reopen->actions().at(2)->trigger();
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("gbk.js *"));
    EXPECT_EQ(textOf(current()), QStringLiteral("var s='中文'+'码'+'😀'"));
    page->codePages()->ReopenClosedPage(0);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("utf8.js"));

    // A file dropped on an editor opens as Open does.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(saveAnswer)});
    charsetAnswer = QStringLiteral("UTF-8");
    // A drop lands on the viewport, after the drag entered it and was taken.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(current()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(current()->viewport(), &drop);
    EXPECT_EQ(titles(), (QStringList {"页面1", "gbk.js *", "utf8.js", "new.js"}));
    EXPECT_EQ(textOf(current()), QStringLiteral("x=1"));
}

TEST_F(ScriptPageTest, EveryEditMenuShortcutReachesItsActionOnlyOnThisPage)
{
    QsciScintilla* e = editor(0);
    e->setFocus();
    // From another page the shortcuts do nothing: Ctrl+Q must not empty a page unseen.
    window->outerTabs()->setCurrentIndex(0);
    EXPECT_FALSE(window->editMenu()->menuAction()->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(textOf(e), ScriptPage::sampleScript());
    EXPECT_FALSE(control("分组框1")->isVisible());

    window->outerTabs()->setCurrentIndex(2);
    EXPECT_TRUE(window->editMenu()->menuAction()->isVisible());
    e->setFocus();
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(control("分组框1")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), findEdit); // typing goes into the find box
    control<QPushButton>("CloseBtn1")->click();
    EXPECT_FALSE(control("分组框1")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), e); // and back to the code when the bar closes

    findEdit->setText(QStringLiteral("OX"));
    e->setFocus();
    key(Qt::Key_F3); // from the caret at the end: nothing, caret to the start
    key(Qt::Key_F3);
    EXPECT_EQ(e->selectedText(), QStringLiteral("OX"));
    const QPair<long, long> first = selectionOf(e);
    key(Qt::Key_F3);
    EXPECT_NE(selectionOf(e), first);
    key(Qt::Key_F3, Qt::ControlModifier); // right after F3: the hit before, not the same one
    EXPECT_EQ(selectionOf(e), first);

    testsupport::ModalWatcher boxes;
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), ScriptPage::sampleScript());
    expression->setText(QStringLiteral("OXOX({a},{b},{c})"));
    e->setFocus();
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), buildScriptSnippet(QStringLiteral("OXOX({a},{b},{c})")));
    EXPECT_EQ(boxes.titles, (QStringList {"代码复制", "代码复制"}));
    EXPECT_EQ(boxes.texts, (QStringList {"代码已经复制，请添加到易语言常量！",
                                         "代码已经复制，请到易语言IDE直接粘贴，JS常量自行复制"}));

    e->setFocus();
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(textOf(e).isEmpty());
    e->undo();
    EXPECT_EQ(textOf(e), ScriptPage::sampleScript());
}

// A code page read from a file comes back as that file's page: its title, its text with the
// changes not yet saved, and saving writes the same file in the charset it was read in.
TEST_F(ScriptPageTest, ACodePageReadFromAFileComesBackAsThatFileInTheNextWindow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("sign.js"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("var k = \"\xc3\xdc\xd4\xbf\";\n"); // "密钥" in GBK
    }
    page->codePages()->setDialogs(CodePageDialogs {
        .openPath = [] { return QString(); },
        .charset = [](const QString&, bool) { return QStringLiteral("GBK"); },
        .savePath = [](const QString&) { return QString(); },
        .askClose = [](const QString&) { return CloseAnswer::Discard; },
    });
    page->codePages()->openFile(path);
    QsciScintilla* editor = page->CurrentCodeEditor();
    ASSERT_NE(editor, nullptr);
    editor->append(QStringLiteral("// 改过\n"));
    window->close(); // the state is written as the window closes

    Globals globals2;
    MainWindow second(globals2);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    ScriptPage* again = second.findChild<ScriptPage*>();
    ASSERT_NE(again, nullptr);
    QTabBar* secondTabs = second.findChild<QTabBar*>(QStringLiteral("TabControl"));
    int found = -1;
    for (int k = 0; k < secondTabs->count(); ++k) {
        if (secondTabs->tabText(k) == QStringLiteral("sign.js *"))
            found = k;
    }
    ASSERT_GE(found, 0);
    secondTabs->setCurrentIndex(found);
    again->codePages()->ShowCodePage(found + 1);
    EXPECT_EQ(again->CurrentCodeEditor()->text(), QStringLiteral("var k = \"密钥\";\n// 改过\n"));
    ASSERT_TRUE(again->codePages()->SaveCodePage());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("var k = \"\xc3\xdc\xd4\xbf\";\n// \xb8\xc4\xb9\xfd\n"));
    EXPECT_EQ(secondTabs->tabText(found), QStringLiteral("sign.js"));
    second.close();
}

} // namespace
