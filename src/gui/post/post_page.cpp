/*
 * Drives the "POST调试" page. It binds the controls by object name, keeps the query and post
 * parameter lists in step with the URL and body, and sends the gathered inputs on the page's job.
 * The result fills the answer controls: headers, cookies, body view, picture, hex view, request
 * code page, and the status line with timing. Pasting cURL, fetch or HAR text into the URL box, or
 * using the import dialog, refills the composer from it. A finished send that was not cancelled
 * may yield a history entry; entries queue under a byte bound and are written a batch at a time by
 * a second job, m_recorder. The answer's raw bytes, charset and auto-encode flag are kept, so the
 * body can be decoded again, shown in hex or saved without sending again.
 */
#include "gui/post/post_page.h"

#include "base/cancel_flag.h"
#include "convert/hex_view.h"
#include "convert/text_codec.h"
#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"
#include "gui/common/job_buttons.h"
#include "gui/common/page_state.h"
#include "gui/common/status_line.h"
#include "gui/post/body_view_p.h"
#include "gui/post/history_panel.h"
#include "http/curl_command.h"
#include "http/ecode_html_renderer.h"
#include "http/param_table.h"
#include "http/request_import.h"
#include "http/send_workflow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int kPartRole = Qt::UserRole; // the part as typed, kept on column 0 of a row

// The most of the answers' bodies waiting for the history's worker.
constexpr qint64 kMaxPendingHistoryBytes = qint64(64) << 20;

constexpr char kPostUrlCombox[] = "PostUrlCombox";
constexpr char kPostSendBtn[] = "PostSendBtn";
constexpr char kPostSetHeadersEdit[] = "PostSetHeadersEdit";
constexpr char kPostHeadersCombox[] = "PostHeadersCombox";
constexpr char kPostHeaderValueEdit[] = "PostHeaderValueEdit";
constexpr char kPostAddHeaderBtn[] = "PostAddHeaderBtn";
constexpr char kPostIsLocalCheckBox[] = "PostIsLocalCheckBox";
constexpr char kPostIsErrorCheckBox[] = "PostIsErrorCheckBox";
constexpr char kPostIsObjCheckBox[] = "PostIsObjCheckBox";
constexpr char kPostAutoEncode[] = "PostAutoEncode";
constexpr char kPostBodyEdit[] = "PostBodyEdit";
constexpr char kQueryList[] = "QueryList";
constexpr char kPostList[] = "PostList";
constexpr char kPostRequestHeadersEdit[] = "PostRequestHeadersEdit";
constexpr char kPostRequestBodyEdit[] = "PostRequestBodyEdit";
constexpr char kCookieList[] = "CookieList";
constexpr char kPostRequestCookie[] = "PostRequestCookie";
constexpr char kPostSaveResponseBody[] = "PostSaveResponseBody";
constexpr char kPostRequestPic[] = "PostRequestPic";
constexpr char kHtmlView1[] = "超文本浏览框1";
constexpr char kPostCopyEcode[] = "PostCopyEcode";
constexpr char kSaveDialog1[] = "通用对话框1";
constexpr char kPostMethodCombox[] = "PostMethodCombox";
constexpr char kPostImportBtn[] = "PostImportBtn";
constexpr char kPostHttp1CheckBox[] = "PostHttp1CheckBox";
constexpr char kPostProxyEdit[] = "PostProxyEdit";
constexpr char kPostCopyCurlBtn[] = "PostCopyCurlBtn";
constexpr char kAnswerTabs[] = "选择夹2";
constexpr char kPostHexViewEdit[] = "PostHexViewEdit";
constexpr char kPostBodyCharsetCombox[] = "PostBodyCharsetCombox";
constexpr char kPostHexCheckBox[] = "PostHexCheckBox";

// The first item of the method and charset boxes: the old rule, the declared charset.
const QString kAuto = QStringLiteral("自动");
constexpr int kCodeTab = 6; // ECode
// rememberUrl trims the URL box's list to this many, dropping from the end, where the oldest
// addresses are.
constexpr int kMaxRememberedUrls = 30;
// The most of a body the hex view lays out: some thousands of lines.
constexpr qsizetype kHexViewBytes = 256 * 1024;

