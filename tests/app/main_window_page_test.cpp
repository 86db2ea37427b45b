#include "app/about_box.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/window_layout_p.h"
#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"
#include "gui/convert/convert_page.h"
#include "gui/json/json_page.h"
#include "gui/post/post_page.h"
#include "gui/script/script_page.h"
#include "gui/tcp/tcp_page.h"
#include "json/json_sample.h"

#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace {

using layout::Kind;

// Whether the widget is the kind of control the layout names: what a user can do with it
// (type into it, pick from it, tick it, click it) depends on that.
bool isOfKind(const QWidget* w, Kind kind)
{
    auto combo = qobject_cast<const QComboBox*>(w);
    auto edit = qobject_cast<const QPlainTextEdit*>(w);
    switch (kind) {
    case Kind::Label:
    case Kind::Picture:
        return qobject_cast<const QLabel*>(w);
    case Kind::Combo:
        return combo && !combo->isEditable();
    case Kind::EditableCombo:
        return combo && combo->isEditable();
    case Kind::LineEdit:
        return qobject_cast<const QLineEdit*>(w);
    case Kind::TextEdit:
        return edit && edit->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    case Kind::MultiLineEdit:
        return edit;
    case Kind::ListView:
        return qobject_cast<const QTreeWidget*>(w);
    case Kind::TreeView:
        return qobject_cast<const QTreeView*>(w);
    case Kind::CheckBox:
        return qobject_cast<const QCheckBox*>(w);
    case Kind::Radio:
        return qobject_cast<const QRadioButton*>(w);
    case Kind::SpinBox:
        return qobject_cast<const QSpinBox*>(w);
    case Kind::Button:
        return qobject_cast<const QPushButton*>(w);
    case Kind::GroupBox:
        return qobject_cast<const QGroupBox*>(w);
    case Kind::TabControl:
        return qobject_cast<const QTabWidget*>(w);
    case Kind::CodeTabs:
        return qobject_cast<const QTabBar*>(w);
    case Kind::CodeEditor:
        return qobject_cast<const QsciScintilla*>(w);
    case Kind::HtmlView:
        return qobject_cast<const QTextBrowser*>(w);
    case Kind::FileDialog:
        return qobject_cast<const QFileDialog*>(w);
    }
    return false;
}

QStringList tableItems(const layout::Control& c)
{
    return c.items ? QString::fromUtf8(c.items).split(QLatin1Char('|')) : QStringList();
}

// The texts a control offers: a combo box's items, a list's columns, a tab control's pages, a
// spin box's range.
QStringList offeredItems(QWidget* w)
{
    QStringList items;
    if (auto combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    } else if (auto list = qobject_cast<QTreeWidget*>(w)) {
        for (int i = 0; i < list->headerItem()->columnCount(); ++i)
            items << list->headerItem()->text(i);
    } else if (auto spin = qobject_cast<QSpinBox*>(w)) {
        items << QString::number(spin->minimum()) << QString::number(spin->maximum());
    } else if (auto tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            items << tabs->tabText(i);
    }
    return items;
}

// Controls that sit in the window as the user sees it, in the layout's order: every one that
// is neither a window of its own, nor hidden (or inside a hidden one), nor empty until a page
// fills it.
QList<layout::Control> placedControls()
{
    QList<layout::Control> placed;
    QStringList hidden;
    for (const layout::Control& c : layout::controls()) {
        if (c.hidden || hidden.contains(QString::fromUtf8(c.container)))
            hidden << QString::fromUtf8(c.name);
        else if (c.kind != Kind::FileDialog && c.width > 0 && c.height > 0)
            placed << c;
    }
    return placed;
}

