/*
 * Wires the script page's controls to the code pages, the job runner and the script console. The
 * constructor looks up every control by object name, sets tooltips, find-mode flags and button
 * handlers, and builds three pages with the sample text in the first. keepState then saves and
 * restores the settings and page contents. Fetch, load and run go through m_job, which starts the
 * work with a cancel flag and hands the result to a handler on this page. Such a job remembers in
 * m_jobEditor the editor it belongs to. Find, format, clipboard export and file commands act on
 * the selected page's editor.
 */
#include "gui/script/script_page.h"

#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"
#include "gui/common/job_buttons.h"
#include "gui/common/page_state.h"
#include "gui/common/status_line.h"
#include "gui/script/code_editor_list.h"
#include "gui/script/code_editor_p.h"
#include "gui/script/code_find_p.h"
#include "gui/script/code_pages_p.h"
#include "script/beautify_script.h"
#include "script/fetch_workflow.h"
#include "script/script_host.h"
#include "script/script_snippet.h"
#include "script/string_unescape.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QWidget>

namespace {

const char kWelcome[] = "----> 欢迎使用QMX论坛JS调试工具\r\n----> 有问题反馈进QQ群：10000\r\n";

// The form's control object names. bindControls and keepState look controls up by these exact
// strings.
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
constexpr char kBrowserEnvCheck[] = "BrowserEnvCheck";
constexpr char kUserAgentEdit[] = "UserAgentEdit";
constexpr char kTimeLimitSpin[] = "TimeLimitSpin";
constexpr char kLoadCodeBtn[] = "LoadCodeBtn";
constexpr char kFuncCombox[] = "FuncCombox";
constexpr char kJsFunctionEdit[] = "JsFunctionEdit";
constexpr char kRunCodeBtn[] = "RunCodeBtn";
constexpr char kFormatCodeBtn[] = "FormatCodeBtn";
constexpr char kUnescapeCheck[] = "UnescapeCheck";
constexpr char kDebugEdit[] = "DebugEdit";

// Each control is looked up under its object name as the type the page uses it as.
ScriptControls bindControls(QWidget* page)
{
    ui::ControlBinder binder(page);
    return ScriptControls {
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
        .browserEnvironment = binder.bind<QCheckBox>(kBrowserEnvCheck),
        .userAgent = binder.bind<QLineEdit>(kUserAgentEdit),
        .timeLimit = binder.bind<QSpinBox>(kTimeLimitSpin),
        .loadButton = binder.bind<QPushButton>(kLoadCodeBtn),
        .functions = binder.bind<QComboBox>(kFuncCombox),
        .expression = binder.bind<QLineEdit>(kJsFunctionEdit),
        .runButton = binder.bind<QPushButton>(kRunCodeBtn),
        .formatButton = binder.bind<QPushButton>(kFormatCodeBtn),
        .unescape = binder.bind<QCheckBox>(kUnescapeCheck),
        .log = binder.bind<QPlainTextEdit>(kDebugEdit),
    };
}

// What each control is for, shown when the pointer rests on it.
void addTips(const ScriptControls& c)
{
    // A local table keeps each tip next to its control. The texts are UTF-8 literals converted
    // once at start-up.
    const struct {
        QWidget* control;
        const char* tip;
    } tips[] = {
        {c.loadButton, "执行一边当前的Js代码，如果成功则会加载方法到列表框，失败会在下方输出错误信息\r\n\r\n"},
        {c.functions, "当前Js代码里面的方法集合"},
        {c.formatButton, "格式化当前Js代码，使其更美观\r\n\r\n"},
        {c.unescape,
         "格式化时把字符串里的\\xNN、\\uNNNN转义还原为字符（引号、反斜杠、控制字符、换行类字符仍保留转义）"},
        {c.expression,
         "要执行的Js过程表达式，输入完后点执行代码按钮执行。表达式参数用{}括住，生成易语言代码的时候会自动转换为参数\r\n\r\n"},
        {c.runButton, "执行右边表达式编辑框的Js表达式，返回结果在下方显示\r\n\r\n"},
        {c.browserEnvironment,
         "勾选后加载代码时为脚本提供浏览器里的对象：window、navigator、location、document（含cookie）、screen、"
         "localStorage、sessionStorage、atob/btoa、setTimeout/setInterval、TextEncoder/TextDecoder、crypto、"
         "console、performance，网页里复制来的代码不用修改即可加载调用。不联网，不读写文件。切换后重新加载代码生效"},
        {c.userAgent, "浏览器环境里navigator.userAgent的值，留空为默认值；重新加载代码生效"},
        {c.timeLimit,
         "加载代码和每次执行代码最多运行的秒数，超时即停止；定时器也只运行到这个时限。0为不限，可点停止或按Esc结束"},
    };
    for (const auto& t : tips)
        t.control->setToolTip(QString::fromUtf8(t.tip));
}

} // namespace