// Each field is looked up by the object name in the constants above; designated initializers have
// to follow PostControls's declaration order.
PostControls bindControls(QWidget* page)
{
    ui::ControlBinder binder(page);
    return PostControls {
        .url = binder.bind<QComboBox>(kPostUrlCombox),
        .sendButton = binder.bind<QPushButton>(kPostSendBtn),
        .headers = binder.bind<QPlainTextEdit>(kPostSetHeadersEdit),
        .headerName = binder.bind<QComboBox>(kPostHeadersCombox),
        .headerValue = binder.bind<QLineEdit>(kPostHeaderValueEdit),
        .addHeaderButton = binder.bind<QPushButton>(kPostAddHeaderBtn),
        .forbidRedirects = binder.bind<QCheckBox>(kPostIsLocalCheckBox),
        .ignoreErrors = binder.bind<QCheckBox>(kPostIsErrorCheckBox),
        .multiStep = binder.bind<QCheckBox>(kPostIsObjCheckBox),
        .autoEncode = binder.bind<QCheckBox>(kPostAutoEncode),
        .body = binder.bind<QPlainTextEdit>(kPostBodyEdit),
        .queryList = binder.bind<QTreeWidget>(kQueryList),
        .postList = binder.bind<QTreeWidget>(kPostList),
        .responseHeaders = binder.bind<QPlainTextEdit>(kPostRequestHeadersEdit),
        .responseBody = binder.bind<QPlainTextEdit>(kPostRequestBodyEdit),
        .cookieList = binder.bind<QTreeWidget>(kCookieList),
        .cookieText = binder.bind<QPlainTextEdit>(kPostRequestCookie),
        .saveButton = binder.bind<QPushButton>(kPostSaveResponseBody),
        .picture = binder.bind<QLabel>(kPostRequestPic),
        .htmlView = binder.bind<QTextBrowser>(kHtmlView1),
        .copyButton = binder.bind<QPushButton>(kPostCopyEcode),
        .method = binder.bind<QComboBox>(kPostMethodCombox),
        .importButton = binder.bind<QPushButton>(kPostImportBtn),
        .http1Only = binder.bind<QCheckBox>(kPostHttp1CheckBox),
        .proxy = binder.bind<QLineEdit>(kPostProxyEdit),
        .copyCurlButton = binder.bind<QPushButton>(kPostCopyCurlBtn),
        .answerTabs = binder.bind<QTabWidget>(kAnswerTabs),
        .hexView = binder.bind<QPlainTextEdit>(kPostHexViewEdit),
        .bodyCharset = binder.bind<QComboBox>(kPostBodyCharsetCombox),
        .hexSwitch = binder.bind<QCheckBox>(kPostHexCheckBox),
    };
}

// What each control is for, shown when the pointer rests on it.
void addTips(const PostControls& c)
{
    // Pairs each control with its tip text, which is written in UTF-8 and so read with fromUtf8
    // below.
    const struct {
        QWidget* control;
        const char* tip;
    } tips[] = {
        {c.url, "要Post或Get的地址，必须带HTTP://"},
        {c.sendButton, "开始提交过程"},
        {c.headers, "提交过程中的HTTP协议头"},
        {c.body, "Post提交的数据，仅Post有效"},
        {c.queryList, "Get查询的表头，双击项目可以直接编辑"},
        {c.postList, "Post提交的数据，双击项目可以直接编辑"},
        {c.forbidRedirects, "勾选此选项后会禁止302重定向。"},
        {c.ignoreErrors, "勾选此选项后会忽略网站的证书错误。"},
        {c.multiStep,
         "勾选此选项后采用同一对象进行访问，cookie和referer会自动继承无需手工处理。反之则需要自己手工处理Cookie等协议头。"},
        {c.autoEncode, "勾选此选项后会对返回的代码进行自动的编码转化。"},
        {c.method, "请求方法：自动时没有提交数据用GET，有提交数据用POST；也可以直接输入其他方法"},
        {c.importButton, "导入从浏览器复制的cURL命令（bash、cmd、PowerShell）、fetch调用或HAR文件"},
        {c.http1Only, "勾选此选项后只用HTTP/1.1；否则HTTPS服务器支持时使用HTTP/2"},
        {c.proxy, "代理地址，例如 http://127.0.0.1:8888、https://代理:443、socks5://127.0.0.1:1080、"
                  "socks5h://用户:密码@127.0.0.1:1080（socks5h由代理解析域名）；留空不用代理"},
        {c.copyCurlButton, "把当前请求复制为bash的cURL命令"},
        {c.bodyCharset, "按所选编码重新解码回应正文，无需重新发送"},
        {c.hexSwitch, "以十六进制查看回应正文：偏移、十六进制、文本三栏"},
    };
    for (const auto& t : tips)
        t.control->setToolTip(QString::fromUtf8(t.tip));
}

// The typed part is kept beside the key and value so that rowOf can hand all three back when the
// list is joined again.
void fillParamList(QTreeWidget* list, const QList<ParamRow>& rows)
{
    list->clear();
    for (const ParamRow& row : rows) {
        auto item = new QTreeWidgetItem(list, QStringList {row.key, row.value});
        item->setData(0, kPartRole, row.part);
    }
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
}

