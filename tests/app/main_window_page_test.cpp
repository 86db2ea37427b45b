#include "app/about_box.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "json/json_sample.h"
#include "ui/edit_text.h"

#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace {

class MainWindowTest : public testsupport::WindowTest
{
protected:
    // Where the control sits in the window's client coordinates.
    QRect place(const char* name) const
    {
        QWidget* w = control(name);
        return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    }

    void resizeWindow(int width, int height)
    {
        window->resize(width, height);
        QTest::qWait(50);
        QApplication::processEvents();
    }
};

TEST_F(MainWindowTest, OpensAtStartSizeOnThePostPage)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("岚舟专用调试工具---1.6"));
    EXPECT_EQ(window->size(), QSize(900, 700));
    QTabWidget* tabs = window->outerTabs();
    ASSERT_EQ(tabs->count(), 5);
    const QStringList captions = {"POST调试", "TCP调试", "JS调试", "常用转换", "Json解析"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tabs->tabText(i), captions[i]);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(control("PostUrlCombox")->isVisible());
    EXPECT_FALSE(window->editMenu()->menuAction()->isVisible());
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("DebugEdit")),
              QStringLiteral("----> 欢迎使用QMX论坛JS调试工具\r\n----> 有问题反馈进QQ群：10000\r\n"));
    EXPECT_EQ(window->statusText()->text(), QStringLiteral(" "));
}