// Built once on first use and kept for the program's life. Its CR LF line breaks match the
// editors' own line-break setting.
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

ScriptPage::ScriptPage(QWidget* page, StatusLine& status, ScriptHost& host, CodeEditorList& editors,
                       const TextCodec& codec, std::function<void(QWidget*)> anchor)
    : QObject(page)
    , m_page(page)
    , m_host(host)
    , m_console(host)
    , m_codec(codec)
    , m_status(status)
    , m_ui(bindControls(page))
    , m_pages(new CodePages(page, m_ui.codeTabs, m_ui.templateEditor, m_ui.findBar, editors, std::move(anchor)))
    , m_buttons(new JobButtons(page, m_job))
{
    addTips(m_ui);
    // The host's default agent shows as a hint. An empty field means that default, as the field's
    // tip says.
    m_ui.userAgent->setPlaceholderText(ScriptHost::defaultUserAgent());
    // The default limit is in milliseconds, while the spin box counts seconds; settings()
    // multiplies the value back by 1000.
    m_ui.timeLimit->setValue(ScriptHost::kDefaultTimeoutMs / 1000);
    // 0 s: no limit, the run ends when it is stopped.
    m_ui.timeLimit->setSpecialValueText(QStringLiteral("不限"));
    // The families are tried in order, so the log uses the first one that is installed.
    QFont hei(QStringList {QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC")});
    hei.setPixelSize(14);
    m_ui.log->setFont(hei);
    appendLog(QString::fromUtf8(kWelcome));

    // Each find mode carries the editor's search flags; there is no mode that ignores case
    // for plain text.
    const int flags[] = {kFindMatchCase, kFindWholeWord, kFindRegExp};
    // Only the first three items get flags; i < 3 keeps the loop inside the flags array. An item
    // without data reads as 0 in FindInCode.
    for (int i = 0; i < m_ui.findMode->count() && i < 3; ++i)
        m_ui.findMode->setItemData(i, flags[i]);
    m_ui.findMode->setCurrentIndex(0);
    // Read, load and run are registered as job buttons with the handler each one starts.
    m_buttons->add(m_ui.readButton, [this] { ReadScriptFromUrl(); });
    m_buttons->add(m_ui.loadButton, [this] { LoadScript(); });
    m_buttons->add(m_ui.runButton, [this] { RunExpression(); });
    // Formatting is quick, but not while a load reads the code it would change.
    m_buttons->disableWhileRunning({m_ui.formatButton});
    connect(m_ui.formatButton, &QPushButton::clicked, this, &ScriptPage::FormatScript);
    connect(m_ui.functions, &QComboBox::activated, this, &ScriptPage::FillCallTemplate);
    connect(m_ui.findButton, &QPushButton::clicked, this, [this] { FindStep(m_ui.findUp->isChecked()); });
    connect(m_ui.closeFindButton, &QPushButton::clicked, this, &ScriptPage::HideFindBar);
    connect(m_ui.addPageButton, &QPushButton::clicked, m_pages, &CodePages::AddCodePage);
    connect(m_ui.closePageButton, &QPushButton::clicked, m_pages, &CodePages::CloseCodePage);
    // The filter gives the find box its own Enter and Esc handling; see eventFilter.
    m_ui.findEdit->installEventFilter(this);
    // Releasing the mouse in an editor copies its selection into the find box.
    connect(m_pages, &CodePages::editorMouseReleased, this, &ScriptPage::PickFindText);
    connect(m_pages, &CodePages::failed, this,
            [this](const QString& text) { appendLog(QStringLiteral("----> ") + text + QStringLiteral("\r\n")); });

    // Start-up: the form's one page gets its editor, two more pages are added, the sample
    // goes into page 1 with the caret after it, and page 1 is shown.
    m_pages->SyncCodePages();
    m_pages->AddCodePage();
    m_pages->AddCodePage();
    // Entry 0 is the form's original page. The sample goes there even though the last AddCodePage
    // selected page 3.
    if (QsciScintilla* first = editors.at(0)) {
        addCodeEditorText(first, sampleScript());
        // The sample is where the page starts, not an edit to undo.
        first->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        first->setModified(false);
    }
    // currentChanged fires only if the index changes, so page 1 is also shown explicitly.
    m_ui.codeTabs->setCurrentIndex(0);
    m_pages->ShowCodePage(1);
    // Runs last, so restoring the saved state can replace the start-up pages and the sample.
    keepState(editors);
}

// The address, its switches, the browser environment, the call line and the code pages (their
// titles, files, texts and unsaved marks) as last left.
void ScriptPage::keepState(CodeEditorList& editors)
{
    // The plainly kept controls are saved and restored by object name; the code pages get a value
    // of their own below.
    auto state = new ui::PageState(m_page, QStringLiteral("script"));
    state->keep({kAddressCombox, kIsUtf8, kBrowserEnvCheck, kUserAgentEdit, kTimeLimitSpin, kJsFunctionEdit});
    QTabBar* tabs = m_ui.codeTabs;
    // Connects every existing editor's text changes to the state's change notice. It runs again
    // after a restore and on every tab change, because editors come and go with pages.
    // UniqueConnection keeps repeated runs from wiring one editor twice.
    const auto watchEditors = [state, tabs, &editors] {
        for (int k = 0; k < tabs->count(); ++k) {
            if (QsciScintilla* editor = editors.at(k))
                connect(editor, &QsciScintilla::textChanged, state, &ui::PageState::changed, Qt::UniqueConnection);
        }
    };
    // The saved value is one pageState map per tab, in tab order.
    state->keepValue(
        QStringLiteral("codePages"),
        [this, tabs] {
            QVariantList pages;
            for (int k = 0; k < tabs->count(); ++k)
                pages.append(m_pages->pageState(k));
            return QVariant(pages);
        },
        [this, tabs, watchEditors](const QVariant& value) {
            const QVariantList pages = value.toList();
            if (pages.isEmpty())
                return;
            // Adding stops at kMaxPages (11), so a saved list longer than that restores only its
            // first 11 pages.
            while (tabs->count() < pages.size() && tabs->count() < CodePages::kMaxPages)
                m_pages->AddCodePage();
            while (tabs->count() > pages.size()) {
                // CloseCodePage closes the selected tab, so the last tab is selected first and
                // surplus pages go from the end. Each closed page joins the reopen list.
                tabs->setCurrentIndex(tabs->count() - 1);
                m_pages->CloseCodePage();
            }
            // Each page then gets its saved title, file, charset, text and change mark.
            for (int k = 0; k < tabs->count(); ++k)
                m_pages->restorePage(k, pages[k].toMap());
            tabs->setCurrentIndex(0);
            m_pages->ShowCodePage(1);
            watchEditors();
        });
    // A tab change may follow a page being added or closed, so the editors are rewired and the
    // state is marked changed.
    connect(tabs, &QTabBar::currentChanged, state, [state, watchEditors] {
        watchEditors();
        state->changed();
    });
    watchEditors();
    state->restore();
}

ScriptPage::~ScriptPage() = default;

QsciScintilla* ScriptPage::CurrentCodeEditor() const
{
    return m_pages->CurrentCodeEditor();
}

void ScriptPage::appendLog(const QString& text)
{
    ui::appendEditText(m_ui.log, text);
}

void ScriptPage::Stop()
{
    m_buttons->stop();
}

// ---- fetch

void ScriptPage::ReadScriptFromUrl()
{
    QsciScintilla* editor = CurrentCodeEditor();
    if (!editor)
        return;
    const FetchInputs inputs {m_ui.address->currentText(), m_ui.isUtf8->isChecked()};
    // The inputs and the codec are captured by value. m_jobEditor is set only when the job
    // actually started. It names the page that receives the result, even if another page is
    // selected meanwhile.
    if (m_job.start([inputs, codec = m_codec](const CancelFlag& cancel) { return runFetch(codec, inputs, &cancel); },
                    [this](const FetchOutcome& outcome) { fetchFinished(outcome); }))
        m_jobEditor = editor;
}

void ScriptPage::fetchFinished(const FetchOutcome& outcome)
{
    // Order matters: a stopped fetch and a failed one are reported before the target page is
    // looked at, and neither touches the page.
    if (outcome.cancelled) {
        appendLog(QStringLiteral("----> 读取已停止\r\n"));
        return;
    }
    if (!outcome.answered) {
        // The page keeps its text: an empty answer would only wipe the user's script.
        appendLog(QStringLiteral("----> 读取失败：") + outcome.failure + QStringLiteral("\r\n"));
        return;
    }
    if (!m_jobEditor)
        return; // its code page was closed meanwhile
    // The answer replaces the whole text as one edit, so a single undo brings back the previous
    // script.
    replaceCodeEditorText(m_jobEditor, outcome.text);
    if (!outcome.formatted)
        appendLog(QStringLiteral("----> 读取的代码嵌套过深或排版后过大，未格式化，按原样显示\r\n"));
}

// ---- load and run

void ScriptPage::LoadScript()
{
    QsciScintilla* editor = CurrentCodeEditor();
    if (!editor)
        return;
    if (m_job.start(
            [this, code = codeEditorText(editor), settings = settings()](const CancelFlag&) {
                // Settings are applied inside each job, so a changed browser switch, agent or time
                // limit takes effect at the next load or run.
                m_console.applySettings(settings);
                return m_console.LoadScript(code);
            },
            [this](const ScriptLoadResult& result) { applyLoad(result); }, [this] { m_host.Stop(); }))
        m_jobEditor = editor;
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

ScriptSettings ScriptPage::settings() const
{
    ScriptSettings s;
    s.browser = m_ui.browserEnvironment->isChecked();
    s.userAgent = m_ui.userAgent->text().trimmed();
    // Converts seconds to milliseconds; 0 stays 0, the no-limit value shown as 不限.
    s.timeLimitMs = m_ui.timeLimit->value() * 1000;
    return s;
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
    m_job.start(
        [this, expression = m_ui.expression->text(), settings = settings()](const CancelFlag&) {
            m_console.applySettings(settings);
            return m_console.RunExpression(expression);
        },
        [this](const QString& log) { appendLog(log); }, [this] { m_host.Stop(); });
}

void ScriptPage::FillCallTemplate()
{
    // Puts "function <name>" into the find box and selects that definition in the code. Then it
    // fills the expression box with a call built from the selected page's text.
    const QString name = m_ui.functions->currentText();
    m_ui.findEdit->setText(QStringLiteral("function ") + name);
    // A step that finds nothing leaves the caret at the start, so a second one searches all.
    if (!FindInCode(false))
        FindInCode(false);
    QsciScintilla* editor = CurrentCodeEditor();
    // With no page selected, the call template is built from empty code.
    const CallTemplate call = ScriptConsole::FillCallTemplate(name, editor ? codeEditorText(editor) : QString());
    m_ui.expression->setText(call.expression);
}

// ---- find

bool ScriptPage::FindInCode(bool backwards)
{
    // currentData holds the mode's Scintilla flags set in the constructor. A null editor makes the
    // find return false.
    return findInCodeEditor(CurrentCodeEditor(), m_ui.findEdit->text(), m_ui.findMode->currentData().toInt(),
                            backwards);
}

void ScriptPage::PickFindText(QsciScintilla* editor)
{
    if (!editor)
        return;
    // Only a non-empty selection replaces the find text, so a plain click keeps the current
    // search.
    const QString selected = selectedCodeText(editor);
    if (!selected.isEmpty())
        m_ui.findEdit->setText(selected);
}

void ScriptPage::FindStep(bool backwards)
{
    // A hit takes back the page's "找不到".
    const bool found = FindInCode(backwards);
    // Example: searching for foo with no match shows 找不到“foo” in the status line.
    m_status.setText(m_page, found ? QStringLiteral(" ")
                                   : QStringLiteral("找不到“") + m_ui.findEdit->text() + QStringLiteral("”"));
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
    // Only key presses and shortcut overrides aimed at the find box are handled here; everything
    // else goes to the default handling.
    if (watched != m_ui.findEdit || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    auto key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    // Other keys return false, so the line edit handles them as usual. Esc counts only without
    // modifiers.
    if (!enter && !escape)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // The find box takes these keys before the window's shortcuts do (Esc also stops a run).
        event->accept();
        return true;
    }
    // Esc hides the bar and gives focus back to the code. Enter finds forwards and Shift+Enter
    // finds backwards.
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
    // The selected page's whole text goes to the clipboard as it stands.
    QApplication::clipboard()->setText(codeEditorText(editor));
    QMessageBox::information(m_page->window(), QStringLiteral("代码复制"),
                             QStringLiteral("代码已经复制，请添加到易语言常量！"), QMessageBox::Ok);
}

void ScriptPage::GenerateScriptSnippet()
{
    // The snippet is built from the expression box alone, not from the code.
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
    QString code = codeEditorText(editor);
    // Unescaping runs on the raw text before beautifying. QChar and char16_t share their layout,
    // so the QString's UTF-16 buffer is read in place.
    if (m_ui.unescape->isChecked()) {
        const std::u16string unescaped = beautify::unescapeStrings(
            beautify::View(reinterpret_cast<const char16_t*>(code.constData()), std::size_t(code.size())));
        code = QString::fromUtf16(unescaped.data(), qsizetype(unescaped.size()));
    }
    const QString text = BeautifyScript(code, &formatted);
    // On failure the editor keeps its text and only the log reports the failure.
    if (!formatted) {
        appendLog(QStringLiteral("----> 格式化失败：代码嵌套过深或排版后过大，代码保持原样\r\n"));
        return;
    }
    // One replacement edit, so a single undo restores the unformatted code.
    replaceCodeEditorText(editor, text);
}

void ScriptPage::OpenCodeFile()
{
    m_pages->OpenCodeFile();
}

void ScriptPage::SaveCodePage()
{
    m_pages->SaveCodePage();
}

void ScriptPage::SaveCodePageAs()
{
    m_pages->SaveCodePageAs();
}

void ScriptPage::FillReopenMenu(QMenu* menu)
{
    // The menu is rebuilt on each fill, so each action's captured index n matches
    // closedPageTitles' order at that moment.
    menu->clear();
    const QStringList titles = m_pages->closedPageTitles();
    for (int n = 0; n < titles.size(); ++n)
        connect(menu->addAction(titles[n]), &QAction::triggered, m_pages, [this, n] { m_pages->ReopenClosedPage(n); });
    // With no closed pages, a disabled placeholder keeps the menu from showing empty.
    if (titles.isEmpty())
        menu->addAction(QStringLiteral("（无）"))->setEnabled(false);
}

void ScriptPage::ClearCodePage()
{
    // Clearing is a whole-text replacement, so one undo brings the code back.
    if (QsciScintilla* editor = CurrentCodeEditor())
        replaceCodeEditorText(editor, QString());
}