class MainWindowTest : public testsupport::WindowTest {
protected:
    // Selects, in every tab control that holds the control, the page it is on, and lets the
    // newly shown pages lay themselves out.
    void showPageOf(QWidget* w)
    {
        for (QWidget* page = w; page; page = page->parentWidget()) {
            QWidget* stack = page->parentWidget();
            if (auto tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr))
                tabs->setCurrentWidget(page);
        }
        QCoreApplication::sendPostedEvents();
    }

    void resizeWindow(int width, int height)
    {
        window->resize(width, height);
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->size() == QSize(width, height); }));
        QCoreApplication::sendPostedEvents();
    }

    // The place of each placed control in its container, with the container's size, each
    // measured with the control's page shown.
    struct Place {
        QRect rect;
        QSize container;
    };
    QHash<QString, Place> places()
    {
        QHash<QString, Place> all;
        for (const layout::Control& c : placedControls()) {
            QWidget* w = control(c.name);
            if (!w)
                continue;
            showPageOf(w);
            all.insert(QString::fromUtf8(c.name), {w->geometry(), w->parentWidget()->size()});
        }
        return all;
    }

    // The user can see the control and reach it: shown and enabled, wholly inside its container
    // and the window's client area, and the first to take a click at its middle (for the code
    // pages' tab bar, at its first tab).
    void expectUsable(const char* name)
    {
        QWidget* w = control(name);
        if (!w)
            return;
        showPageOf(w);
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_TRUE(w->isEnabled()) << name;
        EXPECT_FALSE(w->size().isEmpty()) << name;
        // Nothing of it is cut off or covered.
        EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << name;
        QWidget* client = window->centralWidget();
        EXPECT_TRUE(client->rect().contains(QRect(w->mapTo(client, QPoint(0, 0)), w->size()))) << name;
        // Where a click meant for it lands: the first tab of the code pages' tab bar, the text
        // of a label (which may stretch under the control it names), or the middle.
        QPoint target = w->rect().center();
        if (auto bar = qobject_cast<QTabBar*>(w))
            target = bar->tabRect(0).center();
        else if (auto label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            target = QPoint(std::min(label->fontMetrics().horizontalAdvance(label->text()), w->width()) / 2,
                            w->height() / 2);
        QWidget* hit = window->childAt(w->mapTo(window.get(), target));
        EXPECT_TRUE(hit == w || w->isAncestorOf(hit))
            << name << " is covered by " << (hit ? hit->objectName().toStdString() : std::string("nothing"));
    }
};

TEST_F(MainWindowTest, OpensAtStartSizeOnThePostPage)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("岚舟专用调试工具---1.6"));
    EXPECT_EQ(window->size(), QSize(900, 700));
    EXPECT_EQ(offeredItems(window->outerTabs()),
              (QStringList {"POST调试", "TCP调试", "JS调试", "常用转换", "Json解析"}));
    EXPECT_EQ(window->outerTabs()->currentIndex(), 0);
    EXPECT_TRUE(control("PostUrlCombox")->isVisible());
    EXPECT_FALSE(window->editMenu()->menuAction()->isVisible());
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("DebugEdit")),
              QStringLiteral("----> 欢迎使用QMX论坛JS调试工具\r\n----> 有问题反馈进QQ群：10000\r\n"));
    EXPECT_EQ(window->statusText()->text(), QStringLiteral(" "));
}

TEST_F(MainWindowTest, EveryControlOfTheLayoutIsThereWithItsKindAndContent)
{
    // Filled by their pages at start: the welcome lines, the sample document, the first find mode.
    const QStringList filledByTheirPages = {"DebugEdit", "JsonEdit", "组合框2"};
    for (const layout::Control& c : layout::controls()) {
        SCOPED_TRACE(c.name);
        const QList<QWidget*> named = window->findChildren<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_EQ(named.size(), 1) << "one control answers to each name";
        QWidget* w = named.first();
        EXPECT_TRUE(isOfKind(w, c.kind)) << w->metaObject()->className();
        if (!filledByTheirPages.contains(QString::fromUtf8(c.name)) && c.kind != Kind::TabControl
            && c.kind != Kind::CodeTabs) {
            EXPECT_EQ(ui::controlText(w), QString::fromUtf8(c.text));
        }
        if (c.kind == Kind::CheckBox || c.kind == Kind::Radio) {
            EXPECT_EQ(static_cast<QAbstractButton*>(w)->isChecked(), c.checked);
        }
        if (c.kind == Kind::CodeTabs) { // the page's own first page; the script page adds more
            EXPECT_EQ(static_cast<QTabBar*>(w)->tabText(0), tableItems(c).value(0));
        } else {
            EXPECT_EQ(offeredItems(w), tableItems(c));
        }
        if (c.kind == Kind::FileDialog) {
            EXPECT_FALSE(w->isVisible()); // a window of its own, opened when asked for
        } else {
            EXPECT_EQ(w->isHidden(), c.hidden);
        }
    }
}