ParamRow rowOf(const QTreeWidgetItem* item)
{
    // The inverse of setRow: the two visible columns plus the part kept under kPartRole.
    return ParamRow {item->text(0), item->text(1), item->data(0, kPartRole).toString()};
}

QList<ParamRow> rowsOf(const QTreeWidget* list)
{
    QList<ParamRow> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.append(rowOf(list->topLevelItem(i)));
    return rows;
}

void setRow(QTreeWidgetItem* item, const ParamRow& row)
{
    item->setText(0, row.key);
    item->setText(1, row.value);
    item->setData(0, kPartRole, row.part);
}

} // namespace

// BodyView takes the response edit box as its QObject parent, so it goes when that box goes.
PostPage::PostPage(QWidget* page, StatusLine& status, HttpSession& session, TextCodec& codec)
    : QObject(page)
    , m_page(page)
    , m_status(status)
    , m_session(session)
    , m_codec(codec)
    , m_ui(bindControls(page))
    , m_bodyView(new BodyView(m_ui.responseBody))
{
    addTips(m_ui);
    connect(m_ui.addHeaderButton, &QPushButton::clicked, this, &PostPage::addHeader);
    connect(m_ui.saveButton, &QPushButton::clicked, this, &PostPage::saveResponseBody);
    connect(m_ui.copyButton, &QPushButton::clicked, this, &PostPage::copyRequestCode);
    connect(m_ui.importButton, &QPushButton::clicked, this, &PostPage::askImport);
    connect(m_ui.copyCurlButton, &QPushButton::clicked, this, &PostPage::copyCurlCommand);
    connect(m_ui.bodyCharset, &QComboBox::currentIndexChanged, this, &PostPage::redecodeBody);
    connect(m_ui.hexSwitch, &QCheckBox::toggled, this, &PostPage::showHexView);
    m_ui.hexView->setReadOnly(true);
    m_ui.hexView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_ui.hexView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The list holds the addresses sent, not whatever Enter was pressed on.
    m_ui.url->setInsertPolicy(QComboBox::NoInsert);
    if (QLineEdit* line = m_ui.url->lineEdit()) {
        line->installEventFilter(this);
        // Enter in the URL box clicks the send button, but only while no job runs.
        connect(line, &QLineEdit::returnPressed, this, [this] {
            if (!m_job.isRunning())
                m_ui.sendButton->click();
        });
        // A command pasted by a way the key filter does not see (the context menu, the
        // middle button) arrives as one large edit.
        connect(line, &QLineEdit::textEdited, this, [this](const QString& text) {
            // A single edit that adds more than one character counts as a paste: e.g. going from
            // 10 to 200 characters triggers the import check. The clipboard's full text is
            // imported instead of the box's text when the clipboard's first line (its first 40
            // characters) appears in what arrived, since the one-line box may have kept only part
            // of it.
            const qsizetype before = m_urlTextLength;
            m_urlTextLength = text.size();
            if (text.size() - before > 1 && importFormOf(text) != ImportForm::None) {
                const QString clip = QApplication::clipboard()->text();
                const QString firstLine = clip.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
                importText(!firstLine.isEmpty() && text.contains(firstLine.left(40)) ? clip : text);
            }
        });
    }
    // Every change of the URL text, typed or set by code, rebuilds the query list from it.
    connect(m_ui.url, &QComboBox::editTextChanged, this, &PostPage::rebuildQueryList);
    connect(m_ui.body, &QPlainTextEdit::textChanged, this, [this] {
        // editPostValue raises m_suppressPostList while it writes the body, so the list being
        // edited is not rebuilt beneath it.
        if (!m_suppressPostList)
            rebuildPostList();
    });
    connect(m_ui.queryList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { editQueryValue(item); });
    connect(m_ui.postList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { editPostValue(item); });
    rebuildQueryList();
    rebuildPostList();

    // The send button runs send() through JobButtons on m_job, together with the listed controls.
    auto buttons = new JobButtons(page, m_job);
    buttons->add(m_ui.sendButton, [this] { send(); });
    buttons->disableWhileRunning({m_ui.url, m_ui.headers, m_ui.addHeaderButton, m_ui.forbidRedirects, m_ui.ignoreErrors,
                                  m_ui.multiStep, m_ui.autoEncode, m_ui.body, m_ui.queryList, m_ui.postList,
                                  m_ui.method, m_ui.importButton, m_ui.http1Only, m_ui.proxy, m_ui.bodyCharset});
    // Watching the window lets eventFilter cancel a running send when the window closes.
    m_page->window()->installEventFilter(this);

    // What the composer held when the program last closed, the recent addresses included.
    auto state = new ui::PageState(page, QStringLiteral("post"));
    state->keep({kPostUrlCombox, kPostMethodCombox, kPostSetHeadersEdit, kPostHeadersCombox, kPostHeaderValueEdit,
                 kPostIsLocalCheckBox, kPostIsErrorCheckBox, kPostIsObjCheckBox, kPostAutoEncode, kPostHttp1CheckBox,
                 kPostProxyEdit, kPostBodyEdit});
    state->restore();
}

