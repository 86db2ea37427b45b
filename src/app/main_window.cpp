#include "app/main_window.h"

#include "app/about_box.h"
#include "app/anchors_p.h"
#include "app/globals.h"
#include "app/window_layout_p.h"
#include "gui/common/page_state.h"
#include "gui/common/status_line.h"
#include "gui/convert/convert_page.h"
#include "gui/json/json_page.h"
#include "gui/post/post_page.h"
#include "gui/script/script_page.h"
#include "gui/tcp/tcp_page.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTranslator>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

namespace {

// A tab control whose pages' controls are placed relative to the tab control's own
// window (tab strip included), as the design gives them.
class DesignTabWidget : public QTabWidget {
public:
    using QTabWidget::QTabWidget;

    // Where the pages sit inside the tab control, for its present size and tabs.
    QRect pageRect() const
    {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    }
};

// Where the designed pages of a tab control begin, below the top of the tab control's window;
// the controls on a page keep their designed distance to that line.
constexpr int kDesignPageTop = 22;
// The least gap between a control and the bottom of its tab page.
constexpr int kPageBottomMargin = 2;

QStringList splitItems(const char* items)
{
    return items ? QString::fromUtf8(items).split(QLatin1Char('|')) : QStringList();
}

QPlainTextEdit* makeTextEdit(QWidget* parent, Qt::ScrollBarPolicy verticalBar)
{
    auto edit = new QPlainTextEdit(parent);
    edit->setVerticalScrollBarPolicy(verticalBar);
    return edit;
}

QComboBox* makeCombo(QWidget* parent, bool editable, const layout::Control& c)
{
    auto combo = new QComboBox(parent);
    combo->setEditable(editable);
    combo->addItems(splitItems(c.items));
    // A list's text names the item it starts on; none when it has no text.
    combo->setCurrentIndex(editable ? -1 : combo->findText(QString::fromUtf8(c.text)));
    if (editable)
        combo->setEditText(QString::fromUtf8(c.text));
    return combo;
}

QTreeWidget* makeList(QWidget* parent, const layout::Control& c)
{
    auto list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels(splitItems(c.items));
    return list;
}

QWidget* makeControl(QWidget* parent, const layout::Control& c)
{
    using layout::Kind;
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
    case Kind::Label:
        return new QLabel(text, parent);
    case Kind::Combo:
        return makeCombo(parent, false, c);
    case Kind::EditableCombo:
        return makeCombo(parent, true, c);
    case Kind::LineEdit:
        return new QLineEdit(text, parent);
    case Kind::SpinBox: {
        auto spin = new QSpinBox(parent);
        const QStringList range = splitItems(c.items);
        spin->setRange(range.value(0).toInt(), range.value(1).toInt());
        spin->setValue(text.toInt());
        return spin;
    }
    case Kind::TextEdit:
        return makeTextEdit(parent, Qt::ScrollBarAlwaysOn);
    case Kind::MultiLineEdit:
        return makeTextEdit(parent, Qt::ScrollBarAsNeeded);
    case Kind::ListView:
        return makeList(parent, c);
    case Kind::TreeView: {
        // A view over the JSON page's item model, which lists children as nodes open.
        auto tree = new QTreeView(parent);
        tree->setHeaderHidden(true);
        return tree;
    }
    case Kind::CheckBox: {
        auto box = new QCheckBox(text, parent);
        box->setChecked(c.checked);
        return box;
    }
    case Kind::Radio: {
        auto radio = new QRadioButton(text, parent);
        radio->setChecked(c.checked);
        return radio;
    }
    case Kind::Button:
        return new QPushButton(text, parent);
    case Kind::GroupBox:
        return new QGroupBox(text, parent);
    case Kind::TabControl: {
        auto tabs = new DesignTabWidget(parent);
        for (const QString& caption : splitItems(c.items))
            tabs->addTab(new QWidget, caption);
        return tabs;
    }
    case Kind::CodeTabs: {
        auto bar = new QTabBar(parent);
        bar->setExpanding(false);
        bar->setDrawBase(false);
        for (const QString& caption : splitItems(c.items))
            bar->addTab(caption);
        return bar;
    }
    case Kind::CodeEditor:
        return new QsciScintilla(parent);
    case Kind::Picture: {
        auto picture = new QLabel(parent);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    }
    case Kind::HtmlView: {
        auto view = new QTextBrowser(parent);
        view->setOpenLinks(false);
        return view;
    }
    case Kind::FileDialog:
        return new QFileDialog(parent);
    }
    return nullptr;
}

} // namespace