TEST_F(MainWindowTest, EveryPageIsBuiltWithEveryControlItNamesBound)
{
    // The pages behind the first are built right after the first paint, which SetUp waited for.
    EXPECT_NE(window->findChild<PostPage*>(), nullptr);
    EXPECT_NE(window->findChild<TcpPage*>(), nullptr);
    EXPECT_NE(window->findChild<ScriptPage*>(), nullptr);
    EXPECT_NE(window->findChild<ConvertPage*>(), nullptr);
    EXPECT_NE(window->findChild<JsonPage*>(), nullptr);
    EXPECT_EQ(ui::unboundControls(), QStringList());
    // What the pages give their controls themselves: tips, the log's font.
    EXPECT_EQ(control("PostUrlCombox")->toolTip(), QStringLiteral("要Post或Get的地址，必须带HTTP://"));
    EXPECT_EQ(control("FuncCombox")->toolTip(), QStringLiteral("当前Js代码里面的方法集合"));
    EXPECT_EQ(control("DebugEdit")->font().pixelSize(), 14);
}

TEST_F(MainWindowTest, EveryControlCanBeSeenAndReachedAtStartAndWhenEnlarged)
{
    for (const QSize size : {QSize(900, 700), QSize(1100, 850)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        for (const layout::Control& c : placedControls())
            expectUsable(c.name);
        // The find bar, hidden until Edit > 查找, shows on its page with every control usable.
        showPageOf(control("分组框1"));
        window->editMenu()->findChild<QAction*>(QStringLiteral("查找"))->trigger();
        for (const layout::Control& c : layout::controls()) {
            if (QString::fromUtf8(c.name) == QLatin1String("分组框1")
                || QString::fromUtf8(c.container) == QLatin1String("分组框1"))
                expectUsable(c.name);
        }
        EXPECT_FALSE(control("代码编辑框1")->isVisible()); // the code pages' hidden template
        control<QPushButton>("CloseBtn1")->click();
    }
}

// Anchored controls keep their distances to the edges their flags name: a control anchored
// left and right stretches with its container, one anchored right only moves with the right
// edge, one not anchored at the top follows the bottom edge; controls without anchors stay.
TEST_F(MainWindowTest, EnlargingTheWindowMovesAndStretchesTheAnchoredControls)
{
    const QHash<QString, Place> before = places();
    resizeWindow(1100, 850);
    const QHash<QString, Place> after = places();
    for (const layout::Control& c : placedControls()) {
        SCOPED_TRACE(c.name);
        const Place was = before.value(QString::fromUtf8(c.name));
        const Place now = after.value(QString::fromUtf8(c.name));
        const int grewWide = now.container.width() - was.container.width();
        const int grewHigh = now.container.height() - was.container.height();
        const bool left = c.anchors.testFlag(Anchors::Left);
        const bool top = c.anchors.testFlag(Anchors::Top);
        const bool right = c.anchors.testFlag(Anchors::Right);
        const bool bottom = c.anchors.testFlag(Anchors::Bottom);
        const bool followsBottom = c.anchors && !top;
        EXPECT_EQ(now.rect.x() - was.rect.x(), right && !left ? grewWide : 0);
        EXPECT_EQ(now.rect.width() - was.rect.width(), right && left ? grewWide : 0);
        EXPECT_EQ(now.rect.y() - was.rect.y(), followsBottom ? grewHigh : 0);
        EXPECT_EQ(now.rect.height() - was.rect.height(), top && bottom ? grewHigh : 0);
    }
    // What the user sees of it: the POST page's answer views and the script page's code grow,
    // the send button keeps to the right edge, the script page's bottom row stays one row.
    EXPECT_EQ(after["选择夹2"].rect.size() - before["选择夹2"].rect.size(), QSize(200, 150));
    EXPECT_EQ(after["TabControl"].rect.size() - before["TabControl"].rect.size(), QSize(200, 150));
    EXPECT_EQ(after["PostSendBtn"].rect.topLeft() - before["PostSendBtn"].rect.topLeft(), QPoint(200, 0));
    for (const char* name :
         {"LoadCodeBtn", "标签3", "FuncCombox", "JsFunctionEdit", "RunCodeBtn", "UnescapeCheck", "FormatCodeBtn"})
        EXPECT_EQ(after[name].rect.y() - before[name].rect.y(), 150) << name;
}

// A page laid out for the first time after the window changed size looks as it does when it
// was shown before.
// What a control covers of its container: a label its text (it may stretch under the control
// it names), a tab control its tabs and its pane (controls may sit beside the tabs), the code
// pages' tab bar its tabs (the editors lie on its body), any other control all of it.
QRect coveredRect(QWidget* w)
{
    const QRect g = w->geometry();
    if (auto label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
        return QRect(g.topLeft(),
                     QSize(std::min(label->fontMetrics().horizontalAdvance(label->text()), g.width()), g.height()));
    if (auto bar = qobject_cast<QTabBar*>(w)) {
        QRect tabs;
        for (int i = 0; i < bar->count(); ++i)
            tabs |= bar->tabRect(i);
        return tabs.translated(g.topLeft());
    }
    return g;
}

QList<QRect> coveredRects(QWidget* w)
{
    if (auto tabs = qobject_cast<QTabWidget*>(w)) {
        const QRect bar = tabs->tabBar()->geometry().translated(w->pos());
        return {bar, QRect(QPoint(w->x(), bar.bottom() + 1), QPoint(w->geometry().right(), w->geometry().bottom()))};
    }
    return {coveredRect(w)};
}

TEST_F(MainWindowTest, AtItsMinimumSizeNoControlCoversAnotherOrIsCut)
{
    const QSize minimum = window->minimumSize();
    ASSERT_GT(minimum.width(), 200);
    window->resize(200, 150);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->size() == minimum; }))
        << window->width() << "x" << window->height();
    QCoreApplication::sendPostedEvents();

    // Every placed control on its page, and the code page shown there.
    QList<QWidget*> controls;
    for (const layout::Control& c : placedControls())
        controls << control(c.name);
    QsciScintilla* editor = window->findChild<ScriptPage*>()->CurrentCodeEditor();
    ASSERT_NE(editor, nullptr);
    controls << editor;
    QHash<QWidget*, QList<QRect>> covered;
    for (QWidget* w : std::as_const(controls)) {
        showPageOf(w);
        QWidget* parent = w->parentWidget();
        EXPECT_TRUE(parent->rect().contains(w->geometry()))
            << w->objectName().toStdString() << " is cut: " << w->x() << "," << w->y() << " " << w->width() << "x"
            << w->height() << " in " << parent->width() << "x" << parent->height();
        covered.insert(w, coveredRects(w));
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->parentWidget() != b->parentWidget())
                continue;
            for (const QRect& ra : covered[a]) {
                for (const QRect& rb : covered[b])
                    EXPECT_FALSE(ra.intersects(rb))
                        << a->objectName().toStdString() << " and " << b->objectName().toStdString();
            }
        }
    }
}

