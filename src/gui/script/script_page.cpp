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
#include "gui/common/edit_text.h"
#include "gui/common/find_control.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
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

ScriptPage::ScriptPage(QWidget* page, ScriptHost& host, CodeEditorList& editors, const TextCodec& codec,
                       std::function<void(QWidget*)> anchor)
    : QObject(page)
    , m_page(page)
    , m_host(host)
    , m_console(host)
    , m_codec(codec)
    , m_pages(new CodePages(page, editors, std::move(anchor)))
    , m_address(ui::findControl<QComboBox>(page, "AddressCombox"))
    , m_isUtf8(ui::findControl<QCheckBox>(page, "IsUtf8"))
    , m_readButton(ui::findControl<QPushButton>(page, "ReadJsBtn"))
    , m_loadButton(ui::findControl<QPushButton>(page, "LoadCodeBtn"))
    , m_functions(ui::findControl<QComboBox>(page, "FuncCombox"))
    , m_expression(ui::findControl<QLineEdit>(page, "JsFunctionEdit"))
    , m_runButton(ui::findControl<QPushButton>(page, "RunCodeBtn"))
    , m_formatButton(ui::findControl<QPushButton>(page, "FormatCodeBtn"))
    , m_log(ui::findControl<QPlainTextEdit>(page, "DebugEdit"))
    , m_findBar(ui::findControl<QGroupBox>(page, "分组框1"))
    , m_findEdit(ui::findControl<QLineEdit>(page, "FindEdit"))
    , m_findMode(ui::findControl<QComboBox>(page, "组合框2"))
    , m_findUp(ui::findControl<QRadioButton>(page, "单选框2"))
    , m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), page))
{
    // Each find mode carries the editor's search flags; there is no mode that ignores case
    // for plain text.
    const int flags[] = {kFindMatchCase, kFindWholeWord, kFindRegExp};
    for (int i = 0; i < m_findMode->count() && i < 3; ++i)
        m_findMode->setItemData(i, flags[i]);
    m_findMode->setCurrentIndex(0);
    for (QPushButton* button : {m_readButton, m_loadButton, m_runButton, m_formatButton})
        m_buttons.append({button, button->text()});

    connect(m_readButton, &QPushButton::clicked, this, &ScriptPage::ReadScriptFromUrl);
    connect(m_loadButton, &QPushButton::clicked, this, &ScriptPage::LoadScript);
    connect(m_runButton, &QPushButton::clicked, this, &ScriptPage::RunExpression);
    connect(m_formatButton, &QPushButton::clicked, this, &ScriptPage::FormatScript);
    connect(m_functions, &QComboBox::activated, this, &ScriptPage::FillCallTemplate);
    connect(ui::findControl<QPushButton>(page, "FindBtn"), &QPushButton::clicked, this,
            [this] { FindInCode(m_findUp->isChecked()); });
    connect(ui::findControl<QPushButton>(page, "CloseBtn1"), &QPushButton::clicked, m_findBar, &QWidget::hide);
    connect(ui::findControl<QPushButton>(page, "AddPageBtn"), &QPushButton::clicked, m_pages, &CodePages::AddCodePage);
    connect(ui::findControl<QPushButton>(page, "CloseBtn"), &QPushButton::clicked, m_pages, &CodePages::CloseCodePage);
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
    auto tabs = ui::findControl<QTabBar>(page, "TabControl");
    tabs->setCurrentIndex(0);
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
    ui::appendEditText(m_log, text);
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
    setBusy(Job::Fetch, m_readButton);
    std::thread([job, url = m_address->currentText(), utf8 = m_isUtf8->isChecked(), codec = m_codec] {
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
        Job::Load, m_loadButton, [this, code = codeEditorText(editor), result] { *result = m_console.LoadScript(code); },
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
    m_functions->clear();
    m_functions->addItems(names);
    // Nothing is chosen until the user picks a function.
    m_functions->setCurrentIndex(-1);
}

void ScriptPage::RunExpression()
{
    if (!mayStart(Job::Run))
        return;
    auto log = std::make_shared<QString>();
    startWorker(
        Job::Run, m_runButton, [this, expression = m_expression->text(), log] { *log = m_console.RunExpression(expression); },
        [this, log] { appendLog(*log); });
}

void ScriptPage::FillCallTemplate()
{
    const QString name = m_functions->currentText();
    m_findEdit->setText(QStringLiteral("function ") + name);
    // A step that finds nothing leaves the caret at the start, so a second one searches all.
    if (!FindInCode(false))
        FindInCode(false);
    QsciScintilla* editor = CurrentCodeEditor();
    const CallTemplate call = ScriptConsole::FillCallTemplate(name, editor ? codeEditorText(editor) : QString());
    m_expression->setText(call.expression);
}

// ---- find

bool ScriptPage::FindInCode(bool backwards)
{
    return findInCodeEditor(CurrentCodeEditor(), m_findEdit->text(), m_findMode->currentData().toInt(), backwards);
}

void ScriptPage::PickFindText(QsciScintilla* editor)
{
    if (!editor)
        return;
    const QString selected = selectedCodeText(editor);
    if (!selected.isEmpty())
        m_findEdit->setText(selected);
}

void ScriptPage::ShowFindBar()
{
    m_findBar->show();
}

void ScriptPage::FindNext()
{
    FindInCode(false);
}

void ScriptPage::FindPrevious()
{
    FindInCode(true);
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
    QApplication::clipboard()->setText(buildScriptSnippet(m_expression->text()));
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
