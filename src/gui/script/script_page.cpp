#include "gui/script/script_page.h"

#include "convert/ansi.h"
#include "base/cancel_flag.h"
#include "http/http_session.h"
#include "script/beautify_script.h"
#include "gui/script/code_editor_list.h"
#include "gui/script/code_editor_p.h"
#include "gui/script/code_find_p.h"
#include "gui/script/code_pages_p.h"
#include "script/script_host.h"
#include "script/script_snippet.h"
#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QThread>
#include <QWidget>

#include <mutex>
#include <thread>

namespace {

const QString kStopCaption = QStringLiteral("停止");
constexpr int kStopRepeatMs = 50;

const char kWelcome[] = "----> 欢迎使用QMX论坛JS调试工具\r\n----> 有问题反馈进QQ群：10000\r\n";

constexpr char kAddressCombox[] = "AddressCombox";
constexpr char kIsUtf8[] = "IsUtf8";
constexpr char kReadJsBtn[] = "ReadJsBtn";
constexpr char kTabControl[] = "TabControl";
constexpr char kCloseBtn[] = "CloseBtn";
constexpr char kAddPageBtn[] = "AddPageBtn";
constexpr char kCodeEditor1[] = "代码编辑框1";
constexpr char kFindBar[] = "分组框1";
constexpr char kFindEdit[] = "FindEdit";
constexpr char kFindModeCombo[] = "组合框2";
constexpr char kFindUpRadio[] = "单选框2";
constexpr char kFindBtn[] = "FindBtn";
constexpr char kCloseBtn1[] = "CloseBtn1";
constexpr char kLoadCodeBtn[] = "LoadCodeBtn";
constexpr char kFuncCombox[] = "FuncCombox";
constexpr char kJsFunctionEdit[] = "JsFunctionEdit";
constexpr char kRunCodeBtn[] = "RunCodeBtn";
constexpr char kFormatCodeBtn[] = "FormatCodeBtn";
constexpr char kDebugEdit[] = "DebugEdit";

ScriptControls bindControls(QWidget* page)
{
    ui::ControlBinder binder(page);
    return ScriptControls{
        .address = binder.bind<QComboBox>(kAddressCombox),
        .isUtf8 = binder.bind<QCheckBox>(kIsUtf8),
        .readButton = binder.bind<QPushButton>(kReadJsBtn),
        .codeTabs = binder.bind<QTabBar>(kTabControl),
        .closePageButton = binder.bind<QPushButton>(kCloseBtn),
        .addPageButton = binder.bind<QPushButton>(kAddPageBtn),
        .templateEditor = binder.bind<QsciScintilla>(kCodeEditor1),
        .findBar = binder.bind<QGroupBox>(kFindBar),
        .findEdit = binder.bind<QLineEdit>(kFindEdit),
        .findMode = binder.bind<QComboBox>(kFindModeCombo),
        .findUp = binder.bind<QRadioButton>(kFindUpRadio),
        .findButton = binder.bind<QPushButton>(kFindBtn),
        .closeFindButton = binder.bind<QPushButton>(kCloseBtn1),
        .loadButton = binder.bind<QPushButton>(kLoadCodeBtn),
        .functions = binder.bind<QComboBox>(kFuncCombox),
        .expression = binder.bind<QLineEdit>(kJsFunctionEdit),
        .runButton = binder.bind<QPushButton>(kRunCodeBtn),
        .formatButton = binder.bind<QPushButton>(kFormatCodeBtn),
        .log = binder.bind<QPlainTextEdit>(kDebugEdit),
    };
}

// What each control is for, shown when the pointer rests on it.
void addTips(const ScriptControls& c)
{
    const struct {
        QWidget* control;
        const char* tip;
    } tips[] = {
        {c.loadButton, "执行一边当前的Js代码，如果成功则会加载方法到列表框，失败会在下方输出错误信息\r\n\r\n"},
        {c.functions, "当前Js代码里面的方法集合"},
        {c.formatButton, "格式化当前Js代码，使其更美观\r\n\r\n"},
        {c.expression, "要执行的Js过程表达式，输入完后点执行代码按钮执行。表达式参数用{}括住，生成易语言代码的时候会自动转换为参数\r\n\r\n"},
        {c.runButton, "执行右边表达式编辑框的Js表达式，返回结果在下方显示\r\n\r\n"},
    };
    for (const auto& t : tips)
        t.control->setToolTip(QString::fromUtf8(t.tip));
}

} // namespace