void MainWindow::applyApplicationLook()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFont font(QStringList {QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    QApplication::setFont(font);
}

MainWindow::MainWindow(Globals& globals, QWidget* parent)
    : QMainWindow(parent)
    , m_globals(globals)
{
    setWindowTitle(QString::fromUtf8(kTitle));
    buildMenus();
    buildControls();
    registerAnchors();
    // The page the window opens on, with what it adds to the status bar.
    createPostPage();
    // Below the designed size right-anchored controls would slide over the ones on their left.
    setMinimumSize(layout::kDesignWidth, layout::kDesignHeight);
    resize(layout::kStartWidth, layout::kStartHeight);
    centreOnScreen();
    keepWindowState();
}

// Size, place and page as the window was last left; a place off every screen now (another
// monitor then) is not taken back.
void MainWindow::keepWindowState()
{
    auto state = new ui::PageState(this, QStringLiteral("window"));
    state->keepValue(
        QStringLiteral("geometry"), [this] { return QVariant(saveGeometry()); },
        [this](const QVariant& v) { restoreGeometry(v.toByteArray()); });
    state->keep(m_outerTabs);
    state->restore();
}

void MainWindow::showHistory()
{
    m_outerTabs->setCurrentIndex(0);
    m_postPage->showHistory();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    QAction* quit = file->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("退出"));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    // The sends of "POST调试", from any page.
    auto history = new QAction(QStringLiteral("历史记录"), file);
    file->insertAction(quit, history);
    file->insertSeparator(quit);
    history->setObjectName(QStringLiteral("历史记录"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, &MainWindow::showHistory);

    // The Edit menu's items act on the script page; createHiddenPages connects them.
    m_editMenu = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    m_editMenu->setObjectName(QStringLiteral("编辑"));
    const struct {
        const char* text;
        QKeySequence key;
        void (ScriptPage::*handler)();
    } editItems[] = {
        {"查找", QKeySequence(Qt::CTRL | Qt::Key_F), &ScriptPage::ShowFindBar},
        {"复制", QKeySequence(Qt::CTRL | Qt::Key_G), &ScriptPage::CopyScriptAsConstant},
        {"清空", QKeySequence(Qt::CTRL | Qt::Key_Q), &ScriptPage::ClearCodePage},
        {nullptr, {}, nullptr},
        {"下一个", QKeySequence(Qt::Key_F3), &ScriptPage::FindNext},
        {"上一个", QKeySequence(Qt::CTRL | Qt::Key_F3), &ScriptPage::FindPrevious},
        {nullptr, {}, nullptr},
        {"生成易代码", QKeySequence(Qt::CTRL | Qt::Key_M), &ScriptPage::GenerateScriptSnippet},
        {nullptr, {}, nullptr},
        {"打开文件", QKeySequence(Qt::CTRL | Qt::Key_O), &ScriptPage::OpenCodeFile},
        {"保存", QKeySequence(Qt::CTRL | Qt::Key_S), &ScriptPage::SaveCodePage},
        {"另存为", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &ScriptPage::SaveCodePageAs},
    };
    for (const auto& item : editItems) {
        if (!item.text) {
            m_editMenu->addSeparator();
            continue;
        }
        QAction* action = m_editMenu->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::fromUtf8(item.text));
        action->setShortcut(item.key);
        m_editActions.append({action, item.handler});
    }
    // Closed code pages, listed when the menu opens; createHiddenPages connects it.
    m_reopenMenu = m_editMenu->addMenu(QStringLiteral("重新打开关闭的页面"));
    m_reopenMenu->setObjectName(QStringLiteral("重新打开关闭的页面"));
    showEditMenuFor(0);

    QMenu* about = menuBar()->addMenu(QStringLiteral("关于(&A)"));
    QAction* update = about->addAction(QStringLiteral("检查更新"));
    update->setObjectName(QStringLiteral("检查更新"));
    update->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(update, &QAction::triggered, this, &MainWindow::openUpdatePage);
    QAction* info = about->addAction(QStringLiteral("说明"));
    info->setObjectName(QStringLiteral("说明"));
    connect(info, &QAction::triggered, this, &MainWindow::showAbout);

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("状态条1"));
    bar->setSizeGripEnabled(false);
    m_statusText = new QLabel(QStringLiteral(" "), bar);
    m_statusText->setObjectName(QStringLiteral("状态条1_text"));
    // The bar keeps one height whatever the pages show in it later (a progress bar): that of a
    // button there.
    m_statusText->setMinimumHeight(QPushButton(QStringLiteral("取消")).minimumSizeHint().height());
    bar->addWidget(m_statusText, 1);
    m_statusLine = new StatusLine(m_statusText, this);
}