TEST_F(MainWindowTest, APageFirstShownAfterAResizeTakesThePlacesForTheNewSize)
{
    resizeWindow(1100, 850);
    const QHash<QString, Place> firstShown = places();
    resizeWindow(900, 700);
    places();
    resizeWindow(1100, 850);
    const QHash<QString, Place> shownBefore = places();
    for (const layout::Control& c : placedControls()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstShown.value(QString::fromUtf8(c.name)).rect, shownBefore.value(QString::fromUtf8(c.name)).rect);
    }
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
              QStringLiteral("查找=Ctrl+F 复制=Ctrl+G 清空=Ctrl+Q - 下一个=F3 上一个=Ctrl+F3 - 生成易代码=Ctrl+M - "
                             "打开文件=Ctrl+O 保存=Ctrl+S 另存为=Ctrl+Shift+S 重新打开关闭的页面="));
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
    EXPECT_EQ(about->width(), 346);
    // Every line shows whole, the web address too, and the button lies below them.
    auto label = about->findChild<QLabel*>(QStringLiteral("标签1"));
    auto ok = about->findChild<QPushButton*>(QStringLiteral("按钮1"));
    EXPECT_GE(label->width(), label->sizeHint().width());
    EXPECT_GE(label->height(), label->sizeHint().height());
    EXPECT_TRUE(about->rect().contains(label->geometry()));
    EXPECT_TRUE(about->rect().contains(ok->geometry()));
    EXPECT_FALSE(label->geometry().intersects(ok->geometry()));
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[2], QStringLiteral("旨在为广大易友提供方便的POST调试工具"));
    EXPECT_TRUE(lines[5].startsWith(QString(10, QLatin1Char(' '))));
    EXPECT_TRUE(lines[6].startsWith(QString(28, QLatin1Char(' ')) + QLatin1String("https://")));

    about->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    EXPECT_TRUE(testsupport::waitUntil([&] { return about.isNull(); })); // closed and gone
    EXPECT_TRUE(window->isVisible());
}