TEST_F(MainWindowTest, EveryControlHasItsKindAndInitialContent)
{
    struct Row {
        const char* name;
        const char* kind;
        const char* content; // caption or initial text
    };
    const Row rows[] = {
        {"标签4", "QLabel", "地址："},
        {"PostUrlCombox", "QComboBox", "http://www.example.com/"},
        {"PostSendBtn", "QPushButton", "发送"},
        {"标签5", "QLabel", "协议头："},
        {"PostSetHeadersEdit", "QPlainTextEdit", ""},
        {"标签6", "QLabel", "常用协议头："},
        {"PostHeadersCombox", "QComboBox", ""},
        {"PostHeaderValueEdit", "QLineEdit", ""},
        {"PostAddHeaderBtn", "QPushButton", "添加"},
        {"分组框2", "QGroupBox", "设置"},
        {"PostIsLocalCheckBox", "QCheckBox", "禁止重定向"},
        {"PostIsErrorCheckBox", "QCheckBox", "忽略错误"},
        {"PostIsObjCheckBox", "QCheckBox", "多步提交"},
        {"PostAutoEncode", "QCheckBox", "自动编码转换"},
        {"分组框3", "QGroupBox", "提交数据"},
        {"PostBodyEdit", "QPlainTextEdit", ""},
        {"选择夹2", "QTabWidget", ""},
        {"QueryList", "QTreeWidget", ""},
        {"PostList", "QTreeWidget", ""},
        {"PostRequestHeadersEdit", "QPlainTextEdit", ""},
        {"PostRequestBodyEdit", "QPlainTextEdit", ""},
        {"CookieList", "QTreeWidget", ""},
        {"PostRequestCookie", "QPlainTextEdit", ""},
        {"通用对话框1", "QFileDialog", ""},
        {"PostSaveResponseBody", "QPushButton", "保存字节集"},
        {"PostRequestPic", "QLabel", ""},
        {"超文本浏览框1", "QTextBrowser", ""},
        {"PostCopyEcode", "QPushButton", "复制易代码"},
        {"选择夹3", "QTabWidget", ""},
        {"标签10", "QLabel", "连接地址："},
        {"TCP_Client_ConnectAddressEdit", "QLineEdit", ""},
        {"标签11", "QLabel", "连接端口："},
        {"TCP_Client_ConnectPortEdit", "QLineEdit", "8080"},
        {"Tcp_Client_ConnectBtn", "QPushButton", "连接"},
        {"标签14", "QLabel", "连接列表："},
        {"TCP_Client_UserListCombox", "QComboBox", ""},
        {"TCP_Client_SendBtn", "QPushButton", "发送"},
        {"TCP_Client_DisconectBtn", "QPushButton", "断开"},
        {"标签12", "QLabel", "连接端口："},
        {"Tcp_Server_Listen_Port_Edit", "QLineEdit", ""},
        {"按钮3", "QPushButton", "启动"},
        {"按钮4", "QPushButton", "关闭"},
        {"标签13", "QLabel", "在线客户："},
        {"TCP_Server_UserListCombox", "QComboBox", ""},
        {"TCP_Server_SendBtn", "QPushButton", "发送"},
        {"TCP_TextRadio", "QRadioButton", "文本型"},
        {"Tcp_EncodeEdit", "QLineEdit", "GB2312"},
        {"TCP_HexRadio", "QRadioButton", "十六进制"},
        {"TCP_BinRadio", "QRadioButton", "字节集"},
        {"选择夹4", "QTabWidget", ""},
        {"TCP_SendDataEdit", "QPlainTextEdit", ""},
        {"TCP_RecDataEdit", "QPlainTextEdit", ""},
        {"选择夹5", "QTabWidget", ""},
        {"TCP_LogEdit", "QPlainTextEdit", ""},
        {"标签1", "QLabel", "地址："},
        {"AddressCombox", "QComboBox", ""},
        {"IsUtf8", "QCheckBox", "UTF-8"},
        {"ReadJsBtn", "QPushButton", "读取"},
        {"TabControl", "QTabBar", ""},
        {"CloseBtn", "QPushButton", "×"},
        {"AddPageBtn", "QPushButton", "＋"},
        {"代码编辑框1", "QsciScintilla", ""},
        {"分组框1", "QGroupBox", ""},
        {"标签2", "QLabel", "查找文本："},
        {"FindEdit", "QLineEdit", ""},
        {"组合框2", "QComboBox", "区分大小写"},
        {"单选框1", "QRadioButton", "向下查找"},
        {"单选框2", "QRadioButton", "向上查找"},
        {"FindBtn", "QPushButton", "查找"},
        {"CloseBtn1", "QPushButton", "×"},
        {"LoadCodeBtn", "QPushButton", "加载代码"},
        {"标签3", "QLabel", "函数列表："},
        {"FuncCombox", "QComboBox", ""},
        {"JsFunctionEdit", "QLineEdit", ""},
        {"RunCodeBtn", "QPushButton", "执行代码"},
        {"FormatCodeBtn", "QPushButton", "格式化"},
        {"DebugEdit", "QPlainTextEdit", nullptr}, // holds the welcome lines
        {"EncodeEdit", "QPlainTextEdit", ""},
        {"标签7", "QLabel", "转换方式："},
        {"EncodeCombox", "QComboBox", ""},
        {"标签8", "QLabel", "参数："},
        {"EncodeParamEdit", "QLineEdit", ""},
        {"EncodeBtn", "QPushButton", "↓"},
        {"DecodeBtn", "QPushButton", "↑"},
        {"DecodeEdit", "QPlainTextEdit", ""},
        {"JsonTreeList", "QTreeView", nullptr},
        {"JsonEdit", "QPlainTextEdit", nullptr}, // holds the sample document
        {"标签9", "QLabel", "项目："},
        {"JsonPathEdit", "QLineEdit", ""},
        {"JsonMakeECodeBtn", "QPushButton", "生成易语言代码"},
        {"JsonFormatBtn", "QPushButton", "格式化"},
        {"JsonParseBtn", "QPushButton", "解析"},
        {"JsonValueEdit", "QPlainTextEdit", ""},
    };
    for (const Row& row : rows) {
        QWidget* w = control(row.name);
        if (!w)
            continue;
        EXPECT_STREQ(w->metaObject()->className(), row.kind) << row.name;
        if (row.content) {
            EXPECT_EQ(ui::controlText(w), QString::fromUtf8(row.content)) << row.name;
        }
    }

    // Check states, item lists, columns and page captions.
    const struct {
        const char* name;
        bool checked;
    } checks[] = {{"PostIsLocalCheckBox", true}, {"PostIsErrorCheckBox", true}, {"PostIsObjCheckBox", false},
                  {"PostAutoEncode", true},      {"TCP_TextRadio", false},      {"TCP_HexRadio", true},
                  {"TCP_BinRadio", false},       {"IsUtf8", false},             {"单选框1", true},
                  {"单选框2", false}};
    for (const auto& c : checks)
        EXPECT_EQ(control<QAbstractButton>(c.name)->isChecked(), c.checked) << c.name;

    auto items = [this](const char* name) {
        QStringList list;
        QComboBox* combo = control<QComboBox>(name);
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list.join(QLatin1Char('|'));
    };
    EXPECT_EQ(items("PostHeadersCombox"), QStringLiteral("Cookie|Referer|User-Agent"));
    EXPECT_EQ(items("组合框2"), QStringLiteral("区分大小写|全字匹配|正则表达式"));
    EXPECT_EQ(items("EncodeCombox"), QStringLiteral("Url编码|BASE64编码|MD5|UTF-8|字节集|USC2编码|SHA1|QQTEA|CRC32"));
    EXPECT_EQ(control<QComboBox>("EncodeCombox")->currentIndex(), -1);
    EXPECT_EQ(control<QComboBox>("AddressCombox")->count(), 2);
    EXPECT_TRUE(control<QComboBox>("PostUrlCombox")->isEditable());

    auto columns = [this](const char* name) {
        QTreeWidgetItem* header = control<QTreeWidget>(name)->headerItem();
        QStringList list;
        for (int i = 0; i < header->columnCount(); ++i)
            list << header->text(i);
        return list.join(QLatin1Char('|'));
    };
    EXPECT_EQ(columns("QueryList"), QStringLiteral("key|value"));
    EXPECT_EQ(columns("PostList"), QStringLiteral("key|value"));
    EXPECT_EQ(columns("CookieList"), QStringLiteral("key|value|type"));

    auto pages = [this](const char* name) {
        QTabWidget* tabs = control<QTabWidget>(name);
        QStringList list;
        for (int i = 0; i < tabs->count(); ++i)
            list << tabs->tabText(i);
        return list.join(QLatin1Char('|'));
    };
    EXPECT_EQ(pages("选择夹2"), QStringLiteral("QueryString|PostData|Headers|Content|Cookie|ContentData|ECode"));
    EXPECT_EQ(pages("选择夹3"), QStringLiteral("客户端|服务端"));
    EXPECT_EQ(pages("选择夹4"), QStringLiteral("发送数据|接收数据"));
    EXPECT_EQ(pages("选择夹5"), QStringLiteral("调试日志"));
    QTabBar* codeTabs = control<QTabBar>("TabControl");
    ASSERT_EQ(codeTabs->count(), 3); // the form's one page and two added at start
    EXPECT_EQ(codeTabs->tabText(0), QStringLiteral("页面1"));

    EXPECT_TRUE(control("代码编辑框1")->isHidden());
    EXPECT_TRUE(control("分组框1")->isHidden());
}

