#include "gui/post/post_page.h"

#include "gui/post/body_view_p.h"
#include "base/cancel_flag.h"
#include "http/param_table.h"
#include "http/send_workflow.h"
#include "gui/common/edit_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int kPartRole = Qt::UserRole; // the part as typed, kept on column 0 of a row

template <class T> T* control(QWidget* page, const char* name)
{
    T* widget = page->findChild<T*>(QString::fromUtf8(name));
    Q_ASSERT(widget);
    return widget;
}

void fillParamList(QTreeWidget* list, const QList<ParamRow>& rows)
{
    list->clear();
    for (const ParamRow& row : rows) {
        auto item = new QTreeWidgetItem(list, QStringList{row.key, row.value});
        item->setData(0, kPartRole, row.part);
    }
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
}

ParamRow rowOf(const QTreeWidgetItem* item)
{
    return ParamRow{item->text(0), item->text(1), item->data(0, kPartRole).toString()};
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

PostPage::PostPage(QWidget* page, QLabel* statusText, HttpSession& session, TextCodec& codec)
    : QObject(page)
    , m_page(page)
    , m_status(statusText)
    , m_session(session)
    , m_codec(codec)
    , m_url(control<QComboBox>(page, "PostUrlCombox"))
    , m_sendButton(control<QPushButton>(page, "PostSendBtn"))
    , m_headers(control<QPlainTextEdit>(page, "PostSetHeadersEdit"))
    , m_headerName(control<QComboBox>(page, "PostHeadersCombox"))
    , m_headerValue(control<QLineEdit>(page, "PostHeaderValueEdit"))
    , m_addHeaderButton(control<QPushButton>(page, "PostAddHeaderBtn"))
    , m_forbidRedirects(control<QCheckBox>(page, "PostIsLocalCheckBox"))
    , m_ignoreErrors(control<QCheckBox>(page, "PostIsErrorCheckBox"))
    , m_multiStep(control<QCheckBox>(page, "PostIsObjCheckBox"))
    , m_autoEncode(control<QCheckBox>(page, "PostAutoEncode"))
    , m_body(control<QPlainTextEdit>(page, "PostBodyEdit"))
    , m_queryList(control<QTreeWidget>(page, "QueryList"))
    , m_postList(control<QTreeWidget>(page, "PostList"))
    , m_responseHeaders(control<QPlainTextEdit>(page, "PostRequestHeadersEdit"))
    , m_responseBody(control<QPlainTextEdit>(page, "PostRequestBodyEdit"))
    , m_cookieList(control<QTreeWidget>(page, "CookieList"))
    , m_cookieText(control<QPlainTextEdit>(page, "PostRequestCookie"))
    , m_saveButton(control<QPushButton>(page, "PostSaveResponseBody"))
    , m_picture(control<QLabel>(page, "PostRequestPic"))
    , m_htmlView(control<QTextBrowser>(page, "超文本浏览框1"))
    , m_copyButton(control<QPushButton>(page, "PostCopyEcode"))
    , m_bodyView(new BodyView(m_responseBody))
{
    connect(m_sendButton, &QPushButton::clicked, this, &PostPage::send);
    connect(m_addHeaderButton, &QPushButton::clicked, this, &PostPage::addHeader);
    connect(m_saveButton, &QPushButton::clicked, this, &PostPage::saveResponseBody);
    connect(m_copyButton, &QPushButton::clicked, this, &PostPage::copyRequestCode);
    connect(m_url, &QComboBox::editTextChanged, this, &PostPage::rebuildQueryList);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_suppressPostList)
            rebuildPostList();
    });
    connect(m_queryList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { editQueryValue(item); });
    connect(m_postList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { editPostValue(item); });
    rebuildQueryList();
    rebuildPostList();

    // The cancel control sits beside the status text that says a send is under way.
    m_cancelButton = new QPushButton(QStringLiteral("取消"));
    m_cancelButton->setObjectName(QStringLiteral("PostCancelBtn"));
    m_cancelButton->setToolTip(QStringLiteral("停止正在进行的提交（Esc）"));
    // A button's shortcut works only while the button is shown, that is while a send runs.
    m_cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    m_cancelButton->hide();
    if (auto bar = qobject_cast<QStatusBar*>(m_status->parentWidget()))
        bar->addPermanentWidget(m_cancelButton);
    else
        m_cancelButton->setParent(m_page);
    connect(m_cancelButton, &QPushButton::clicked, this, &PostPage::cancelSend);
    m_page->window()->installEventFilter(this);

    m_sendThread = new QThread(this);
    m_sendThread->setObjectName(QStringLiteral("PostPage send"));
    m_sendContext = new QObject;
    m_sendContext->moveToThread(m_sendThread);
    m_sendThread->start();
}

PostPage::~PostPage()
{
    // A send in progress stops at once; the thread then ends before the page's memory goes.
    cancelSend();
    m_sendThread->quit();
    m_sendThread->wait();
    delete m_sendContext;
}

