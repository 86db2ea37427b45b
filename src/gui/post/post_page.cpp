#include "gui/post/post_page.h"

#include "base/cancel_flag.h"
#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"
#include "gui/common/job_buttons.h"
#include "gui/common/status_line.h"
#include "gui/post/body_view_p.h"
#include "http/param_table.h"
#include "http/send_workflow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int kPartRole = Qt::UserRole; // the part as typed, kept on column 0 of a row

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
    };
}

// What each control is for, shown when the pointer rests on it.
void addTips(const PostControls& c)
{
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
    };
    for (const auto& t : tips)
        t.control->setToolTip(QString::fromUtf8(t.tip));
}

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
    connect(m_ui.url, &QComboBox::editTextChanged, this, &PostPage::rebuildQueryList);
    connect(m_ui.body, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_suppressPostList)
            rebuildPostList();
    });
    connect(m_ui.queryList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { editQueryValue(item); });
    connect(m_ui.postList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { editPostValue(item); });
    rebuildQueryList();
    rebuildPostList();

    auto buttons = new JobButtons(page, m_job);
    buttons->add(m_ui.sendButton, [this] { send(); });
    buttons->disableWhileRunning({m_ui.url, m_ui.headers, m_ui.addHeaderButton, m_ui.forbidRedirects, m_ui.ignoreErrors,
                                  m_ui.multiStep, m_ui.autoEncode, m_ui.body, m_ui.queryList, m_ui.postList});
    m_page->window()->installEventFilter(this);
}

PostPage::~PostPage() = default;

void PostPage::bindSaveDialog()
{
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
    if (event->type() == QEvent::Close && watched == m_page->window())
        m_job.cancel();
    return QObject::eventFilter(watched, event);
}

void PostPage::send()
{
    SendInputs inputs;
    inputs.url = m_ui.url->currentText();
    inputs.headersText = ui::editText(m_ui.headers);
    inputs.body = ui::editText(m_ui.body);
    inputs.forbidRedirects = m_ui.forbidRedirects->isChecked();
    inputs.ignoreErrors = m_ui.ignoreErrors->isChecked();
    inputs.multiStep = m_ui.multiStep->isChecked();
    inputs.autoEncode = m_ui.autoEncode->isChecked();
    // The body box takes the text row by row: a large answer is never held whole as text.
    inputs.bodyForm = BodyForm::Rows;
    inputs.maxBodyBytes = m_settings.maxBodyBytes;

    if (m_job.start([this, inputs](const CancelFlag& cancel) { return runSend(m_session, m_codec, inputs, &cancel); },
                    [this](const SendOutcome& outcome) { finishSend(outcome); })) {
        m_droppedHeaders = droppedHeaderLines(inputs.headersText);
        m_status.setText(m_page, QStringLiteral("正在发送：") + inputs.url);
    }
}

void PostPage::finishSend(const SendOutcome& outcome)
{
    // A cancelled send changes nothing but the status text.
    if (outcome.cancelled)
        m_status.setText(m_page, outcome.status);
    else
        showOutcome(outcome);
}

void PostPage::showOutcome(const SendOutcome& out)
{
    if (ui::editText(m_ui.headers) != out.headersText)
        ui::setEditText(m_ui.headers, out.headersText);
    ui::setEditText(m_ui.responseHeaders, out.responseHeaders);
    ui::setEditText(m_ui.cookieText, out.cookieText);

    m_ui.cookieList->clear();
    for (const CookieRow& row : out.cookies)
        new QTreeWidgetItem(m_ui.cookieList, QStringList {row.name, row.value, row.type});
    for (int column = 0; column < 3; ++column)
        m_ui.cookieList->resizeColumnToContents(column);

    m_bodyView->show(out.bodyRows);

    m_responseBytes = out.body;
    if (out.isPicture) {
        m_ui.picture->setPixmap(QPixmap::fromImage(out.picture));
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
    // A header line the send left out is named, so that its loss is never silent.
    QString status = out.status;
    if (!m_droppedHeaders.isEmpty())
        status += QStringLiteral(" | 协议头中没有“:”的行未发送：") + m_droppedHeaders.join(QStringLiteral("；"));
    m_status.setText(m_page, status);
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
    fillParamList(m_ui.queryList, parseQuery(m_ui.url->currentText()));
}

void PostPage::rebuildPostList()
{
    fillParamList(m_ui.postList, parseParams(ui::editText(m_ui.body)));
}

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
    m_ui.url->setEditText(replaceQuery(m_ui.url->currentText(), joinParams(rowsOf(m_ui.queryList))));
}

void PostPage::editPostValue(QTreeWidgetItem* item)
{
    if (!item)
        return;
    m_suppressPostList = true;
    if (askValue(item))
        ui::setEditText(m_ui.body, joinParams(rowsOf(m_ui.postList)));
    m_suppressPostList = false;
}