TEST_F(MainWindowTest, ControlsSitWhereTheDesignPutsThemInsideTheirTabControl)
{
    // Left- and top-anchored controls keep their designed offset from the tab control's window.
    QWidget* outer = window->outerTabs();
    auto offset = [&](const char* name, QWidget* container) {
        return control(name)->mapTo(container, QPoint(0, 0));
    };
    EXPECT_EQ(offset("PostUrlCombox", outer), QPoint(66, 30));
    EXPECT_EQ(offset("PostSetHeadersEdit", outer), QPoint(66, 57));
    EXPECT_EQ(offset("PostIsObjCheckBox", control("分组框2")), QPoint(177, 17));
    EXPECT_EQ(offset("QueryList", control("选择夹2")), QPoint(7, 28));
}

TEST_F(MainWindowTest, EnlargingTheWindowMovesAndStretchesTheAnchoredControls)
{
    struct Before {
        const char* name;
        QRect rect;
    };
    auto snapshot = [&](std::initializer_list<const char*> names) {
        std::vector<Before> list;
        for (const char* n : names)
            list.push_back({n, place(n)});
        return list;
    };
    const int dw = 200, dh = 150;

    // POST调试 (also its inner response pages, shown one after the other).
    auto post = snapshot({"PostUrlCombox", "PostSendBtn", "PostSetHeadersEdit", "PostAddHeaderBtn", "分组框2",
                          "分组框3", "PostBodyEdit", "选择夹2", "QueryList", "标签4", "PostHeadersCombox"});
    resizeWindow(900 + dw, 700 + dh);
    struct Expect {
        int dx, dy, dwidth, dheight;
    };
    const Expect postExpect[] = {
        {0, 0, dw, 0},   // PostUrlCombox stretches right
        {dw, 0, 0, 0},   // PostSendBtn moves with the right edge
        {0, 0, dw, 0},   // PostSetHeadersEdit
        {dw, 0, 0, 0},   // PostAddHeaderBtn
        {0, 0, dw, 0},   // 分组框2 keeps its height
        {0, 0, dw, 0},   // 分组框3 keeps its height
        {0, 0, dw, 0},   // PostBodyEdit follows its group box
        {0, 0, dw, dh},  // 选择夹2 grows both ways
        {0, 0, dw, dh},  // QueryList grows with it
        {0, 0, 0, 0},    // 标签4 is not anchored
        {0, 0, 0, 0},    // PostHeadersCombox is not anchored
    };
    for (size_t i = 0; i < post.size(); ++i) {
        const QRect now = place(post[i].name);
        const QRect was = post[i].rect;
        EXPECT_EQ(now.x() - was.x(), postExpect[i].dx) << post[i].name;
        EXPECT_EQ(now.y() - was.y(), postExpect[i].dy) << post[i].name;
        EXPECT_EQ(now.width() - was.width(), postExpect[i].dwidth) << post[i].name;
        EXPECT_EQ(now.height() - was.height(), postExpect[i].dheight) << post[i].name;
    }

    // JS调试: the row at the bottom follows the bottom edge, the code tabs grow.
    resizeWindow(900, 700);
    window->outerTabs()->setCurrentIndex(2);
    QApplication::processEvents();
    auto js = snapshot({"LoadCodeBtn", "FuncCombox", "JsFunctionEdit", "RunCodeBtn", "FormatCodeBtn", "TabControl",
                        "DebugEdit", "AddPageBtn"});
    resizeWindow(900 + dw, 700 + dh);
    const Expect jsExpect[] = {
        {0, dh, 0, 0},   // LoadCodeBtn
        {0, dh, 0, 0},   // FuncCombox
        {0, dh, dw, 0},  // JsFunctionEdit: top flag clear, so it follows the bottom edge
        {dw, dh, 0, 0},  // RunCodeBtn
        {dw, dh, 0, 0},  // FormatCodeBtn
        {0, 0, dw, dh},  // TabControl
        {0, dh, dw, 0},  // DebugEdit
        {dw, 0, 0, 0},   // AddPageBtn
    };
    for (size_t i = 0; i < js.size(); ++i) {
        const QRect now = place(js[i].name);
        const QRect was = js[i].rect;
        EXPECT_EQ(now.x() - was.x(), jsExpect[i].dx) << js[i].name;
        EXPECT_EQ(now.y() - was.y(), jsExpect[i].dy) << js[i].name;
        EXPECT_EQ(now.width() - was.width(), jsExpect[i].dwidth) << js[i].name;
        EXPECT_EQ(now.height() - was.height(), jsExpect[i].dheight) << js[i].name;
    }
    // The bottom row stays one row.
    EXPECT_EQ(place("LoadCodeBtn").y(), place("RunCodeBtn").y());
    EXPECT_EQ(place("FuncCombox").y(), place("JsFunctionEdit").y());

    // A page first shown after the resize still gets its controls' places for the new size.
    window->outerTabs()->setCurrentIndex(1);
    QApplication::processEvents();
    QWidget* log = control("TCP_LogEdit");
    QWidget* logTabs = control("选择夹5");
    EXPECT_EQ(logTabs->mapTo(window->outerTabs(), QPoint(0, 0)).y() + logTabs->height(),
              window->outerTabs()->height() - (558 - 410 - 135));
    EXPECT_EQ(log->width(), 764 + (900 - 815) + dw);
}