// A fetch runs on a thread of its own that owns everything it uses, so the page can leave it
// behind at once when it is stopped or the window closes: page is cleared then, so a late
// result goes nowhere, and the send is cancelled, so the thread ends promptly too.
struct ScriptPage::FetchJob {
    std::mutex mutex;
    ScriptPage* page = nullptr;
    CancelFlag cancel;
};

struct ScriptPage::FetchOutcome {
    bool answered = false;
    QString failure;        // why no answer came
    QString text;           // the script, reformatted
    bool formatted = true;  // false: nested too deeply to reformat, shown as it came
};

ScriptPage::FetchOutcome ScriptPage::fetchScript(const QString& url, bool utf8, const TextCodec& codec,
                                                 const CancelFlag& cancel)
{
    FetchOutcome outcome;
    HttpSession session;
    session.open(url, false);
    if (!session.Send(QByteArray(), &cancel)) {
        outcome.failure = session.lastError();
        if (!session.lastErrorDetail().isEmpty())
            outcome.failure += QStringLiteral("（") + session.lastErrorDetail() + QStringLiteral("）");
        return outcome;
    }
    outcome.answered = true;
    const QByteArray body = session.GetResponseBody();
    const QString text = utf8 ? codec.ConvertCharset(body, QStringLiteral("UTF-8")) : AnsiText(body);
    outcome.text = BeautifyScript(text, &outcome.formatted);
    return outcome;
}

const QString& ScriptPage::sampleScript()
{
    static const QString kSample = QStringLiteral(
        "function MyObj(men1,men2,men3)\r\n{\r\nthis.men1=men1;//属性\r\n this.men2=men2;//属性\r\n"
        " this.men3=men3;//属性\r\n this.all=fuckall;//方法\r\n }\r\n function fuckall ()\r\n {\r\n"
        " return this.men1+String(this.men2)+this.men3;\r\n }\r\nfunction OX(what,time,temp)//返回自定义对象\r\n"
        "{\r\nvar sb=new MyObj(what,time,temp);\r\nreturn sb;\r\n}\r\nfunction OXOX(what,time,temp)//调用自定义对象\r\n"
        "{\r\nvar sb=new MyObj(what,time,temp);\r\nreturn sb.all();\r\n}//JS自定义对象掩演示\r\n"
        "//CTRL+F查找，CTRL+G复制，CTRL+M生成易语言代码，CTRL+Q清空，F3查找下一个\r\n//CTRL+F3查找上一个");
    return kSample;
}