PostPage::~PostPage() = default;

void PostPage::bindSaveDialog()
{
    // Until this is called, m_saveDialog stays null and saveResponseBody returns without doing
    // anything.
    m_saveDialog = ui::ControlBinder(m_page).bind<QFileDialog>(kSaveDialog1);
}

void PostPage::setSettings(const PostPageSettings& settings)
{
    m_settings = settings;
}

const PostPageSettings& PostPage::settings() const
{
    return m_settings;
}

bool PostPage::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the page's window cancels the send in progress.
    if (event->type() == QEvent::Close && watched == m_page->window())
        m_job.cancel();
    // A command pasted into the URL box is read whole, line breaks and all.
    if (event->type() == QEvent::KeyPress && watched == m_ui.url->lineEdit()
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        // The paste is swallowed only when the clipboard was taken as an import; otherwise the
        // box's ordinary paste goes ahead.
        const QString clip = QApplication::clipboard()->text();
        if (importFormOf(clip) != ImportForm::None && importText(clip))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

SendInputs PostPage::gatherInputs() const
{
    SendInputs inputs;
    inputs.url = m_ui.url->currentText();
    inputs.headersText = ui::editText(m_ui.headers);
    inputs.body = ui::editText(m_ui.body);
    // The imported body's bytes are sent only while the box still shows exactly the imported text;
    // any edit falls back to the box's text.
    if (m_importedBody && inputs.body == m_importedBodyText)
        inputs.bodyBytes = m_importedBody;
    const QString method = m_ui.method->currentText().trimmed();
    // "自动" leaves method empty, so the send chooses it.
    if (method != kAuto)
        inputs.method = method;
    inputs.proxy = m_ui.proxy->text().trimmed();
    inputs.http1Only = m_ui.http1Only->isChecked();
    inputs.forbidRedirects = m_ui.forbidRedirects->isChecked();
    inputs.ignoreErrors = m_ui.ignoreErrors->isChecked();
    inputs.multiStep = m_ui.multiStep->isChecked();
    inputs.autoEncode = m_ui.autoEncode->isChecked();
    // The body box takes the text row by row: a large answer is never held whole as text.
    inputs.bodyForm = BodyForm::Rows;
    inputs.maxBodyBytes = m_settings.maxBodyBytes;
    return inputs;
}

void PostPage::send()
{
    const SendInputs inputs = gatherInputs();
    // The dropped header lines, the remembered URL and the status text are set only when the job
    // actually started.
    if (m_job.start([this, inputs](const CancelFlag& cancel) { return sendAndTime(inputs, cancel); },
                    [this](const SendResult& result) { finishSend(result); })) {
        // showOutcome reads these when the answer arrives, to name the header lines that were not
        // sent.
        m_droppedHeaders = droppedHeaderLines(inputs.headersText);
        rememberUrl(inputs.url);
        m_status.setText(m_page, QStringLiteral("正在发送：") + inputs.url);
    }
}

void PostPage::rememberUrl(const QString& url)
{
    // A blank address is never added to the list.
    if (url.trimmed().isEmpty())
        return;
    // With the box's signals blocked, rebuilding its list does not rebuild the query list at each
    // step.
    const QSignalBlocker blocker(m_ui.url);
    // Walks backward so removing an item does not shift the ones still to be checked; e.g. sending
    // b with [a, b, c] gives [b, a, c].
    for (int i = m_ui.url->count() - 1; i >= 0; --i) {
        if (m_ui.url->itemText(i) == url)
            m_ui.url->removeItem(i);
    }
    m_ui.url->insertItem(0, url);
    while (m_ui.url->count() > kMaxRememberedUrls)
        m_ui.url->removeItem(m_ui.url->count() - 1);
    m_ui.url->setCurrentIndex(0);
    m_ui.url->setEditText(url);
}

bool PostPage::importText(const QString& text)
{
    ImportOptions options;
    // A command pasted from a page never reads the user's files.
    options.readFiles = false;
    const ImportResult result = importRequests(text, options);
    // No requests and no recognised form means the text is not an import: false lets the caller
    // treat it as plain text. A recognised but broken one is reported and counts as handled.
    if (result.requests.isEmpty()) {
        if (result.form == ImportForm::None)
            return false;
        m_status.setText(m_page, QStringLiteral("导入失败：") + result.error);
        return true;
    }
    qsizetype chosen = 0;
    // Several requests, as a HAR file can hold, are offered in a list; cancelling the choice
    // imports nothing but still returns true.
    if (result.requests.size() > 1) {
        QStringList items;
        for (const ImportedRequest& request : result.requests)
            items.append(importedSummary(request));
        bool ok = false;
        const QString item = QInputDialog::getItem(m_page->window(), QStringLiteral("导入 HAR"),
                                                   QStringLiteral("选择要导入的请求："), items, 0, false, &ok);
        if (!ok)
            return true;
        chosen = items.indexOf(item);
    }
    applyImported(result.requests[chosen], result.skipped);
    return true;
}

void PostPage::askImport()
{
    // A modal dialog on the stack; its layout and children are parented to it and go with it.
    QDialog dialog(m_page->window());
    dialog.setWindowTitle(QStringLiteral("导入"));
    auto layout = new QVBoxLayout(&dialog);
    auto label = new QLabel(QStringLiteral("粘贴从浏览器复制的cURL命令、fetch调用或HAR文件的内容（Ctrl+回车导入）："),
                            &dialog);
    auto edit = new QPlainTextEdit(&dialog);
    edit->setObjectName(QStringLiteral("PostImportEdit"));
    const QString clip = QApplication::clipboard()->text();
    // The clipboard fills the box only when it looks like something importImport could read.
    if (importFormOf(clip) != ImportForm::None)
        edit->setPlainText(clip);
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto open = buttons->addButton(QStringLiteral("打开文件…"), QDialogButtonBox::ActionRole);
    connect(open, &QPushButton::clicked, &dialog, [&dialog, edit] {
        const QString path
            = QFileDialog::getOpenFileName(&dialog, QStringLiteral("打开"), QString(),
                                           QStringLiteral("HAR 或命令 (*.har *.txt *.sh *.bat *.json);;所有文件 (*)"));
        if (path.isEmpty())
            return;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            edit->setPlainText(QString::fromUtf8(file.read(qint64(256) << 20)));
    });
    // Return belongs to the text; Ctrl+Return takes it.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), &dialog), &QShortcut::activated, &dialog,
            &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    dialog.resize(640, 360);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // False here means the text was not recognised at all; failures inside a recognised form are
    // already reported by importText.
    if (!importText(edit->toPlainText()))
        m_status.setText(m_page, QStringLiteral("导入失败：不是 cURL 命令、fetch 调用或 HAR 文件"));
}

// Exact body bytes are kept beside the body box, whose text only shows them.
void PostPage::fillComposer(const SendInputs& in)
{
    // An empty method shows as "自动".
    m_ui.method->setEditText(in.method.isEmpty() ? kAuto : in.method);
    m_ui.url->setEditText(in.url);
    // The length is set here so that the next typed character is not taken for a large paste.
    m_urlTextLength = in.url.size();
    ui::setEditText(m_ui.headers, in.headersText);
    // Bytes and text are kept as a pair; gatherInputs sends the bytes only while the text is
    // unchanged.
    m_importedBody = in.bodyBytes;
    m_importedBodyText = in.body;
    ui::setEditText(m_ui.body, in.body);
    m_ui.forbidRedirects->setChecked(in.forbidRedirects);
    m_ui.ignoreErrors->setChecked(in.ignoreErrors);
    m_ui.multiStep->setChecked(in.multiStep);
    m_ui.autoEncode->setChecked(in.autoEncode);
    m_ui.proxy->setText(in.proxy);
    m_ui.http1Only->setChecked(in.http1Only);
}

void PostPage::applyImported(const ImportedRequest& request, const QStringList& skipped)
{
    // The import is laid over the composer's current inputs, which are passed in as its base.
    const SendInputs in = importedInputs(request, gatherInputs());
    fillComposer(in);

    // The code is ready before anything is sent.
    showRequestCode(planSend(gatherInputs()).requestCode);
    m_ui.answerTabs->setCurrentIndex(kCodeTab);
    // The lines that differ from one request to the next follow the declarations.
    QTimer::singleShot(0, m_ui.htmlView, [view = m_ui.htmlView] {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    });
    QString status = QStringLiteral("已导入：") + in.method + QLatin1Char(' ') + in.url;
    // Options the import did not handle are named in the status text.
    if (!skipped.isEmpty())
        status += QStringLiteral(" | 未处理的选项：") + skipped.join(QLatin1Char(' '));
    m_status.setText(m_page, status);
}

void PostPage::showRequestCode(const QString& code)
{
    // Kept for copyRequestCode even when the page cannot be written below.
    m_requestCode = code;
    EcodeHtmlRenderer renderer;
    renderer.load(code, 0);
    const QString path = writeEcodeHtml(renderer.html(false));
    // When no file was written, the view keeps its old page.
    if (path.isEmpty())
        return;
    const QUrl url = QUrl::fromLocalFile(path);
    // When the URL is unchanged, reload is asked for, since the file behind it has new content.
    if (m_ui.htmlView->source() == url)
        m_ui.htmlView->reload();
    else
        m_ui.htmlView->setSource(url);
}

void PostPage::copyCurlCommand()
{
    // The command is built from the composer as it stands now, not from the last send.
    QApplication::clipboard()->setText(curlCommand(gatherInputs()));
    m_status.setText(m_page, QStringLiteral("已复制 cURL 命令到剪辑版"));
}

void PostPage::redecodeBody()
{
    const QString chosen = m_ui.bodyCharset->currentText();
    // "自动" uses the charset and auto-encode flag of the shown answer; any other choice decodes
    // with that charset and auto-encode on.
    const bool automatic = chosen == kAuto;
    const QString charset = automatic ? m_responseCharset : chosen;
    const bool autoEncode = automatic ? m_responseAutoEncode : true;
    // The bytes are captured by value, so the worker never reads the member.
    const QByteArray bytes = m_responseBytes;
    // A large body takes a while to read: on the page's worker, as a send's is.
    m_job.start(
        [bytes, charset, autoEncode](const CancelFlag&) {
            // The worker uses its own TextCodec, not the page's m_codec.
            const TextCodec codec;
            BodyText text(codec, bytes, charset, autoEncode);
            // Rows are indexed on the worker because BodyView::show expects them indexed.
            text.indexRows();
            return text;
        },
        [this, chosen](const BodyText& text) {
            m_bodyView->show(text);
            m_status.setText(m_page, QStringLiteral("回应正文已按“") + chosen + QStringLiteral("”重新解码"));
        });
}

void PostPage::showHexView()
{
    // The switch only swaps which of the two boxes is visible; the hex text is rebuilt each time
    // it is turned on.
    const bool hex = m_ui.hexSwitch->isChecked();
    m_ui.hexView->setVisible(hex);
    m_ui.responseBody->setVisible(!hex);
    if (!hex)
        return;
    // At most kHexViewBytes are laid out: e.g. a 1,000,000-byte body shows its first 262,144
    // bytes, followed by a note giving both counts.
    QString text = hexView(QByteArrayView(m_responseBytes).first(qMin(m_responseBytes.size(), kHexViewBytes)));
    if (m_responseBytes.size() > kHexViewBytes)
        text += QStringLiteral("……（共 %1 字节，只显示前 %2 字节；“保存字节集”可得全部）")
                    .arg(m_responseBytes.size())
                    .arg(kHexViewBytes);
    ui::setEditText(m_ui.hexView, text);
}

// Runs on the job's worker: the send, timed, and what the history will keep of it.
PostPage::SendResult PostPage::sendAndTime(const SendInputs& inputs, const CancelFlag& cancel)
{
    // Runs on the job's worker. The duration is passed in milliseconds: e.g. 1,500,000 ns gives
    // 1.5.
    SendResult result;
    const QDateTime started = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    result.outcome = runSend(m_session, m_codec, inputs, &cancel);
    // No entry is made for a cancelled send or when recording is turned off.
    if (!result.outcome.cancelled && m_settings.recordHistory)
        result.entry = historyEntryOf(inputs, result.outcome, started, double(clock.nsecsElapsed()) / 1e6,
                                      m_settings.historyMaxBodyBytes);
    return result;
}

void PostPage::finishSend(const SendResult& result)
{
    const SendOutcome& outcome = result.outcome;
    // A cancelled send changes nothing but the status text.
    if (outcome.cancelled)
        m_status.setText(m_page, outcome.status);
    else
        showOutcome(outcome);
    // A cancelled send has no entry, so it is never recorded.
    if (result.entry)
        record(*result.entry);
}

void PostPage::record(const HistoryEntry& entry)
{
    // Memory stays bounded should the disk not keep up: a send beyond the bound is not kept.
    if (m_pendingBytes + entry.responseBody.size() > kMaxPendingHistoryBytes) {
        finishRecording(RecordResult {QStringLiteral("写入跟不上，这次发送未记录"), {}});
        return;
    }
    m_pending.append(entry);
    m_pendingBytes += entry.responseBody.size();
    writePending();
}

void PostPage::writePending()
{
    // Only one write runs at a time; entries arriving meanwhile wait here and go in the next
    // batch, started from the finished callback.
    if (m_pending.isEmpty() || m_recorder.isRunning())
        return;
    // The queue is emptied and its byte count reset, so entries arriving during the write are
    // counted from zero.
    QList<HistoryEntry> entries = std::exchange(m_pending, {});
    m_pendingBytes = 0;
    const QString path = m_settings.historyPath.isEmpty() ? HistoryStore::defaultPath() : m_settings.historyPath;
    // The entries are written whatever the cancel flag says: each takes a moment.
    m_recorder.start(
        [this, entries, path](const CancelFlag&) {
            // The store is made on the recorder's worker on the first write; once made, it keeps
            // the path it was made with.
            if (!m_history)
                m_history = std::make_unique<HistoryStore>(path);
            RecordResult result;
            for (const HistoryEntry& entry : entries) {
                // add returning 0 is a failure; only the last failure of the batch is kept.
                if (m_history->add(entry) == 0)
                    result.failure = m_history->error();
            }
            result.note = m_history->takeOpenNote();
            return result;
        },
        [this](const RecordResult& result) {
            finishRecording(result);
            writePending();
        });
}

void PostPage::finishRecording(const RecordResult& result)
{
    // What went wrong with the history is said once, not at every send, until it works again;
    // sending goes on either way.
    QString said = result.note;
    // Fail, fail, succeed, fail says the failure at the first and fourth batches only; a batch
    // without failure resets the flag.
    if (!result.failure.isEmpty() && !m_historyFailureSaid) {
        said += (said.isEmpty() ? QString() : QStringLiteral("；")) + QStringLiteral("历史记录未能写入：")
                + result.failure;
        m_historyFailureSaid = true;
    } else if (result.failure.isEmpty()) {
        m_historyFailureSaid = false;
    }
    if (!said.isEmpty())
        m_status.setText(m_page, m_status.text(m_page) + QStringLiteral(" | ") + said);
    // A hidden panel is not refreshed here; its showEvent lists again when it is shown.
    if (m_historyPanel && m_historyPanel->isVisible())
        m_historyPanel->refresh();
}

void PostPage::showHistory()
{
    // Made once, on first use, with the history path the settings held at that moment.
    if (!m_historyPanel) {
        m_historyPanel = new HistoryPanel(m_page->window(), m_settings.historyPath);
        connect(m_historyPanel, &HistoryPanel::entryChosen, this, &PostPage::restoreEntry);
        connect(m_historyPanel, &HistoryPanel::message, this,
                [this](const QString& text) { m_status.setText(m_page, text); });
    }
    m_historyPanel->show();
    m_historyPanel->raise();
    m_historyPanel->activateWindow();
}

void PostPage::restoreEntry(const HistoryEntry& e)
{
    // Ignored while a send runs, so a send's answer and a restored entry never mix.
    if (m_job.isRunning())
        return;
    fillComposer(sendInputsOf(e));

    // The stored answer, as far as it was kept.
    ui::setEditText(m_ui.responseHeaders, e.responseHeaders);
    ui::setEditText(m_ui.cookieText, QString());
    m_ui.cookieList->clear();
    // The stored charset and auto-encode flag are also what "自动" uses for a later redecode.
    m_responseCharset = storedCharset(e);
    m_responseAutoEncode = e.autoEncode;
    m_bodyView->show(BodyText(m_codec, e.responseBody, m_responseCharset, e.autoEncode));
    // Kept so that the hex view, redecode and save work on the stored bytes.
    m_responseBytes = e.responseBody;
    m_ui.picture->clear();
    QString status = QStringLiteral("历史记录 %1（%2）：")
                         .arg(e.id)
                         .arg(e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                     + e.outcome;
    // A cut body is named with the size that was kept.
    if (e.responseCut)
        status += QStringLiteral(" | 回应正文只保存了前 %1 字节").arg(e.responseBody.size());
    m_status.setText(m_page, status);
}

void PostPage::showOutcome(const SendOutcome& out)
{
    // The headers box is written only when the send changed its text.
    if (ui::editText(m_ui.headers) != out.headersText)
        ui::setEditText(m_ui.headers, out.headersText);
    ui::setEditText(m_ui.responseHeaders, out.responseHeaders);
    ui::setEditText(m_ui.cookieText, out.cookieText);

    m_ui.cookieList->clear();
    // Each cookie row has three columns: name, value, type.
    for (const CookieRow& row : out.cookies)
        new QTreeWidgetItem(m_ui.cookieList, QStringList {row.name, row.value, row.type});
    for (int column = 0; column < 3; ++column)
        m_ui.cookieList->resizeColumnToContents(column);

    m_bodyView->show(out.bodyRows);

    m_responseBytes = out.body;
    m_responseCharset = out.charset;
    // The auto-encode flag is taken from the check box when the answer is shown and kept for the
    // "自动" redecode.
    m_responseAutoEncode = m_ui.autoEncode->isChecked();
    {
        // A new answer is shown as it declares itself.
        const QSignalBlocker blocker(m_ui.bodyCharset);
        // The signal is blocked so that going back to "自动" does not start redecodeBody.
        m_ui.bodyCharset->setCurrentIndex(0);
    }
    // The hex view is rebuilt only when it is showing.
    if (m_ui.hexSwitch->isChecked())
        showHexView();
    if (out.isPicture) {
        m_ui.picture->setPixmap(QPixmap::fromImage(out.picture));
        // The label is sized to the image plus 2 pixels each way.
        m_ui.picture->resize(out.picture.width() + 2, out.picture.height() + 2);
    } else {
        m_ui.picture->clear();
    }

    m_requestCode = out.requestCode;
    const QString path = writeEcodeHtml(out.html);
    if (!path.isEmpty()) {
        const QUrl url = QUrl::fromLocalFile(path);
        if (m_ui.htmlView->source() == url)
            m_ui.htmlView->reload();
        else
            m_ui.htmlView->setSource(url);
    }
    // The version comes first, then each timing line on its own line; when the version is empty,
    // the text starts at the first timing line.
    QString timing = out.httpVersion;
    for (const QString& line : timingLines(out.timing))
        timing += (timing.isEmpty() ? QString() : QStringLiteral("\n")) + line;
    // A header line the send left out is named, so that its loss is never silent.
    QString status = out.status;
    if (!m_droppedHeaders.isEmpty())
        status += QStringLiteral(" | 协议头中没有“:”的行未发送：") + m_droppedHeaders.join(QStringLiteral("；"));
    m_status.setText(m_page, status, timing);
}

void PostPage::addHeader()
{
    QString text = ui::editText(m_ui.headers);
    // A header typed without a final line break keeps its value.
    if (!text.isEmpty() && !text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    text += m_ui.headerName->currentText() + QStringLiteral(": ") + m_ui.headerValue->text() + QStringLiteral("\r\n");
    ui::setEditText(m_ui.headers, text);
}

void PostPage::saveResponseBody()
{
    // With no body received, there is nothing to save and no dialog opens.
    if (m_responseBytes.isEmpty()) {
        m_status.setText(m_page, QStringLiteral("没有收到回应正文，没有可保存的内容"));
        return;
    }
    QFileDialog* dialog = m_saveDialog;
    if (!dialog)
        return;
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    // The status line changes only when saveBodyFile returns a failure text.
    const QString failure = saveBodyFile(dialog->selectedFiles().constFirst(), m_responseBytes);
    if (!failure.isEmpty())
        m_status.setText(m_page, failure);
}

void PostPage::copyRequestCode()
{
    QApplication::clipboard()->setText(m_requestCode);
    QMessageBox::information(m_page->window(), m_page->window()->windowTitle(),
                             QStringLiteral("已复制易代码到剪辑版，请在易语言IDE中直接粘贴即可"), QMessageBox::Ok);
}

void PostPage::rebuildQueryList()
{
    // The whole URL text is parsed, so the list follows every change to it.
    fillParamList(m_ui.queryList, parseQuery(m_ui.url->currentText()));
}

void PostPage::rebuildPostList()
{
    fillParamList(m_ui.postList, parseParams(ui::editText(m_ui.body)));
}

// Cancelling leaves the row as it was and returns false; otherwise the row's key and part go
// through withValue with the new value.
bool PostPage::askValue(QTreeWidgetItem* item)
{
    bool ok = false;
    const QString value = QInputDialog::getText(m_page->window(), QStringLiteral("修改表单"),
                                                QStringLiteral("修改") + item->text(0) + QStringLiteral("的值："),
                                                QLineEdit::Normal, item->text(1), &ok);
    if (!ok)
        return false;
    setRow(item, withValue(rowOf(item), value));
    return true;
}

void PostPage::editQueryValue(QTreeWidgetItem* item)
{
    if (!item || !askValue(item))
        return;
    // Every row is joined into the URL's query; setEditText then fires editTextChanged, which
    // rebuilds the list from the new URL.
    m_ui.url->setEditText(replaceQuery(m_ui.url->currentText(), joinParams(rowsOf(m_ui.queryList))));
}

void PostPage::editPostValue(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The flag is raised even when the question is cancelled, and is always lowered afterwards.
    m_suppressPostList = true;
    if (askValue(item))
        ui::setEditText(m_ui.body, joinParams(rowsOf(m_ui.postList)));
    m_suppressPostList = false;
}