TEST_F(MainWindowTest, EditMenuIsShownOnlyOnTheScriptPage)
{
    QTabWidget* tabs = window->outerTabs();
    for (int page : {2, 0, 2, 3, 1, 2, 4}) {
        tabs->setCurrentIndex(page);
        EXPECT_EQ(window->editMenu()->menuAction()->isVisible(), page == 2) << page;
    }
    QStringList items;
    for (QAction* a : window->editMenu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text() + QLatin1Char('=') + a->shortcut().toString());
    EXPECT_EQ(items.join(QLatin1Char(' ')),
              QStringLiteral("查找=Ctrl+F 复制=Ctrl+G 清空=Ctrl+Q - 下一个=F3 上一个=Ctrl+F3 - 生成易代码=Ctrl+M"));
}

TEST_F(MainWindowTest, AboutBoxOpensOwnedAndNotModalAndClosesOnOk)
{
    window->findChild<QAction*>(QStringLiteral("说明"))->trigger();
    QPointer<AboutBox> about = window->aboutBox();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->parentWidget(), window.get());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(about->size(), QSize(346, 189));
    const QStringList lines = about->findChild<QLabel*>(QStringLiteral("标签1"))->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[2], QStringLiteral("旨在为广大易友提供方便的POST调试工具"));
    EXPECT_TRUE(lines[5].startsWith(QString(10, QLatin1Char(' '))));
    EXPECT_TRUE(lines[6].startsWith(QString(28, QLatin1Char(' ')) + QLatin1String("https://")));

    about->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    EXPECT_TRUE(testsupport::waitUntil([&] { return about.isNull(); })); // closed and gone
    EXPECT_TRUE(window->isVisible());
}

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(MainWindowTest, CheckForUpdatesOpensTheUpdatePageInTheBrowser)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QAction* update = window->findChild<QAction*>(QStringLiteral("检查更新"));
    EXPECT_EQ(update->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
    update->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls[0].path().endsWith(QLatin1String("/thread-2451-1-1.html")));
}