void MainWindow::buildControls()
{
    auto central = new QWidget(this);
    central->setObjectName(QStringLiteral("client"));
    setCentralWidget(central);
    // Distances are measured at the designed size; lay the window out at that size first.
    resize(layout::kDesignWidth, layout::kDesignHeight);
    layout()->activate();

    QHash<QString, QWidget*> containers; // container name → widget holding its controls
    QHash<QString, QPoint> origins; // container name → where its window's origin is in that widget
    QSet<QWidget*> tabPages; // the containers that are pages of a tab control
    containers.insert(QString(), central);
    origins.insert(QString(), QPoint(0, 0));

    for (const layout::Control& c : layout::controls()) {
        const QString container = QString::fromUtf8(c.container);
        QWidget* parent = containers.value(container);
        Q_ASSERT(parent);
        if (c.kind == layout::Kind::FileDialog) {
            // A window of its own, shown only when asked for, and the costliest control to
            // build (its icons, views and saved state): made once the window has been drawn.
            m_laterControls.append({&c, parent});
            continue;
        }
        QWidget* control = makeControl(parent, c);
        control->setObjectName(QString::fromUtf8(c.name));
        QRect place(QPoint(c.x, c.y) - origins.value(container), QSize(c.width, c.height));
        // Our tab strips are taller than the designed ones: a page keeps its controls' distances
        // to its top and is that much shorter, so a control reaching to its bottom ends inside it.
        if (tabPages.contains(parent))
            place.setBottom(std::min(place.bottom(), parent->height() - 1 - kPageBottomMargin));
        control->setGeometry(place);
        if (c.hidden)
            control->hide();

        const QString name = QString::fromUtf8(c.name);
        if (auto tabs = dynamic_cast<DesignTabWidget*>(control)) {
            const QRect pages = tabs->pageRect();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->widget(i)->setGeometry(QRect(QPoint(0, 0), pages.size()));
                containers.insert(name + QLatin1Char('/') + QString::number(i), tabs->widget(i));
                origins.insert(name + QLatin1Char('/') + QString::number(i), QPoint(pages.left(), kDesignPageTop));
                tabPages.insert(tabs->widget(i));
            }
        } else if (qobject_cast<QGroupBox*>(control)) {
            containers.insert(name, control);
            origins.insert(name, QPoint(0, 0));
        }
    }
    m_outerTabs = findChild<QTabWidget*>(QStringLiteral("选择夹1"));
    connect(m_outerTabs, &QTabWidget::currentChanged, this, &MainWindow::finishStartup);
    connect(m_outerTabs, &QTabWidget::currentChanged, this, &MainWindow::showEditMenuFor);
    // Each page has its own status text: turning to a page shows its text, not the last one's.
    connect(m_outerTabs, &QTabWidget::currentChanged, this,
            [this](int page) { m_statusLine->showPage(m_outerTabs->widget(page)); });
    m_statusLine->showPage(m_outerTabs->currentWidget());
}