ScriptPage::ScriptPage(QWidget* page, QLabel* statusText, ScriptHost& host, CodeEditorList& editors,
                       const TextCodec& codec, std::function<void(QWidget*)> anchor)
    : QObject(page)
    , m_page(page)
    , m_host(host)
    , m_console(host)
    , m_codec(codec)
    , m_status(statusText)
    , m_ui(bindControls(page))
    , m_pages(new CodePages(page, m_ui.codeTabs, m_ui.templateEditor, m_ui.findBar, editors, std::move(anchor)))
    , m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), page))
{
    addTips(m_ui);
    QFont hei(QStringList{QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC")});
    hei.setPixelSize(14);
    m_ui.log->setFont(hei);
    appendLog(QString::fromUtf8(kWelcome));

    // Each find mode carries the editor's search flags; there is no mode that ignores case
    // for plain text.
    const int flags[] = {kFindMatchCase, kFindWholeWord, kFindRegExp};
    for (int i = 0; i < m_ui.findMode->count() && i < 3; ++i)
        m_ui.findMode->setItemData(i, flags[i]);
    m_ui.findMode->setCurrentIndex(0);
    for (QPushButton* button : {m_ui.readButton, m_ui.loadButton, m_ui.runButton, m_ui.formatButton})
        m_buttons.append({button, button->text()});

    connect(m_ui.readButton, &QPushButton::clicked, this, &ScriptPage::ReadScriptFromUrl);
    connect(m_ui.loadButton, &QPushButton::clicked, this, &ScriptPage::LoadScript);
    connect(m_ui.runButton, &QPushButton::clicked, this, &ScriptPage::RunExpression);
    connect(m_ui.formatButton, &QPushButton::clicked, this, &ScriptPage::FormatScript);
    connect(m_ui.functions, &QComboBox::activated, this, &ScriptPage::FillCallTemplate);
    connect(m_ui.findButton, &QPushButton::clicked, this, [this] { FindStep(m_ui.findUp->isChecked()); });
    connect(m_ui.closeFindButton, &QPushButton::clicked, this, &ScriptPage::HideFindBar);
    connect(m_ui.addPageButton, &QPushButton::clicked, m_pages, &CodePages::AddCodePage);
    connect(m_ui.closePageButton, &QPushButton::clicked, m_pages, &CodePages::CloseCodePage);
    m_ui.findEdit->installEventFilter(this);
    connect(m_pages, &CodePages::editorMouseReleased, this, &ScriptPage::PickFindText);

    // Esc stops what runs, while this page is shown.
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &ScriptPage::Stop);
    m_stopRepeat.setInterval(kStopRepeatMs);
    connect(&m_stopRepeat, &QTimer::timeout, this, [this] { m_host.Stop(); });

    // Start-up: the form's one page gets its editor, two more pages are added, the sample
    // goes into page 1 with the caret after it, and page 1 is shown.
    m_pages->SyncCodePages();
    m_pages->AddCodePage();
    m_pages->AddCodePage();
    if (QsciScintilla* first = editors.at(0)) {
        addCodeEditorText(first, sampleScript());
        // The sample is where the page starts, not an edit to undo.
        first->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    }
    m_ui.codeTabs->setCurrentIndex(0);
    m_pages->ShowCodePage(1);
}

ScriptPage::~ScriptPage()
{
    abandonFetch();
    if (m_worker) {
        // A stop asked for just before the run entered the engine would be lost; ask until it ends.
        do
            m_host.Stop();
        while (!m_worker->wait(kStopRepeatMs));
        delete m_worker;
    }
}

QsciScintilla* ScriptPage::CurrentCodeEditor() const
{
    return m_pages->CurrentCodeEditor();
}

void ScriptPage::appendLog(const QString& text)
{
    ui::appendEditText(m_ui.log, text);
}

void ScriptPage::setBusy(Job job, QPushButton* stopButton)
{
    m_job = job;
    for (const auto& [button, caption] : m_buttons) {
        const bool stops = job != Job::None && button == stopButton;
        button->setText(stops ? kStopCaption : caption);
        button->setEnabled(job == Job::None || stops);
    }
    m_escape->setEnabled(job != Job::None);
}

void ScriptPage::startWorker(Job job, QPushButton* button, std::function<void()> work, std::function<void()> done)
{
    m_worker = QThread::create(std::move(work));
    connect(m_worker, &QThread::finished, this, [this, done] {
        m_worker->deleteLater();
        m_worker = nullptr;
        m_stopRepeat.stop();
        setBusy(Job::None, nullptr);
        done();
    });
    setBusy(job, button);
    m_worker->start();
}

bool ScriptPage::mayStart(Job job)
{
    // While a job runs, its own button reads "停止".
    if (m_job == job) {
        Stop();
        return false;
    }
    return m_job == Job::None;
}

void ScriptPage::Stop()
{
    switch (m_job) {
    case Job::None:
        return;
    case Job::Fetch:
        abandonFetch();
        setBusy(Job::None, nullptr);
        appendLog(QStringLiteral("----> 读取已停止\r\n"));
        return;
    case Job::Load:
    case Job::Run:
        m_host.Stop();
        m_stopRepeat.start();
        return;
    }
}

// ---- fetch

void ScriptPage::ReadScriptFromUrl()
{
    QsciScintilla* editor = CurrentCodeEditor();
    if (!mayStart(Job::Fetch) || !editor)
        return;
    m_jobEditor = editor;
    auto job = std::make_shared<FetchJob>();
    job->page = this;
    m_fetch = job;
    setBusy(Job::Fetch, m_ui.readButton);
    std::thread([job, url = m_ui.address->currentText(), utf8 = m_ui.isUtf8->isChecked(), codec = m_codec] {
        const FetchOutcome outcome = fetchScript(url, utf8, codec, job->cancel);
        const std::lock_guard lock(job->mutex);
        if (ScriptPage* page = job->page)
            QMetaObject::invokeMethod(page, [page, job, outcome] { page->fetchFinished(job, outcome); }, Qt::QueuedConnection);
    }).detach();
}

void ScriptPage::abandonFetch()
{
    if (!m_fetch)
        return;
    {
        const std::lock_guard lock(m_fetch->mutex);
        m_fetch->page = nullptr;
    }
    m_fetch->cancel.cancel();
    m_fetch.reset();
}

void ScriptPage::fetchFinished(const std::shared_ptr<FetchJob>& job, const FetchOutcome& outcome)
{
    if (job != m_fetch)
        return; // stopped meanwhile
    m_fetch.reset();
    setBusy(Job::None, nullptr);
    if (!outcome.answered) {
        // The page keeps its text: an empty answer would only wipe the user's script.
        appendLog(QStringLiteral("----> 读取失败：") + outcome.failure + QStringLiteral("\r\n"));
        return;
    }
    if (!m_jobEditor)
        return; // its code page was closed meanwhile
    replaceCodeEditorText(m_jobEditor, outcome.text);
    if (!outcome.formatted)
        appendLog(QStringLiteral("----> 读取的代码嵌套过深或排版后过大，未格式化，按原样显示\r\n"));
}

// ---- load and run

void ScriptPage::LoadScript()
{
    QsciScintilla* editor = CurrentCodeEditor();
    if (!mayStart(Job::Load) || !editor)
        return;
    m_jobEditor = editor;
    auto result = std::make_shared<ScriptLoadResult>();
    startWorker(
        Job::Load, m_ui.loadButton, [this, code = codeEditorText(editor), result] { *result = m_console.LoadScript(code); },
        [this, result] { applyLoad(*result); });
}

void ScriptPage::applyLoad(const ScriptLoadResult& result)
{
    appendLog(result.log);
    if (result.loaded) {
        ListProcedures(result.procedures);
        return;
    }
    // The error's own line, counted from 0 as the editor counts; the function list stays.
    if (m_jobEditor && result.caretLine >= 0)
        m_jobEditor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, result.caretLine);
}