bool PostPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == m_page->window())
        cancelSend();
    return QObject::eventFilter(watched, event);
}

void PostPage::cancelSend()
{
    if (m_cancel)
        m_cancel->cancel();
}

void PostPage::send()
{
    if (m_cancel)
        return;
    SendInputs inputs;
    inputs.url = m_url->currentText();
    inputs.headersText = ui::editText(m_headers);
    inputs.body = ui::editText(m_body);
    inputs.forbidRedirects = m_forbidRedirects->isChecked();
    inputs.ignoreErrors = m_ignoreErrors->isChecked();
    inputs.multiStep = m_multiStep->isChecked();
    inputs.autoEncode = m_autoEncode->isChecked();
    // The body box takes the text row by row: a large answer is never held whole as text.
    inputs.bodyForm = BodyForm::Rows;

    m_cancel = std::make_shared<CancelFlag>();
    setSending(true);
    m_status->setText(QStringLiteral("正在发送：") + inputs.url);
    const std::shared_ptr<CancelFlag> cancel = m_cancel;
    QMetaObject::invokeMethod(m_sendContext, [this, inputs, cancel] {
        auto outcome = std::make_shared<SendOutcome>(runSend(m_session, m_codec, inputs, cancel.get()));
        // Shown on the GUI thread; dropped if the page is gone by then.
        QMetaObject::invokeMethod(this, [this, outcome] { finishSend(*outcome); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void PostPage::finishSend(const SendOutcome& outcome)
{
    m_cancel.reset();
    // A cancelled send changes nothing but the status text.
    if (outcome.cancelled)
        m_status->setText(outcome.status);
    else
        showOutcome(outcome);
    setSending(false);
}

void PostPage::setSending(bool sending)
{
    const QList<QWidget*> inputs{m_url, m_sendButton, m_headers, m_addHeaderButton, m_forbidRedirects, m_ignoreErrors,
                                 m_multiStep, m_autoEncode, m_body, m_queryList, m_postList};
    for (QWidget* w : inputs)
        w->setEnabled(!sending);
    if (m_cancelButton)
        m_cancelButton->setVisible(sending);
}

void PostPage::showOutcome(const SendOutcome& out)
{
    if (ui::editText(m_headers) != out.headersText)
        ui::setEditText(m_headers, out.headersText);
    ui::setEditText(m_responseHeaders, out.responseHeaders);
    ui::setEditText(m_cookieText, out.cookieText);

    m_cookieList->clear();
    for (const CookieRow& row : out.cookies)
        new QTreeWidgetItem(m_cookieList, QStringList{row.name, row.value, row.type});
    for (int column = 0; column < 3; ++column)
        m_cookieList->resizeColumnToContents(column);

    m_bodyView->show(out.bodyRows);

    m_responseBytes = out.body;
    if (out.isPicture) {
        m_picture->setPixmap(QPixmap::fromImage(out.picture));
        m_picture->resize(out.picture.width() + 2, out.picture.height() + 2);
    } else {
        m_picture->clear();
    }

    m_requestCode = out.requestCode;
    const QString path = writeEcodeHtml(out.html, QCoreApplication::applicationDirPath());
    if (!path.isEmpty()) {
        const QUrl url = QUrl::fromLocalFile(path);
        if (m_htmlView->source() == url)
            m_htmlView->reload();
        else
            m_htmlView->setSource(url);
    }
    m_status->setText(out.status);
}

void PostPage::addHeader()
{
    QString text = ui::editText(m_headers);
    // A header typed without a final line break keeps its value.
    if (!text.isEmpty() && !text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    text += m_headerName->currentText() + QStringLiteral(": ") + m_headerValue->text() + QStringLiteral("\r\n");
    ui::setEditText(m_headers, text);
}

void PostPage::saveResponseBody()
{
    // Found when needed: the window makes the dialog only once it has been drawn.
    auto dialog = control<QFileDialog>(m_page, "通用对话框1");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    QFile file(dialog->selectedFiles().constFirst());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(m_responseBytes);
}

void PostPage::copyRequestCode()
{
    QApplication::clipboard()->setText(m_requestCode);
    QMessageBox::information(m_page->window(), m_page->window()->windowTitle(),
                             QStringLiteral("已复制易代码到剪辑版，请在易语言IDE中直接粘贴即可"), QMessageBox::Ok);
}

void PostPage::rebuildQueryList()
{
    fillParamList(m_queryList, parseQuery(m_url->currentText()));
}

void PostPage::rebuildPostList()
{
    fillParamList(m_postList, parseParams(ui::editText(m_body)));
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
    m_url->setEditText(replaceQuery(m_url->currentText(), joinParams(rowsOf(m_queryList))));
}

void PostPage::editPostValue(QTreeWidgetItem* item)
{
    if (!item)
        return;
    m_suppressPostList = true;
    if (askValue(item))
        ui::setEditText(m_body, joinParams(rowsOf(m_postList)));
    m_suppressPostList = false;
}