TEST(MainWindowLifecycle, ExitClosesTheWindowAndGlobalsGoInConstructionOrder)
{
    QStringList trace;
    auto globals = std::make_unique<Globals>([&trace](const QString& line) { trace << line; });
    {
        MainWindow window(*globals);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Run the real message loop: 退出 must end it.
        bool endedByWindow = false;
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &window, [&] { endedByWindow = true; });
        QTimer::singleShot(0, &window, [&] { window.findChild<QAction*>(QStringLiteral("退出"))->trigger(); });
        QTimer::singleShot(20000, qApp, &QCoreApplication::quit); // a safety net, not a timing check
        QApplication::exec();
        EXPECT_TRUE(endedByWindow);
        EXPECT_FALSE(window.isVisible());
    }
    globals.reset();

    QStringList built, destroyed;
    for (const QString& line : trace)
        (line.startsWith(QLatin1Char('+')) ? built : destroyed) << line.mid(1);
    ASSERT_FALSE(built.isEmpty());
    EXPECT_EQ(built.first(), QStringLiteral("TextCodec"));
    EXPECT_EQ(built.last(), QStringLiteral("JsonDocument"));
    // One object per role: no wrapper is made twice for the same control.
    EXPECT_EQ(QSet<QString>(built.begin(), built.end()).size(), built.size());
    EXPECT_EQ(destroyed, built); // the same order, not the reverse
    EXPECT_EQ(trace.indexOf(QStringLiteral("-TextCodec")), built.size()); // nothing destroyed early
}

TEST(MainWindowStartup, APageSelectedBeforeTheWindowIsDrawnIsReadyAtOnce)
{
    // The hidden pages are normally built right after the first paint; a window never shown
    // has had none.
    Globals globals;
    MainWindow window(globals);
    window.outerTabs()->setCurrentIndex(4);
    auto edit = window.findChild<QPlainTextEdit*>(QStringLiteral("JsonEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(ui::editText(edit), jsonSampleDocument());
    EXPECT_EQ(window.findChild<QTabBar*>(QStringLiteral("TabControl"))->count(), 3);
    EXPECT_NE(window.findChild<QFileDialog*>(QStringLiteral("通用对话框1")), nullptr);
}

} // namespace

#include "main_window_page_test.moc"