void ScriptPage::ListProcedures(const QStringList& names)
{
    m_ui.functions->clear();
    m_ui.functions->addItems(names);
    // Nothing is chosen until the user picks a function.
    m_ui.functions->setCurrentIndex(-1);
}

void ScriptPage::RunExpression()
{
    if (!mayStart(Job::Run))
        return;
    auto log = std::make_shared<QString>();
    startWorker(
        Job::Run, m_ui.runButton, [this, expression = m_ui.expression->text(), log] { *log = m_console.RunExpression(expression); },
        [this, log] { appendLog(*log); });
}

void ScriptPage::FillCallTemplate()
{
    const QString name = m_ui.functions->currentText();
    m_ui.findEdit->setText(QStringLiteral("function ") + name);
    // A step that finds nothing leaves the caret at the start, so a second one searches all.
    if (!FindInCode(false))
        FindInCode(false);
    QsciScintilla* editor = CurrentCodeEditor();
    const CallTemplate call = ScriptConsole::FillCallTemplate(name, editor ? codeEditorText(editor) : QString());
    m_ui.expression->setText(call.expression);
}

// ---- find

bool ScriptPage::FindInCode(bool backwards)
{
    return findInCodeEditor(CurrentCodeEditor(), m_ui.findEdit->text(), m_ui.findMode->currentData().toInt(), backwards);
}