class UrlCatcher : public QObject {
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

TEST_F(MainWindowTest, CheckForUpdatesWithoutABrowserGivesTheAddressToCopy)
{
    // The offscreen platform opens no browser.
    testsupport::ModalWatcher boxes;
    window->findChild<QAction*>(QStringLiteral("检查更新"))->trigger();
    ASSERT_EQ(boxes.titles, QStringList {QStringLiteral("检查更新")});
    EXPECT_TRUE(boxes.texts[0].contains(QLatin1String(MainWindow::kUpdateUrl))) << boxes.texts[0].toStdString();
}

TEST(MainWindowTranslations, QtsOwnDialogsSpeakChineseWhateverTheLocale)
{
    for (const QLocale& user : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::C),
                                QLocale(QLocale::Chinese, QLocale::China)}) {
        SCOPED_TRACE(user.name().toStdString());
        std::unique_ptr<QTranslator> translator(MainWindow::installQtTranslations(user));
        ASSERT_NE(translator, nullptr) << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("文件名称(&N)："));
    }
    std::unique_ptr<QTranslator> traditional(
        MainWindow::installQtTranslations(QLocale(QLocale::Chinese, QLocale::Taiwan)));
    ASSERT_NE(traditional, nullptr);
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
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
        // A safety net, not a timing check; it goes with this scope, so it cannot end a later loop.
        QTimer safetyNet;
        safetyNet.setSingleShot(true);
        QObject::connect(&safetyNet, &QTimer::timeout, qApp, &QCoreApplication::quit);
        safetyNet.start(60000);
        QApplication::exec();
        EXPECT_TRUE(endedByWindow);
        EXPECT_FALSE(window.isVisible());
    }
    globals.reset();

    QStringList built, destroyed;
    for (const QString& line : trace)
        (line.startsWith(QLatin1Char('+')) ? built : destroyed) << line.mid(1);
    // The shared objects come in the order the pages depend on them, the JSON document last.
    const QStringList order = {"TextCodec", "ScriptHost", "TcpSession", "HttpSession", "JsonDocument"};
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_LT(built.indexOf(order[i - 1]), built.indexOf(order[i])) << order[i].toStdString();
    EXPECT_GE(built.indexOf(order.first()), 0);
    EXPECT_EQ(built.last(), order.last());
    // One object per role: no wrapper is made twice for the same control.
    EXPECT_EQ(QSet<QString>(built.begin(), built.end()).size(), built.size());
    // They go in the same order, not the reverse, and none before the last is built.
    EXPECT_EQ(destroyed, built);
    EXPECT_EQ(trace.indexOf(QLatin1Char('-') + built.first()), built.size());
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