void MainWindow::showEditMenuFor(int page)
{
    // The menu and its shortcuts belong to "JS调试": from any other page Ctrl+Q would empty a
    // code page the user cannot see.
    const bool scriptPage = page == kScriptPage;
    m_editMenu->menuAction()->setVisible(scriptPage);
    for (QAction* action : m_editMenu->actions())
        action->setEnabled(scriptPage);
}

void MainWindow::registerAnchors()
{
    for (const layout::Control& c : layout::controls()) {
        if (!c.anchors)
            continue;
        QWidget* control = findChild<QWidget*>(QString::fromUtf8(c.name));
        m_globals.anchors->anchor(control, c.anchors);
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The platform window exists from the first show on; its first exposure draws the window.
    if (!m_started && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        // The window draws (and hands the picture to the display) first, then the rest is
        // built before this event returns, so no input can come in between.
        watched->event(event);
        finishStartup();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// What the first paint does not need: the save dialog and the objects of the pages behind
// the first (the socket engine's pools, the code editors with the sample script, the sample
// document). Runs once.
void MainWindow::finishStartup()
{
    if (m_started)
        return;
    m_started = true;
    if (QWindow* window = windowHandle())
        window->removeEventFilter(this);
    for (const LaterControl& later : std::as_const(m_laterControls))
        makeControl(later.parent, *later.control)->setObjectName(QString::fromUtf8(later.control->name));
    m_laterControls.clear();
    m_postPage->bindSaveDialog();
    createHiddenPages();
}

// Each page object binds its controls by name inside its page and connects their events.
void MainWindow::createPostPage()
{
    Globals& g = m_globals;
    m_postPage = new PostPage(m_outerTabs->widget(0), *m_statusLine, *g.httpSession, *g.textCodec);
}

void MainWindow::createHiddenPages()
{
    Globals& g = m_globals;
    new TcpPage(m_outerTabs->widget(1), *g.tcpSession);
    auto script
        = new ScriptPage(m_outerTabs->widget(kScriptPage), *m_statusLine, *g.scriptHost, *g.codeEditorList,
                         *g.textCodec, [&g](QWidget* control) { g.anchors->anchor(control, Anchors::kAllEdges); });
    for (const EditAction& item : std::as_const(m_editActions))
        connect(item.action, &QAction::triggered, script, item.handler);
    connect(m_reopenMenu, &QMenu::aboutToShow, script, [this, script] { script->FillReopenMenu(m_reopenMenu); });
    new ConvertPage(m_outerTabs->widget(3), *m_statusLine, *g.textCodec, *g.byteHexHelper, *g.digestHelper);
    new JsonPage(m_outerTabs->widget(4), *m_statusLine, *g.jsonDocument);
}

void MainWindow::centreOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void MainWindow::showAbout()
{
    if (!m_aboutBox)
        m_aboutBox = new AboutBox(this);
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}

void MainWindow::openUpdatePage()
{
    if (QDesktopServices::openUrl(QUrl(QString::fromLatin1(kUpdateUrl))))
        return;
    // No browser took the page: the address is given to copy by hand.
    QMessageBox box(QMessageBox::Information, QStringLiteral("检查更新"),
                    QStringLiteral("无法打开浏览器，请把下面的地址复制到浏览器中打开：\n") + QLatin1String(kUpdateUrl),
                    QMessageBox::Ok, this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

QTranslator* MainWindow::installQtTranslations(const QLocale& userLocale)
{
    // The window speaks Chinese: Qt's own dialogs (the file dialog, the buttons of message
    // boxes) follow the user's Chinese variant, and simplified Chinese for any other locale.
    const QLocale locale
        = userLocale.language() == QLocale::Chinese ? userLocale : QLocale(QLocale::Chinese, QLocale::China);
    auto translator = new QTranslator(qApp);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