void ScriptPage::PickFindText(QsciScintilla* editor)
{
    if (!editor)
        return;
    const QString selected = selectedCodeText(editor);
    if (!selected.isEmpty())
        m_ui.findEdit->setText(selected);
}

void ScriptPage::FindStep(bool backwards)
{
    const bool found = FindInCode(backwards);
    if (!m_status)
        return;
    // A hit takes back only this page's own "找不到", so what another page said stays.
    if (!found) {
        m_findNote = QStringLiteral("找不到“") + m_ui.findEdit->text() + QStringLiteral("”");
        m_status->setText(m_findNote);
    } else if (!m_findNote.isEmpty() && m_status->text() == m_findNote) {
        m_status->setText(QStringLiteral(" "));
    }
}

void ScriptPage::ShowFindBar()
{
    m_ui.findBar->show();
    // Typing goes into the find box, replacing what it held, never into the code.
    m_ui.findEdit->setFocus(Qt::ShortcutFocusReason);
    m_ui.findEdit->selectAll();
}

void ScriptPage::HideFindBar()
{
    m_ui.findBar->hide();
    if (QsciScintilla* editor = CurrentCodeEditor())
        editor->setFocus(Qt::OtherFocusReason);
}

void ScriptPage::FindNext()
{
    FindStep(false);
}

void ScriptPage::FindPrevious()
{
    FindStep(true);
}

bool ScriptPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_ui.findEdit || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    auto key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    if (!enter && !escape)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // The find box takes these keys before the window's shortcuts do (Esc also stops a run).
        event->accept();
        return true;
    }
    if (escape)
        HideFindBar();
    else
        FindStep(key->modifiers().testFlag(Qt::ShiftModifier));
    return true;
}

// ---- export and formatting

void ScriptPage::CopyScriptAsConstant()
{
    QsciScintilla* editor = CurrentCodeEditor();
    if (!editor)
        return;
    QApplication::clipboard()->setText(codeEditorText(editor));
    QMessageBox::information(m_page->window(), QStringLiteral("代码复制"), QStringLiteral("代码已经复制，请添加到易语言常量！"),
                             QMessageBox::Ok);
}

void ScriptPage::GenerateScriptSnippet()
{
    QApplication::clipboard()->setText(buildScriptSnippet(m_ui.expression->text()));
    QMessageBox::information(m_page->window(), QStringLiteral("代码复制"),
                             QStringLiteral("代码已经复制，请到易语言IDE直接粘贴，JS常量自行复制"), QMessageBox::Ok);
}

void ScriptPage::FormatScript()
{
    QsciScintilla* editor = CurrentCodeEditor();
    if (!editor)
        return;
    bool formatted = true;
    const QString text = BeautifyScript(codeEditorText(editor), &formatted);
    if (!formatted) {
        appendLog(QStringLiteral("----> 格式化失败：代码嵌套过深或排版后过大，代码保持原样\r\n"));
        return;
    }
    replaceCodeEditorText(editor, text);
}

void ScriptPage::ClearCodePage()
{
    if (QsciScintilla* editor = CurrentCodeEditor())
        replaceCodeEditorText(editor, QString());
}
